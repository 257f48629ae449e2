// The shell's records of monitored servers and their ports. A TPortSystem
// holds one server's monitor, server object and prompt scanner (the kinds in
// PortSystemLocal.h and PortSystemRemote.h own them); a TPort links one port
// item to its system and its open trace window. The shell owns both; the side
// views keep references to them and are told before either goes.
// Main thread only.
#pragma once

#include "server/TolvaTypes.h"

#include <cstdint>
#include <string>

namespace tessaline {

class TCustomPortItem;
class TCustomPortMonitor;
class TPortSystem;
class TPortWindow;
class TPromptScannerBase;
class TToolServerClient;
class TTolva;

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
};

} // namespace tessaline
