// A remote system: a Tolva server reached through its tool server. Owns the
// tool-server client, which owns the remote monitor, server object and
// prompt scanner; the client handles every packet on the main thread
// (SynchronizeIncoming), so the shell's records are touched by one thread,
// except the port events: the listen thread posts them straight into the
// monitor's queue, whose delivery brings them to the main thread in batches.
// Its link is made by tries on their own threads (Remote); the client lives
// as long as the system, its link renewed for each try after the first.
// Main thread only.
#pragma once

#include "appcore/PortSystem.h"

#include <memory>

namespace tessaline {

class TMainThreadDispatcher;

class TPortSystemRemote : public TPortSystem {
public:
    explicit TPortSystemRemote(TMainThreadDispatcher& Dispatcher);
    // Ends a try in flight, then frees the client, which closes the link
    // first and then frees the rest.
    ~TPortSystemRemote() override;

private:
    std::unique_ptr<TToolServerClient> FClient;
};

} // namespace tessaline
