// A state shared between test threads, changed under one mutex, and waited for
// with a deadline, so tests never sleep to wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tessaline::test {

using namespace std::chrono_literals;

// Long enough for a loaded machine; reached only when a test fails.
constexpr std::chrono::milliseconds Deadline = 20s;

template <typename TState> class TAwaiter {
public:
    template <typename F> void Change(F&& Fn) {
        std::lock_guard Guard(Mutex);
        Fn(State);
        Changed.notify_all();
    }
    template <typename P> bool Await(P&& Pred, std::chrono::milliseconds Limit = Deadline) {
        std::unique_lock Guard(Mutex);
        return Changed.wait_for(Guard, Limit, [&] { return Pred(State); });
    }
    TState Get() {
        std::lock_guard Guard(Mutex);
        return State;
    }

private:
    std::mutex Mutex;
    std::condition_variable Changed;
    TState State{};
};

} // namespace tessaline::test
