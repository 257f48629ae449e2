// A state shared between test threads, changed under one mutex, and waited for
// with a deadline, so tests never sleep to wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tessaline::test {

using namespace std::chrono_literals;

// Long enough for a loaded machine; reached only when a test fails.
constexpr std::chrono::milliseconds Deadline = 20s;

// For a condition nobody signals (a count inside another object): looks again
// until it holds or the deadline passes.
template <typename P> bool PollUntil(P&& Pred, std::chrono::milliseconds Limit = Deadline) {
    const auto End = std::chrono::steady_clock::now() + Limit;
    while (!Pred()) {
        if (std::chrono::steady_clock::now() > End)
            return Pred();
        std::this_thread::yield();
    }
    return true;
}

template <typename TState> class TAwaiter {
public:
    template <typename F> void Change(F&& Fn) {
        std::lock_guard Guard(FMutex);
        Fn(FState);
        FChanged.notify_all();
    }
    template <typename P> bool Await(P&& Pred, std::chrono::milliseconds Limit = Deadline) {
        std::unique_lock Guard(FMutex);
        return FChanged.wait_for(Guard, Limit, [&] { return Pred(FState); });
    }
    TState Get() {
        std::lock_guard Guard(FMutex);
        return FState;
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    TState FState{};
};

} // namespace tessaline::test
