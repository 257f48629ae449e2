// How long to wait before the next try at a lost link: 1, 2, 4 … 60 seconds,
// back to 1 s once a link has stayed up for a minute, so a server that
// restarts is found again at once while one that stays away is not hammered.
// Used by one thread at a time; the clock is passed in so tests need no sleep.
#pragma once

#include <chrono>

namespace tessaline {

class TReconnectBackoff {
public:
    using TClock = std::chrono::steady_clock;

    static constexpr std::chrono::seconds FirstDelay{1};
    static constexpr std::chrono::seconds MaxDelay{60};
    // A link up at least this long counts as healthy: the next loss starts at FirstDelay.
    static constexpr std::chrono::seconds StableAfter{60};

    // The wait before the next try; each call doubles the following one up to MaxDelay.
    std::chrono::seconds NextDelay() {
        const auto Delay = FNext;
        FNext = FNext * 2 > MaxDelay ? MaxDelay : FNext * 2;
        return Delay;
    }
    // A try succeeded: the link is up from Now.
    void LinkUp(TClock::time_point Now = TClock::now()) {
        FUpSince = Now;
        FUp = true;
    }
    // The link was lost at Now; a link that stayed up StableAfter resets the delays.
    void LinkLost(TClock::time_point Now = TClock::now()) {
        if (FUp && Now - FUpSince >= StableAfter)
            FNext = FirstDelay;
        FUp = false;
    }
    void Reset() {
        FNext = FirstDelay;
        FUp = false;
    }

private:
    std::chrono::seconds FNext = FirstDelay;
    TClock::time_point FUpSince{};
    bool FUp = false;
};

} // namespace tessaline
