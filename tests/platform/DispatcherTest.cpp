/*
 * Checks a dispatcher that runs calls on the thread that pumps it (the test thread here).
 * Synchronize from any other thread queues the call and blocks until the call has run, been
 * abandoned or been refused, while on the pumping thread it runs at once. TCaller makes one such
 * call on its own thread and publishes a result: true when the call ran, false when it was
 * abandoned or refused, or none together with the exception's message. Tests pump with PumpUntil
 * or ProcessPending until the caller finishes, then read its outcome. A TSyncGate ties calls
 * together, so Close abandons queued calls and refuses later ones. Several tests repeat rounds to
 * catch an object being freed while another thread is still returning.
 */
#include "platform/Exception.h"
#include "platform/HeadlessDispatcher.h"

#include "support/Awaiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tessaline {
namespace {

using test::Deadline;
using test::TAwaiter;
using namespace std::chrono_literals;
// PumpUntil takes an int limit, so the shared Deadline's count is narrowed once here for every
// pump in this file.
constexpr int DeadlineMs = static_cast<int>(Deadline.count());

// Waits until Count calls sit in the queue (only a queued call can be pending).
bool AwaitQueued(THeadlessDispatcher& Dispatcher, int Count) {
    // A fixed limit turns a call that never gets queued into a failed ASSERT instead of a hung
    // test.
    const auto Until = std::chrono::steady_clock::now() + Deadline;
    while (Dispatcher.PendingCount() < Count) {
        if (std::chrono::steady_clock::now() > Until)
            return false;
        // PendingCount has no notification to wait on, so it is polled, yielding between checks.
        std::this_thread::yield();
    }
    return true;
}

// A worker that makes one synchronised call and reports its outcome.
class TCaller {
public:
    // The worker starts inside the constructor and captures this, so it relies on FOutcome being
    // declared, and therefore built, before FWorker.
    TCaller(TMainThreadDispatcher& Dispatcher, TSyncGate& Gate, std::function<void()> Method)
        : FWorker([this, &Dispatcher, &Gate, Method = std::move(Method)] {
              std::optional<bool> Result;
              std::string Error;
              try {
                  // Result stays empty when Synchronize throws, so an empty Result together with
                  // Error marks an exception that reached the caller.
                  Result = Dispatcher.Synchronize(Gate, Method);
              } catch (const std::exception& E) {
                  Error = E.what();
              }
              // All three fields change in one step, so a reader that sees Finished also sees the
              // final Result and Error.
              FOutcome.Change([&](TOutcome& O) {
                  O.Finished = true;
                  O.Result = Result;
                  O.Error = Error;
              });
          }) {}
    // Joining here means a TCaller scope ends only once its Synchronize has returned; a call that
    // is never run, abandoned or refused would hang the test at this point.
    ~TCaller() { FWorker.join(); }
    TCaller(const TCaller&) = delete;
    TCaller& operator=(const TCaller&) = delete;

    struct TOutcome {
        bool Finished = false;
        std::optional<bool> Result;
        std::string Error;
    };
    // Does not block, so it can serve as a PumpUntil condition; Await blocks and is called only
    // after pumping, because a queued call runs only while the main thread pumps.
    bool Finished() { return FOutcome.Get().Finished; }
    TOutcome Await() {
        EXPECT_TRUE(FOutcome.Await([](const TOutcome& O) { return O.Finished; }));
        return FOutcome.Get();
    }

private:
    TAwaiter<TOutcome> FOutcome;
    std::thread FWorker;
};

TEST(DispatcherTest, CallsFromOtherThreadsRunOnTheMainThread) {
    THeadlessDispatcher Dispatcher;
    TSyncGate Gate;
    const auto Main = std::this_thread::get_id();
    // Elsewhere counts runs off the main thread; it must stay 0 while Ran reaches 4.
    std::atomic<int> Ran{0}, Elsewhere{0};
    std::vector<std::unique_ptr<TCaller>> Callers;
    for (int I = 0; I < 4; ++I)
        Callers.push_back(std::make_unique<TCaller>(Dispatcher, Gate, [&] {
            if (std::this_thread::get_id() != Main)
                ++Elsewhere;
            ++Ran;
        }));
    // Only pumping runs the queued calls, so pumping goes on until every caller's Synchronize has
    // returned.
    ASSERT_TRUE(Dispatcher.PumpUntil(
        [&] {
            for (auto& C : Callers)
                if (!C->Finished())
                    return false;
            return true;
        },
        DeadlineMs));
    for (auto& C : Callers) {
        const auto O = C->Await();
        EXPECT_EQ(O.Result, std::optional<bool>(true));
        EXPECT_EQ(O.Error, "");
    }
    EXPECT_EQ(Ran.load(), 4);
    EXPECT_EQ(Elsewhere.load(), 0);
}

TEST(DispatcherTest, ACallOnTheMainThreadRunsAtOnce) {
    THeadlessDispatcher Dispatcher;
    TSyncGate Gate;
    bool Ran = false;
    EXPECT_TRUE(Dispatcher.Synchronize(Gate, [&] { Ran = true; }));
    EXPECT_TRUE(Ran);
    // Nothing was queued: the call ran inline, inside Synchronize.
    EXPECT_EQ(Dispatcher.PendingCount(), 0);
}

TEST(DispatcherTest, AnExceptionOfTheCallIsRaisedAgainInTheCaller) {
    struct TCase {
        const char* Name;
        std::function<void()> Throw;
        const char* Message;
    };
    // One case per exception kind: the caller reads the message through std::exception::what, both
    // for the project's Exception and for a standard one.
    const TCase Cases[] = {
        {"general exception", [] { throw Exception("Port 3 is not available"); },
         "Port 3 is not available"},
        {"standard exception", [] { throw std::out_of_range("index 7"); }, "index 7"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        THeadlessDispatcher Dispatcher;
        TSyncGate Gate;
        {
            // The inner scope closes before the main-thread part, so this caller's thread is
            // joined and nothing is left queued.
            TCaller Caller(Dispatcher, Gate, C.Throw);
            ASSERT_TRUE(Dispatcher.PumpUntil([&] { return Caller.Finished(); }, DeadlineMs));
            const auto O = Caller.Await();
            EXPECT_FALSE(O.Result.has_value());
            EXPECT_EQ(O.Error, C.Message);
        }
        // Run at once on the main thread, it propagates as it is.
        try {
            Dispatcher.Synchronize(Gate, C.Throw);
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& E) {
            EXPECT_STREQ(E.what(), C.Message);
        }
        // A failed call leaves the gate usable.
        EXPECT_TRUE(Dispatcher.Synchronize(Gate, [] {}));
    }
}

TEST(DispatcherTest, ClosingTheGateAbandonsAPendingCallAndRefusesLaterOnes) {
    THeadlessDispatcher Dispatcher;
    TSyncGate Gate;
    std::atomic<int> Ran{0};
    {
        TCaller Caller(Dispatcher, Gate, [&] { ++Ran; });
        // Close must find the call already queued; closing any earlier would test refusal instead
        // of abandonment.
        ASSERT_TRUE(AwaitQueued(Dispatcher, 1));
        Dispatcher.Close(Gate);
        EXPECT_EQ(Caller.Await().Result, std::optional<bool>(false));
    }
    EXPECT_TRUE(Gate.IsClosed());
    // Pumping after Close shows that the abandoned entry is dropped, not run late.
    Dispatcher.ProcessPending(); // the abandoned call is still queued: skipped
    EXPECT_EQ(Ran.load(), 0);

    {
        TCaller Caller(Dispatcher, Gate, [&] { ++Ran; });
        // There is no pumping here: on a closed gate, Synchronize returns false without waiting
        // for the main thread.
        EXPECT_EQ(Caller.Await().Result, std::optional<bool>(false));
    }
    EXPECT_FALSE(Dispatcher.Synchronize(Gate, [&] { ++Ran; }));
    EXPECT_EQ(Dispatcher.PendingCount(), 0); // refused calls are never queued
    Dispatcher.ProcessPending();
    EXPECT_EQ(Ran.load(), 0);
}

TEST(DispatcherTest, CloseFromAnotherThreadWaitsForTheRunningCall) {
    // Steps: 1 the call runs, 2 the closer is about to close, 3 the call
    // ended, 4 Close returned.
    for (const bool Posted : {true, false}) {
        SCOPED_TRACE(Posted ? "posted call" : "call run at once on the main thread");
        THeadlessDispatcher Dispatcher;
        TSyncGate Gate;
        TAwaiter<int> Step;
        std::atomic<bool> EndedBeforeClose{false};
        // The call marks step 1 and holds until the closer has reached Close, so Close is entered
        // while the call is still running.
        const auto Method = [&] {
            Step.Change([](int& S) { S = 1; });
            ASSERT_TRUE(Step.Await([](int S) { return S >= 2; }));
            // Give a wrong Close the chance to return while the call runs.
            EXPECT_FALSE(Step.Await([](int S) { return S >= 4; }, 100ms));
            Step.Change([](int& S) { S = 3; });
        };
        std::thread Closer([&] {
            Step.Await([](int S) { return S >= 1; });
            Step.Change([](int& S) { S = 2; });
            Dispatcher.Close(Gate);
            // This is true only if the call set step 3 before Close returned.
            EndedBeforeClose = Step.Get() == 3;
            Step.Change([](int& S) { S = 4; });
        });
        // When posted, the call runs inside PumpUntil; otherwise it runs inline in Synchronize on
        // this thread. In both cases Close on the closer thread must wait for it.
        if (Posted) {
            TCaller Caller(Dispatcher, Gate, Method);
            ASSERT_TRUE(Dispatcher.PumpUntil([&] { return Caller.Finished(); }, DeadlineMs));
            EXPECT_EQ(Caller.Await().Result, std::optional<bool>(true));
        } else {
            EXPECT_TRUE(Dispatcher.Synchronize(Gate, Method));
        }
        Closer.join();
        EXPECT_TRUE(EndedBeforeClose.load());
        EXPECT_TRUE(Gate.IsClosed());
    }
}

TEST(DispatcherTest, TheOwnerMayDestroyTheGateAsSoonAsCloseReturns) {
    THeadlessDispatcher Dispatcher;
    for (int Round = 0; Round < 20; ++Round) {
        SCOPED_TRACE(Round);
        // A new gate is made each round; twenty rounds give the waiter's wake-up many chances to
        // land after the gate is gone.
        auto Gate = std::make_unique<TSyncGate>();
        std::atomic<bool> Ran{false};
        TCaller Caller(Dispatcher, *Gate, [&] { Ran = true; });
        ASSERT_TRUE(AwaitQueued(Dispatcher, 1));
        Dispatcher.Close(*Gate);
        Gate.reset(); // the waiter may not have woken yet
        // The abandoned caller still gets false after its gate has been freed.
        EXPECT_EQ(Caller.Await().Result, std::optional<bool>(false));
        Dispatcher.ProcessPending();
        EXPECT_FALSE(Ran.load());
    }
}

TEST(DispatcherTest, TheCallMayCloseAndDestroyItsOwnGate) {
    // A listener on the main thread may free the object that owns the gate.
    THeadlessDispatcher Dispatcher;
    auto Gate = std::make_unique<TSyncGate>();
    // Destroy closes and frees the very gate its own call runs under, as when a main-thread
    // listener frees the gate's owner.
    const auto Destroy = [&] {
        Dispatcher.Close(*Gate);
        Gate.reset();
    };
    {
        TCaller Caller(Dispatcher, *Gate, Destroy);
        ASSERT_TRUE(Dispatcher.PumpUntil([&] { return Caller.Finished(); }, DeadlineMs));
        EXPECT_EQ(Caller.Await().Result, std::optional<bool>(true));
    }
    // An empty pointer shows Destroy ran to the end through the posted path; the next lines repeat
    // it inline.
    EXPECT_FALSE(Gate);
    Gate = std::make_unique<TSyncGate>();
    EXPECT_TRUE(Dispatcher.Synchronize(*Gate, Destroy));
    EXPECT_FALSE(Gate);
}

TEST(DispatcherTest, DestroyingTheHeadlessDispatcherReleasesItsWaiters) {
    auto Dispatcher = std::make_unique<THeadlessDispatcher>();
    TSyncGate Gate;
    std::atomic<bool> Ran{false};
    TCaller Caller(*Dispatcher, Gate, [&] { Ran = true; });
    ASSERT_TRUE(AwaitQueued(*Dispatcher, 1));
    // Destroying the dispatcher with a call still queued must release the caller with false and
    // never run the call.
    Dispatcher.reset();
    EXPECT_EQ(Caller.Await().Result, std::optional<bool>(false));
    EXPECT_FALSE(Ran.load());
}

// The owner may destroy the dispatcher as soon as the last call has run,
// while the caller that posted it may still be inside the dispatcher's Post.
TEST(DispatcherTest, TheDispatcherMayGoAsSoonAsItsLastCallHasRun) {
    // The window between the call running and Synchronize returning in the caller thread is short,
    // so it is tried 300 times.
    for (int Round = 0; Round < 300; ++Round) {
        auto Dispatcher = std::make_unique<THeadlessDispatcher>();
        TSyncGate Gate;
        std::atomic<bool> Ran{false};
        std::thread Caller([&] { Dispatcher->Synchronize(Gate, [&] { Ran = true; }); });
        while (!Ran)
            Dispatcher->ProcessPending(0);
        Dispatcher.reset();
        // The join comes after the reset: the caller must finish without the dispatcher.
        Caller.join();
    }
}

} // namespace
} // namespace tessaline
