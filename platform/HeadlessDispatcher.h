// The main-thread dispatcher for programs without a user interface (tests,
// benchmarks, tools): posted calls wait in a queue until the owner of the main
// thread pumps it. Thread contract: Post from any thread, pump on the main thread.
#pragma once

#include "platform/MainThreadDispatcher.h"

#include <deque>
#include <functional>

namespace tessaline {

class THeadlessDispatcher final : public TMainThreadDispatcher {
public:
    THeadlessDispatcher() = default;
    // Calls still queued will never run: their waiters are released (false).
    ~THeadlessDispatcher() override;

    // Runs every call queued now or arriving while waiting at most TimeoutMs
    // for the first one; returns how many calls ran.
    int ProcessPending(int TimeoutMs = 0);
    // Pumps until Done() holds or TimeoutMs has passed; returns Done().
    bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs);
    // Calls queued and not yet taken by a pump (abandoned ones included).
    int PendingCount();

protected:
    void Post(std::shared_ptr<TSyncCall> Call) override;

private:
    std::mutex FMutex;
    std::condition_variable FPosted;
    std::deque<std::shared_ptr<TSyncCall>> FQueue;
    std::deque<std::shared_ptr<TSyncCall>> FRunning; // main thread only
    bool FPumping = false;                           // main thread only
};

} // namespace tessaline
