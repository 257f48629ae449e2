// Runs a piece of work that must finish, and ends the whole test program with a
// clear message when it does not: a deadlocked test would otherwise hang until
// ctest kills it, without saying where.
#pragma once

#include "support/Awaiter.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace tessaline::test {

inline void RunWithDeadlockProbe(const char* What, const std::function<void()>& Work,
                                 std::chrono::milliseconds Limit = Deadline) {
    TAwaiter<bool> Done;
    std::thread Worker([&] {
        Work();
        Done.Change([](bool& D) { D = true; });
    });
    if (!Done.Await([](bool D) { return D; }, Limit)) {
        std::fprintf(stderr, "Deadlock: %s did not finish\n", What);
        std::fflush(stderr);
        std::abort();
    }
    Worker.join();
}

} // namespace tessaline::test
