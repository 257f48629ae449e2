// TRemotePromptScanner: the prompt table of a remote server, filled from one
// "Tolva.PromptScanner.Update" exchange instead of a folder. Every Scan
// replaces the whole table; stand-alone audio files of a remote server do not
// enter it. Thread contract: as TPromptScannerBase (the main thread); Scan
// makes a request and waits up to three minutes for the table.
#pragma once

#include "prompts/PromptScannerBase.h"

namespace tessaline {

class TDPPromptScannerPacketBase;
class TToolServerClient;

class TRemotePromptScanner : public TPromptScannerBase {
public:
    static constexpr int ScanTimeoutMs = 180000;

    explicit TRemotePromptScanner(TToolServerClient& Client) : FClient(Client) {}

    TPromptAudioFileBase* AddAudioFile(const std::string& FileName) override;
    // Asks the server for its table and applies it. A failed exchange leaves
    // the table as it was; a malformed table raises with the table emptied.
    void Scan() override;
    // Replaces the table with the one Packet's UpdateStream holds (read from
    // its current position).
    virtual void ApplyUpdate(TDPPromptScannerPacketBase& Packet);

    TToolServerClient& Client() const { return FClient; }

private:
    TToolServerClient& FClient; // not owned
};

} // namespace tessaline
