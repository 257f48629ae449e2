#include "platform/HeadlessDispatcher.h"

#include <chrono>

namespace tessaline {

THeadlessDispatcher::~THeadlessDispatcher() {
    std::deque<std::shared_ptr<TSyncCall>> Left;
    {
        std::lock_guard Guard(FMutex);
        Left.swap(FQueue);
    }
    for (const auto& Call : Left)
        Abandon(Call);
}

void THeadlessDispatcher::Post(std::shared_ptr<TSyncCall> Call) {
    // Notified under the lock: once the call is queued the pump may run it and
    // its owner destroy this dispatcher, so nothing of it is touched after.
    std::lock_guard Guard(FMutex);
    FQueue.push_back(std::move(Call));
    FPosted.notify_one();
}

int THeadlessDispatcher::ProcessPending(int TimeoutMs) {
    // The calls are run from a deque kept between pumps, so a pump allocates
    // nothing; a pump nested inside a call uses one of its own.
    std::deque<std::shared_ptr<TSyncCall>> Nested;
    const bool Outer = !FPumping;
    std::deque<std::shared_ptr<TSyncCall>>& Batch = Outer ? FRunning : Nested;
    {
        std::unique_lock Guard(FMutex);
        if (FQueue.empty() && TimeoutMs > 0)
            FPosted.wait_for(Guard, std::chrono::milliseconds(TimeoutMs),
                             [this] { return !FQueue.empty(); });
        Batch.swap(FQueue);
    }
    FPumping = true;
    struct TPumpEnd {
        std::deque<std::shared_ptr<TSyncCall>>& Batch;
        bool& Pumping;
        bool Outer;
        ~TPumpEnd() {
            Batch.clear();
            if (Outer)
                Pumping = false;
        }
    } End{Batch, FPumping, Outer};
    for (const auto& Call : Batch)
        Run(Call);
    return static_cast<int>(Batch.size());
}

bool THeadlessDispatcher::PumpUntil(const std::function<bool()>& Done, int TimeoutMs) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (!Done()) {
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
            Deadline - std::chrono::steady_clock::now());
        if (Left.count() <= 0)
            return Done();
        ProcessPending(static_cast<int>(std::min<long>(Left.count(), 5)));
    }
    return true;
}

int THeadlessDispatcher::PendingCount() {
    std::lock_guard Guard(FMutex);
    return static_cast<int>(FQueue.size());
}

} // namespace tessaline
