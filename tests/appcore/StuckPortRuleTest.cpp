// The stuck-port rule: when a busy port counts as stuck, and how a system's
// events move its ports in and out of their states.
#include "appcore/StuckPortRule.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tessaline {
namespace {

using namespace std::chrono_literals;

// One minute in the nanosecond clock the rule reads: 60 s times 1,000,000,000 ns, so 15 * Minute
// equals the 15min limit exactly.
constexpr int64_t Minute = 60'000'000'000;

// The rule is strict: from 5 to 5 + 15 minutes the elapsed time equals the limit and is not stuck,
// one nanosecond more is; a clock that reads earlier than the entry gives no stuck port, and a
// zero or negative limit turns the rule off.
TEST(StuckPortRule, StuckOnlyPastTheLimit) {
    struct TCase {
        const char* Name;
        int64_t SinceNs, NowNs;
        std::chrono::nanoseconds Limit;
        bool Stuck;
    };
    // With since at the lowest int64 and now at Big the true span does not fit in int64; the row
    // expects stuck, so the span must not wrap to a negative value.
    constexpr int64_t Big = std::numeric_limits<int64_t>::max();
    const TCase Cases[] = {
        {"just entered", 1000, 1000, 15min, false},
        {"well within", 0, 14 * Minute, 15min, false},
        {"exactly at the limit", 5, 5 + 15 * Minute, 15min, false},
        {"one tick past", 5, 5 + 15 * Minute + 1, 15min, true},
        {"long past", 0, 600 * Minute, 15min, true},
        {"entered after now", 20 * Minute, 0, 15min, false},
        {"negative clock values", -30 * Minute, -10 * Minute, 15min, true},
        {"the whole clock", std::numeric_limits<int64_t>::min(), Big, 15min, true},
        {"limit zero: off", 0, 600 * Minute, 0min, false},
        {"negative limit: off", 0, 600 * Minute, -1min, false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(IsPortStuck(Case.SinceNs, Case.NowNs, Case.Limit), Case.Stuck);
    }
}

// Events of one port, in order, then the count at a time.
struct TStep {
    const char* Port;
    bool Idle;
    const char* State;
    int64_t AtMinute;
};

// Each case replays its steps into a fresh 15 minute counter, minutes scaled to nanoseconds. A
// busy port's clock starts when it leaves idle or names a state other than its current one, while
// naming the same state or none keeps the start. So Record at 0 and again at 10 is 20 minutes old
// at 20 and stuck, but Play at 10 is only 10 old.
TEST(StuckPortRule, CounterFollowsTheStatesTheEventsEnter) {
    struct TCase {
        const char* Name;
        std::vector<TStep> Steps;
        int64_t NowMinute;
        int Stuck, Busy;
    };
    const TCase Cases[] = {
        {"no events", {}, 100, 0, 0},
        {"busy past the limit", {{"P1", false, "Record", 0}}, 16, 1, 1},
        {"busy within the limit", {{"P1", false, "Record", 0}}, 15, 0, 1},
        {"a new state starts again",
         {{"P1", false, "Record", 0}, {"P1", false, "Play", 10}},
         20,
         0,
         1},
        {"the same state named again does not",
         {{"P1", false, "Record", 0}, {"P1", false, "Record", 10}},
         20,
         1,
         1},
        {"an event naming no state keeps the state's time",
         {{"P1", false, "Record", 0}, {"P1", false, "", 10}},
         20,
         1,
         1},
        {"leaving idle without a state name enters an unnamed state",
         {{"P1", false, "", 0}},
         16,
         1,
         1},
        {"a named state after an unnamed one is new",
         {{"P1", false, "", 0}, {"P1", false, "Menu", 10}},
         20,
         0,
         1},
        {"idle is never stuck", {{"P1", false, "Record", 0}, {"P1", true, "", 1}}, 100, 0, 0},
        {"busy again after idle starts afresh",
         {{"P1", false, "Record", 0}, {"P1", true, "", 1}, {"P1", false, "Record", 10}},
         20,
         0,
         1},
        {"ports count apart",
         {{"P1", false, "Record", 0},
          {"P2", false, "Record", 10},
          {"P3", false, "Menu", 0},
          {"P3", true, "", 2}},
         20,
         1,
         2},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TStuckPortCounter Counter(15min);
        for (const auto& Step : Case.Steps)
            Counter.Observe(Step.Port, Step.Idle, Step.State, Step.AtMinute * Minute);
        EXPECT_EQ(Counter.StuckCount(Case.NowMinute * Minute), Case.Stuck);
        // BusyCount takes no time: it counts each port not idle, stuck or not, so in the last case
        // P1 and P2 count while P3, idle since minute 2, does not.
        EXPECT_EQ(Counter.BusyCount(), Case.Busy);
    }
}

TEST(StuckPortRule, ForgottenAndClearedPortsAreNotCounted) {
    // A one minute limit makes both ports stuck at 10 minutes; forgetting a port never seen
    // changes nothing, and Clear empties both counts.
    TStuckPortCounter Counter(1min);
    Counter.Observe("P1", false, "Record", 0);
    Counter.Observe("P2", false, "Record", 0);
    ASSERT_EQ(Counter.StuckCount(10 * Minute), 2);
    Counter.Forget("P1");
    EXPECT_EQ(Counter.StuckCount(10 * Minute), 1);
    Counter.Forget("unknown");
    Counter.Clear();
    EXPECT_EQ(Counter.StuckCount(10 * Minute), 0);
    EXPECT_EQ(Counter.BusyCount(), 0);
}

} // namespace
} // namespace tessaline
