// The thread that polls a server's state: it calls Server.CheckStep until it
// is told to stop, then sets the server's CheckDone. The server owns it and
// joins it before the server is freed (see TTolva), rather than letting it
// free itself. The server's components are reached over a bus library that
// needs no per-thread initialisation, so the thread has none to do. A failed
// poll cycle (an exception out of CheckStep) is skipped like any background
// step: the thread pauses for the check interval and polls again, and still
// sets CheckDone when it ends, so shutdown never waits out the 5000 ms.
#pragma once

#include "platform/Thread.h"

namespace tessaline {

class TTolva;

class TTolvaCheckThread final : public TThread {
public:
    explicit TTolvaCheckThread(TTolva& Server);
    ~TTolvaCheckThread() override;

    TTolva& Server() const { return FServer; }
    // The pause between poll cycles: waits TimeoutMs but ends at once when the
    // thread is told to stop, so shutting a server down never waits it out.
    using TThread::Pause;

protected:
    void Execute() override;

private:
    TTolva& FServer;
};

} // namespace tessaline
