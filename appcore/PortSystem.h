// The shell's records of monitored servers and their ports. A TPortSystem
// holds one server's monitor, server object and prompt scanner (the kinds in
// PortSystemLocal.h and PortSystemRemote.h own them); a TPort links one port
// item to its system and its open trace window. The shell owns both; the side
// views keep references to them and are told before either goes.
// A remote system's link comes up in the background (RemoteConnectJob.h):
// until it first does the system has no ports, and while it is lost the
// shell tries again; LinkState says which, for the views.
// Main thread only.
#pragma once

#include "appcore/RemoteConnectJob.h"
#include "server/TolvaTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tessaline {

class TCustomPortItem;
class TCustomPortMonitor;
class TPortSystem;
class TPortWindow;
class TPromptScannerBase;
class TToolServerClient;
class TTolva;

enum class TLinkState : uint8_t {
    Up,         // connected (local systems always)
    Connecting, // a remote system's first link is being made
    Lost        // a remote system's link failed or was lost; LinkReason says why
};

struct TPort {
    TCustomPortItem* Item = nullptr; // not owned; the monitor's
    TPortSystem* System = nullptr;   // not owned
    TPortWindow* Window = nullptr;   // the open trace window, not owned; null when none
};

class TPortSystem {
public:
    TPortSystem() = default;
    virtual ~TPortSystem() = default;
    TPortSystem(const TPortSystem&) = delete;
    TPortSystem& operator=(const TPortSystem&) = delete;

    TToolServerClient* Client = nullptr; // remote systems only (owned by the kind)
    TTolvaState LastServerState = tsUnknown;
    bool IsLocal = false;
    TCustomPortMonitor* Monitor = nullptr;
    std::string Name; // unique among the open systems, letter case ignored
    TPromptScannerBase* PromptScanner = nullptr;
    TTolva* Server = nullptr;

    // Kept by the shell: whether the system list and the usage chart were
    // given the system (so removal undoes only what was done), and how many
    // of the monitor's dropped events the trace windows were told of.
    bool ShownInViews = false;
    uint64_t DroppedEventsMarked = 0;

    TLinkState LinkState = TLinkState::Up;
    std::string LinkReason;
    // How far the windows are behind the server: the age of the oldest
    // event not yet handed to the main thread, in milliseconds (0 when
    // caught up), as of the last periodic check.
    int64_t BehindMs = 0;
    // Remote systems only (set by the kind): the link's tries and backoff.
    // The kind frees it before the client, whose link its try uses.
    std::unique_ptr<TRemoteLink> Remote;
};

} // namespace tessaline
