/*
 * Fills the scanner's prompt table from the server's Update answer. Scan reads and applies the
 * table in one go through ApplyUpdate. FetchTable and ReadTable instead build a detached
 * TRemotePromptTable, which ApplyTable later moves into the scanner. Both readers walk the same
 * layout: an INI count and INI files, then an audio count and audio files that are read only to
 * get past them.
 */
#include "toolclient/RemotePromptScanner.h"

#include "toolclient/ClientBase.h"
#include "toolclient/PromptScannerPackets.h"
#include "toolclient/ToolServerClient.h"
#include "wire/DataPacketPromptScanner.h"

namespace tessaline {

TPromptAudioFileBase* TRemotePromptScanner::AddAudioFile(const std::string& FileName) {
    return TPromptScannerBase::AddAudioFile(FileName);
}

void TRemotePromptScanner::Scan() {
    TDPPromptScannerUpdate Packet;
    Packet.SendUpdate = true;
    // Checked and not handled, so the answer is read into Packet itself and its UpdateStream holds
    // the table; the stream is rewound before reading.
    FClient.SendRequest(Packet, true, false, ScanTimeoutMs);
    Packet.UpdateStream->Reset();
    ApplyUpdate(Packet);
}

void TRemotePromptScanner::ApplyUpdate(TDPPromptScannerPacketBase& Packet) {
    if (OnScanStart)
        OnScanStart(*this);
    // The old table is emptied before the stream is read, so a read that raises partway leaves
    // only the INI files added before the failure.
    ClearAudioFiles();
    while (INIFileCount() > 0)
        RemoveINIFile(INIFile(0));
    TDataStreamBase& Table = *Packet.UpdateStream;
    const int32_t INICount = Table.ReadInteger("INICount");
    for (int32_t I = 0; I < INICount; ++I) {
        auto INI = std::make_unique<TPromptINIFile>();
        ReadINIFile(Table, *INI);
        AddINIFileObject(std::move(INI));
        if (OnScanProgress)
            OnScanProgress(*this, I, INICount);
    }
    const int32_t AudioCount = Table.ReadInteger("AudioCount");
    for (int32_t I = 0; I < AudioCount; ++I) {
        // Read to move past it: a remote server's stand-alone audio files stay out of the table.
        TPromptAudioFileBase Skipped;
        ReadAudioFile(Table, Skipped);
    }
    Scanned = true;
    RebuildLookup();
    if (OnScanComplete)
        OnScanComplete(*this);
}

std::unique_ptr<TRemotePromptTable>
TRemotePromptScanner::FetchTable(const std::atomic<bool>* Abandon, const TTableProgress& Progress) {
    TDPPromptScannerUpdate Packet;
    Packet.SendUpdate = true;
    FClient.SendRequest(Packet, true, false, ScanTimeoutMs, Abandon);
    Packet.UpdateStream->Reset();
    return ReadTable(*Packet.UpdateStream, Abandon, Progress);
}

std::unique_ptr<TRemotePromptTable>
TRemotePromptScanner::ReadTable(TDataStreamBase& Table, const std::atomic<bool>* Abandon,
                                const TTableProgress& Progress) {
    auto Result = std::make_unique<TRemotePromptTable>();
    const int32_t INICount = Table.ReadInteger("INICount");
    for (int32_t I = 0; I < INICount; ++I) {
        // Checked once per INI file, so setting Abandon stops the read before the next file; the
        // files already read are freed along with Result.
        if (Abandon && Abandon->load())
            throw EClientWaitAbandoned("The prompt table was abandoned");
        auto INI = std::make_unique<TPromptINIFile>();
        ReadINIFile(Table, *INI);
        Result->INIFiles.push_back(std::move(INI));
        if (Progress)
            Progress(I, INICount);
    }
    const int32_t AudioCount = Table.ReadInteger("AudioCount");
    for (int32_t I = 0; I < AudioCount; ++I) {
        // Read to move past it: a remote server's stand-alone audio files stay out of the table.
        TPromptAudioFileBase Skipped;
        ReadAudioFile(Table, Skipped);
    }
    return Result;
}

void TRemotePromptScanner::ApplyTable(TRemotePromptTable& Table) {
    if (OnScanStart)
        OnScanStart(*this);
    ClearAudioFiles();
    while (INIFileCount() > 0)
        RemoveINIFile(INIFile(0));
    for (auto& INI : Table.INIFiles)
        AddINIFileObject(std::move(INI));
    // The moved-from entries are null, and clearing drops them so Table holds nothing once
    // applied.
    Table.INIFiles.clear();
    Scanned = true;
    RebuildLookup();
    if (OnScanComplete)
        OnScanComplete(*this);
}

} // namespace tessaline
