// TTolvaDiagLocal: one diagnostic trace of the local server, kept in the
// registry store under the diagnostic grid key + "\" + Name. Load and Refresh
// read its masks (and Load its switch names); Apply writes its mask and
// signals the server's log manager.
//
// Thread contract: like every trace, its masks change on the user-interface
// thread and when a monitor is given its server; the store it uses may be
// called from any thread. A missing key or value reads as its default; a
// damaged or unreadable store raises ERegistryError naming the file, to the
// caller.
#pragma once

#include "server/TolvaDiag.h"

#include <string>

namespace tessaline {

class TRegistryStore;

class TTolvaDiagLocal : public TTolvaDiag {
public:
    // Store is not owned; the server object that owns both keeps it alive.
    TTolvaDiagLocal(std::string Name, TRegistryStore& Store);

    // The inherited Load, then DefaultFlags (0 when missing), Flags (the
    // default mask when missing) and the 32 switch names ("Reserved" when
    // missing).
    void Load() override;
    // Writes Flags and the signal (DiagnosticGridTime.h) in one store write, so
    // the log manager never sees one without the other and a failure writes
    // neither; the trace's key must exist (the server makes it), else
    // ERegistryError names it. The signal's key is created when missing: the
    // signal is ours to raise. Then the inherited Apply.
    void Apply() override;
    // The inherited Refresh, then the masks as in Load, without the names.
    void Refresh() override;

    // The trace's key in the store.
    std::string Key() const;

private:
    void ReadMasks();

    TRegistryStore& FStore;
};

} // namespace tessaline
