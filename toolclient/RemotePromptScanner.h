// TRemotePromptScanner: the prompt table of a remote server, filled from one
// "Tolva.PromptScanner.Update" exchange instead of a folder. Every Scan
// replaces the whole table; stand-alone audio files of a remote server do not
// enter it. Thread contract: as TPromptScannerBase (the main thread); Scan
// makes a request and waits up to three minutes for the table. The
// application asks on a worker instead: FetchTable there (it touches nothing
// of this scanner's table), ApplyTable on the main thread.
#pragma once

#include "prompts/PromptScannerBase.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace tessaline {

class TDataStreamBase;
class TDPPromptScannerPacketBase;
class TToolServerClient;

// A remote table read, not yet applied: its INI files with their prompts.
struct TRemotePromptTable {
    std::vector<std::unique_ptr<TPromptINIFile>> INIFiles;
};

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

    // Index from 0 of Count INI files read.
    using TTableProgress = std::function<void(int Index, int Count)>;
    // Any one thread: asks the server for its table and reads it. Abandon
    // (may be null) ends the wait and the reading once set (with the
    // client's WakeWaiters, at once): EClientWaitAbandoned. A failed exchange
    // or a malformed table raises.
    std::unique_ptr<TRemotePromptTable> FetchTable(const std::atomic<bool>* Abandon,
                                                   const TTableProgress& Progress);
    // Reads a table (the "Update" stream) from its current position.
    static std::unique_ptr<TRemotePromptTable> ReadTable(TDataStreamBase& Table,
                                                         const std::atomic<bool>* Abandon,
                                                         const TTableProgress& Progress);
    // Main thread: replaces the table with Table's INI files (taken over).
    void ApplyTable(TRemotePromptTable& Table);

    TToolServerClient& Client() const { return FClient; }

private:
    TToolServerClient& FClient; // not owned
};

} // namespace tessaline
