// The moment a wait must end by, taken from a time-out in milliseconds, so a
// wait resumed after a signal or a partial read keeps the caller's whole
// time-out instead of starting it again. Used by one thread at a time.
#pragma once

#include <chrono>

namespace tessaline {

class TDeadline {
public:
    // TimeoutMs < 0: no limit.
    explicit TDeadline(int TimeoutMs)
        : FUnlimited(TimeoutMs < 0),
          FEnd(std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs)) {}

    // Milliseconds left for poll: -1 without limit, 0 once passed, otherwise
    // rounded up, so a wait never spins on a zero time-out before the end.
    int RemainingMs() const {
        if (FUnlimited)
            return -1;
        const auto Left = FEnd - std::chrono::steady_clock::now();
        if (Left <= std::chrono::steady_clock::duration::zero())
            return 0;
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(Left).count());
    }

private:
    bool FUnlimited;
    std::chrono::steady_clock::time_point FEnd;
};

} // namespace tessaline
