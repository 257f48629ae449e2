/*
 * Checks TEvent in its two reset modes. In Auto mode SetEvent lets one waiter through and clears
 * itself; in Manual mode it releases every waiter and stays set until ResetEvent. WaitFor takes a
 * timeout and returns whether the event was signalled. Waiter threads report through a TAwaiter
 * counter, so the test can wait for them without sleeping. The last test frees the event right
 * after a wait returns, while its setter may still be finishing.
 */
#include "platform/Events.h"

#include "support/Awaiter.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace tessaline {
namespace {

using test::Deadline;
using test::TAwaiter;
constexpr int LongWaitMs = 30000; // ends only when a test fails

TEST(EventTest, AutoResetReleasesOneWaiterPerSetAndResets) {
    TEvent Event(TEvent::TReset::Auto);
    TAwaiter<int> Released;
    std::vector<std::thread> Waiters;
    for (int I = 0; I < 2; ++I)
        Waiters.emplace_back([&] {
            if (Event.WaitFor(LongWaitMs))
                Released.Change([](int& N) { ++N; });
        });

    Event.SetEvent();
    ASSERT_TRUE(Released.Await([](int N) { return N >= 1; }));
    // The released waiter took the signal: the other one cannot pass.
    EXPECT_FALSE(Event.IsSet());
    // Exactly one of the two waiters passed for the first set.
    EXPECT_EQ(Released.Get(), 1);

    Event.SetEvent();
    ASSERT_TRUE(Released.Await([](int N) { return N == 2; }));
    EXPECT_FALSE(Event.IsSet());
    for (auto& Waiter : Waiters)
        Waiter.join();
}

TEST(EventTest, ManualResetReleasesEveryWaiterAndStaysSetUntilReset) {
    TEvent Event(TEvent::TReset::Manual);
    TAwaiter<int> Released;
    std::vector<std::thread> Waiters;
    for (int I = 0; I < 3; ++I)
        Waiters.emplace_back([&] {
            if (Event.WaitFor(LongWaitMs))
                Released.Change([](int& N) { ++N; });
        });
    Event.SetEvent();
    EXPECT_TRUE(Released.Await([](int N) { return N == 3; }));
    for (auto& Waiter : Waiters)
        Waiter.join();

    EXPECT_TRUE(Event.IsSet());
    // A wait does not consume a manual event, so both zero-length waits pass.
    EXPECT_TRUE(Event.WaitFor(0));
    EXPECT_TRUE(Event.WaitFor(0));
    Event.ResetEvent();
    EXPECT_FALSE(Event.IsSet());
    EXPECT_FALSE(Event.WaitFor(0));
}

TEST(EventTest, SignalBeforeWaitIsKeptAndTimedWaitEndsUnsignalled) {
    struct TCase {
        const char* Name;
        TEvent::TReset Reset;
        bool InitiallySet;
        bool SetFirst;
        bool FirstWait, SecondWait;
    };
    // Auto mode consumes the signal on the first wait, so the second wait fails, while Manual mode
    // keeps it for both. An event that is never set makes WaitFor(1) time out and return false.
    const TCase Cases[] = {
        {"auto, set before wait", TEvent::TReset::Auto, false, true, true, false},
        {"auto, created set", TEvent::TReset::Auto, true, false, true, false},
        {"auto, never set", TEvent::TReset::Auto, false, false, false, false},
        {"manual, set before wait", TEvent::TReset::Manual, false, true, true, true},
        {"manual, created set", TEvent::TReset::Manual, true, false, true, true},
        {"manual, never set", TEvent::TReset::Manual, false, false, false, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TEvent Event(C.Reset, C.InitiallySet);
        if (C.SetFirst)
            Event.SetEvent();
        EXPECT_EQ(Event.WaitFor(1), C.FirstWait);
        EXPECT_EQ(Event.WaitFor(0), C.SecondWait);
    }
}

TEST(EventTest, SetFromAnotherThreadWakesATimedWait) {
    TEvent Event;
    std::thread Setter([&] { Event.SetEvent(); });
    EXPECT_TRUE(Event.WaitFor(static_cast<int>(Deadline.count())));
    Setter.join();
}

// A "done" signal is often destroyed by its waiter as soon as the wait ends;
// the setting thread must not touch the event after the waiter can wake.
TEST(EventTest, WaiterMayDestroyTheEventAsSoonAsItWakes) {
    // Two thousand rounds widen the window in which Setter is still inside SetEvent after the
    // waiter has woken and freed the event.
    for (int I = 0; I < 2000; ++I) {
        auto Event = std::make_unique<TEvent>();
        TEvent* Raw = Event.get();
        std::thread Setter([Raw] { Raw->SetEvent(); });
        ASSERT_TRUE(Event->WaitFor(LongWaitMs));
        Event.reset();
        Setter.join();
    }
}

} // namespace
} // namespace tessaline
