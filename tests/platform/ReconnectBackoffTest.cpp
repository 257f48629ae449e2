/*
 * Checks the reconnect delays. Each NextDelay doubles the last one, starting at one second and
 * capped at sixty, so 32 s is followed by 60 s rather than 64 s.
 */
#include "platform/ReconnectBackoff.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaline {
namespace {

using std::chrono::seconds;

TEST(ReconnectBackoffTest, DoublesUpToAMinute) {
    TReconnectBackoff Backoff;
    std::vector<long> Delays;
    for (int I = 0; I < 9; ++I)
        Delays.push_back(static_cast<long>(Backoff.NextDelay().count()));
    EXPECT_EQ(Delays, (std::vector<long>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
}

TEST(ReconnectBackoffTest, OnlyALinkThatStayedUpAMinuteStartsAgainAtOneSecond) {
    const auto T0 = TReconnectBackoff::TClock::time_point{} + seconds(1000);
    TReconnectBackoff Backoff;
    Backoff.NextDelay();
    Backoff.NextDelay();
    Backoff.LinkUp(T0);
    Backoff.LinkLost(T0 + seconds(59)); // short-lived: keeps growing
    // Two delays, 1 s and 2 s, came before this, and a link that stayed up only 59 s does not
    // reset the sequence, so the third step, 4 s, follows.
    EXPECT_EQ(Backoff.NextDelay(), seconds(4));
    Backoff.LinkUp(T0 + seconds(100));
    Backoff.LinkLost(T0 + seconds(160)); // up a minute: starts again
    EXPECT_EQ(Backoff.NextDelay(), seconds(1));
    EXPECT_EQ(Backoff.NextDelay(), seconds(2));
}

} // namespace
} // namespace tessaline
