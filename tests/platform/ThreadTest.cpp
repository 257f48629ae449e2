/*
 * Checks TThread through TTestThread, which runs a given closure as its Execute and makes the
 * protected Pause and Wake callable. Each test reports progress from the thread through a TAwaiter
 * and waits for it on the test's thread. Covered are pauses ending on Terminate or Wake, the name
 * the thread sees, Start running the body only once, and an object deleted by its own thread.
 */
#include "platform/Thread.h"
#include "platform/ThreadName.h"

#include "support/Awaiter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace tessaline {
namespace {

using test::TAwaiter;
constexpr int LongPauseMs = 120000; // ends only when a test fails

class TTestThread : public TThread {
public:
    TTestThread(std::string Name, std::function<void(TTestThread&)> Body)
        : TThread(std::move(Name)), FWork(std::move(Body)) {}
    // Terminating and waiting here keeps the thread from running on after the captures of its
    // closure on the test's stack are gone.
    ~TTestThread() override { TerminateAndWait(); }

    bool PauseFor(int Ms) { return Pause(Ms); }
    void WakeUp() { Wake(); }

protected:
    void Execute() override { FWork(*this); }

private:
    std::function<void(TTestThread&)> FWork;
};

TEST(ThreadTest, EveryPauseEndsAtOnceAfterTerminate) {
    struct TState {
        bool Pausing = false;
        int Ended = 0;
    };
    TAwaiter<TState> State;
    TTestThread Thread("pause", [&](TTestThread& Self) {
        State.Change([](TState& S) { S.Pausing = true; });
        // A worker may pause again on its way out (a retry, a last flush).
        for (int I = 0; I < 3; ++I) {
            Self.PauseFor(LongPauseMs);
            State.Change([](TState& S) { ++S.Ended; });
        }
    });
    Thread.Start();
    ASSERT_TRUE(State.Await([](const TState& S) { return S.Pausing; }));
    Thread.Terminate();
    // Ended reaches 3 only if each of the three pauses ends at once after Terminate rather than
    // after LongPauseMs.
    EXPECT_TRUE(State.Await([](const TState& S) { return S.Ended == 3; }));
    EXPECT_TRUE(Thread.Terminated());
    Thread.WaitFor();
}

TEST(ThreadTest, WakeEndsAPauseEarlyAndAnUnwokenPauseTimesOut) {
    TAwaiter<int> Step; // 1 pausing, 2 woken
    bool Woken = false, UnwokenPauseWoke = true;
    TTestThread Thread("wake", [&](TTestThread& Self) {
        UnwokenPauseWoke = Self.PauseFor(1);
        Step.Change([](int& S) { S = 1; });
        Woken = Self.PauseFor(LongPauseMs);
        Step.Change([](int& S) { S = 2; });
    });
    Thread.Start();
    // Step 1 is set before the long pause starts, so the Wake may come first; Woken being true
    // then shows that a Wake is kept for the next pause.
    ASSERT_TRUE(Step.Await([](int S) { return S >= 1; }));
    Thread.WakeUp();
    ASSERT_TRUE(Step.Await([](int S) { return S == 2; }));
    Thread.WaitFor();
    EXPECT_FALSE(UnwokenPauseWoke);
    EXPECT_TRUE(Woken);
    EXPECT_FALSE(Thread.Terminated());
}

TEST(ThreadTest, NamesTheThreadCutToFifteenCharactersAndStartsOnce) {
    struct TCase {
        std::string Name, Seen;
    };
    // Linux keeps at most 15 characters of a thread name, so the 25-character name is seen cut,
    // while Name() keeps it whole.
    const TCase Cases[] = {
        {"Gen", "Gen"},
        {"FifteenCharsXYZ", "FifteenCharsXYZ"},
        {"TPortEventGeneratorThread", "TPortEventGener"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::string Seen;
        int Runs = 0;
        {
            TTestThread Thread(C.Name, [&](TTestThread&) {
                Seen = CurrentThreadName();
                ++Runs;
            });
            Thread.Start();
            // The second Start must not run the body again: Runs stays 1.
            Thread.Start();
            Thread.WaitFor();
            EXPECT_EQ(Thread.Name(), C.Name);
        }
        EXPECT_EQ(Seen, C.Seen);
        EXPECT_EQ(Runs, 1);
    }
}

TEST(ThreadTest, AThreadMayDestroyItsOwnObject) {
    TAwaiter<bool> Destroyed;
    auto* Thread = new TTestThread("self", [&Destroyed](TTestThread& Self) {
        // Deleting Self destroys this closure and its captures, so the pointer is copied to a
        // local first.
        auto* Report = &Destroyed; // the closure goes with the object
        delete &Self;
        Report->Change([](bool& D) { D = true; });
    });
    Thread->Start();
    EXPECT_TRUE(Destroyed.Await([](bool D) { return D; }));
}

} // namespace
} // namespace tessaline
