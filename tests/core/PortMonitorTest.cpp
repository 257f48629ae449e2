/*
 * Tests the port monitor's handling of port events. DispatchEvent runs listeners at once on the
 * calling thread and updates each port's idle flag and last texts. Posted events wait in a queue
 * until delivery is switched on. They then reach listeners in post order, either on the generator
 * thread (pedThread) or on the main thread through a pumped headless dispatcher (pedSynchronized).
 * The fixture holds a log, a monitor and one recording port: RecordEverything writes every
 * listener into the log and Dispatch feeds one event straight in. Other tests cover port lookup,
 * removal, enabling, and destroying the monitor with a delivery pending.
 */
#include "PortTestSupport.h"
#include "core/PortMonitorBase.h"
#include "platform/HeadlessDispatcher.h"
#include "support/Awaiter.h"
#include "support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tessaline;
using tessaline::test::TRecordingPort;
using Calls = std::vector<std::string>;

namespace {

// Collects what listeners saw, from whatever thread they run on.
class TLog {
public:
    // Listeners may call this from the generator thread while the test thread reads, so every
    // access goes through the awaiter.
    void Add(const std::string& Entry) {
        FEntries.Change([&](Calls& All) { All.push_back(Entry); });
    }
    // Tests assert on the result, so a delivery that never reaches Count fails the test.
    bool WaitForCount(size_t Count) {
        return FEntries.Await([Count](const Calls& All) { return All.size() >= Count; });
    }
    Calls Snapshot() { return FEntries.Get(); }

private:
    test::TAwaiter<Calls> FEntries;
};

// Members are built in declaration order: Log, then Monitor, then Port, whose initializer needs
// the already built Monitor.
struct MonitorFixture : ::testing::Test {
    // Declared first, so it outlives the monitor whose generator thread writes to it.
    TLog Log;
    TCustomPortMonitor Monitor;
    // The cast holds because the object just added is a TRecordingPort.
    TRecordingPort* Port =
        static_cast<TRecordingPort*>(Monitor.AddPort(std::make_unique<TRecordingPort>("Port 1")));

    void RecordEverything() {
        Monitor.OnEvent = [this](TCustomPortMonitor* Sender, const TPortMonitorEvent& E) {
            EXPECT_EQ(Sender, &Monitor);
            Log.Add("Event " + std::string(PortMessageKindShortName(E.Kind)) + " " + E.Text);
        };
        Monitor.OnIdleChanged = [this](TCustomPortMonitor*, TCustomPortItem*, bool Idle) {
            Log.Add(Idle ? "Idle on" : "Idle off");
        };
        Monitor.OnNewCall = [this](TCustomPortMonitor*, const TPortMonitorEvent& E) {
            Log.Add("NewCall " + E.CallingNumber);
        };
        Monitor.OnCallEnded = [this](TCustomPortMonitor*, const TPortMonitorEvent&) {
            Log.Add("CallEnded");
        };
        Monitor.OnPortState = [this](TCustomPortItem*, const std::string& N, const std::string& D) {
            Log.Add("State " + N + "|" + D);
        };
        Monitor.OnStream = [this](TCustomPortItem*, const std::string& N) {
            Log.Add("Stream " + N);
        };
        Monitor.OnPrompt = [this](TCustomPortItem*, const std::string& N) {
            Log.Add("Prompt " + N);
        };
    }

    // DispatchEvent skips the queue and the delivery mode, so listeners have run on the test
    // thread before this returns and the log can be checked at once.
    void Dispatch(TPortMessageKind Kind, const std::string& Text) {
        TPortMonitorEvent Event;
        Event.Kind = Kind;
        Event.Text = Text;
        Event.Port = Port;
        Monitor.DispatchEvent(Event);
    }
};

// Traced: display "Idle" sets the flag, and the idle change is logged before its event;
// application "Idle" keeps it; conversation "idle" clears it, because the match is exact in case
// and "Idle " with a trailing space is not a match either. Each kind keeps its own last text.
TEST_F(MonitorFixture, IdleFollowsTheLatestMessageOfAnyTextKind) {
    RecordEverything();
    Dispatch(pmkDisplay, "Idle");
    EXPECT_TRUE(Port->GetIdle());
    EXPECT_EQ(Monitor.GetIdleCount(), 1);
    Dispatch(pmkApplication, "Idle");
    Dispatch(pmkConversation, "idle");
    Dispatch(pmkConversation, "Idle ");
    EXPECT_EQ(Log.Snapshot(), (Calls{"Idle on", "Event Disp Idle", "Event Appl Idle", "Idle off",
                                     "Event Conv idle", "Event Conv Idle "}));
    EXPECT_EQ(Monitor.GetIdleCount(), 0);
    EXPECT_EQ(Port->LastDisplayText, "Idle");
    EXPECT_EQ(Port->LastApplicationText, "Idle");
    EXPECT_EQ(Port->LastConversationText, "Idle ");
}

// A pmkCall event logs an empty text, then NewCall, or CallEnded when CallEnded is set; the idle
// flag and display text stay as the display event left them.
TEST_F(MonitorFixture, CallEventsTouchNeitherIdleNorTexts) {
    RecordEverything();
    Dispatch(pmkDisplay, "Idle");
    TPortMonitorEvent Call;
    Call.Kind = pmkCall;
    Call.Port = Port;
    Call.CallingNumber = "5551234";
    Monitor.DispatchEvent(Call);
    Call.CallEnded = true;
    Monitor.DispatchEvent(Call);
    EXPECT_EQ(Log.Snapshot(), (Calls{"Idle on", "Event Disp Idle", "Event Call ", "NewCall 5551234",
                                     "Event Call ", "CallEnded"}));
    EXPECT_TRUE(Port->GetIdle());
    EXPECT_EQ(Port->LastDisplayText, "Idle");
}

// Each dispatch logs its event first, so the odd indices hold the structured handler that fired:
// "!" splits the state name from the rest, the stream marker is cut out, and "\.\" is folded out
// of the prompt path; the last text fires none, so 3×2+1 = 7 entries.
TEST_F(MonitorFixture, AtMostOneStructuredHandlerFiresStateBeforeStreamBeforePrompt) {
    RecordEverything();
    Dispatch(pmkConversation, "State - Menu!Main $Stream - x Prompt Name - y");
    Dispatch(pmkConversation, "Play $Stream - Intro Prompt Name - y");
    Dispatch(pmkConversation, "Prompt Name - C:\\P\\.\\G.wav");
    Dispatch(pmkApplication, "nothing structured");
    const Calls Seen = Log.Snapshot();
    EXPECT_EQ(Seen[1], "State Menu|Main $Stream - x Prompt Name - y");
    EXPECT_EQ(Seen[3], "Stream Play Intro Prompt Name - y");
    EXPECT_EQ(Seen[5], "Prompt C:\\P\\G.wav");
    EXPECT_EQ(Seen.size(), 7U);
}

// Delivery is still off here, so all five wait: three messages, one new call and one call end; the
// two call events also log NewCall and CallEnded, which makes seven entries.
TEST_F(MonitorFixture, EventsQueuedWithoutDeliveryArriveInOrderOnceDelivering) {
    RecordEverything();
    for (const char* Text : {"one", "two", "three"})
        Monitor.PostPortMessage(Port, pmkApplication, Text, 1.5);
    Monitor.PostNewCall(Port, 7, "100", "200", "300", 1, 2, 1.5);
    Monitor.PostCallEnded(Port, 1.5);
    EXPECT_EQ(Monitor.QueuedEventCount(), 5U);
    Monitor.SetDelivery(pedThread);
    ASSERT_TRUE(Log.WaitForCount(7));
    EXPECT_EQ(Log.Snapshot(), (Calls{"Event Appl one", "Event Appl two", "Event Appl three",
                                     "Event Call ", "NewCall 200", "Event Call ", "CallEnded"}));
}

// The first event turns delivery off from inside its listener; the second switch must bring back
// every remaining event exactly once and in post order.
TEST_F(MonitorFixture, SwitchingDeliveryOffMidStreamLosesNoEvent) {
    int Seen = 0;
    Monitor.OnEvent = [&](TCustomPortMonitor*, const TPortMonitorEvent& E) {
        if (++Seen == 1)
            Monitor.SetDelivery(pedNone); // from the generator thread itself
        Log.Add(E.Text);
    };
    for (int I = 0; I < 50; ++I)
        Monitor.PostPortMessage(Port, pmkApplication, std::to_string(I), 0);
    Monitor.SetDelivery(pedThread);
    ASSERT_TRUE(Log.WaitForCount(1));
    // Whatever the thread took after the switch goes back to the queue, in front.
    Monitor.SetDelivery(pedThread);
    ASSERT_TRUE(Log.WaitForCount(50));
    const Calls Texts = Log.Snapshot();
    ASSERT_EQ(Texts.size(), 50U);
    for (int I = 0; I < 50; ++I)
        EXPECT_EQ(Texts[static_cast<size_t>(I)], std::to_string(I));
}

TEST_F(MonitorFixture, AThrowingListenerNeverStopsDelivery) {
    // Decided before the event is logged: once the sixth is, the test may
    // end, and the listener must not touch the test's own stack after that.
    Monitor.OnEvent = [this, Count = 0](TCustomPortMonitor*, const TPortMonitorEvent& E) mutable {
        // Odd calls throw the project's Exception and even calls a std::runtime_error, so both
        // kinds reach the monitor.
        const bool Ours = ++Count % 2 != 0;
        Log.Add(E.Text);
        if (Ours)
            throw Exception("listener failed");
        throw std::runtime_error("not one of ours");
    };
    Monitor.SetDelivery(pedThread);
    for (int I = 0; I < 6; ++I)
        Monitor.PostPortMessage(Port, pmkDisplay, std::to_string(I), 0);
    ASSERT_TRUE(Log.WaitForCount(6));
    EXPECT_EQ(Log.Snapshot(), (Calls{"0", "1", "2", "3", "4", "5"}));
}

// A second thread posts while the main thread pumps; the thread check in the listener shows where
// synchronised listeners run, and a single poster fixes the expected order.
TEST_F(MonitorFixture, SynchronisedDeliveryRunsListenersOnTheMainThread) {
    THeadlessDispatcher Dispatcher;
    TCustomPortMonitor Synced(&Dispatcher);
    auto* P = Synced.AddPort(std::make_unique<TCustomPortItem>());
    const auto Main = std::this_thread::get_id();
    Synced.OnEvent = [&](TCustomPortMonitor*, const TPortMonitorEvent& E) {
        EXPECT_EQ(std::this_thread::get_id(), Main);
        Log.Add(E.Text);
    };
    std::thread Source([&] {
        for (int I = 0; I < 20; ++I)
            Synced.PostPortMessage(P, pmkConversation, std::to_string(I), 0);
    });
    Synced.SetDelivery(pedSynchronized);
    EXPECT_TRUE(Dispatcher.PumpUntil([&] { return Log.Snapshot().size() == 20; }, 10000));
    Source.join();
    for (int I = 0; I < 20; ++I)
        EXPECT_EQ(Log.Snapshot()[static_cast<size_t>(I)], std::to_string(I));
}

// The main thread only receives: the port's parsers run on the generator
// thread, and the listeners find the results in the event.
TEST(PortMonitor, SynchronisedEventsArriveWithTheirTextsReadOffTheMainThread) {
    // Main is the test thread that builds the port, so ReadOnMain counts prompt parsing done
    // there.
    struct TWatchedPort : TCustomPortItem {
        std::atomic<int> ReadOnMain{0};
        std::thread::id Main = std::this_thread::get_id();
        bool ParsePrompt(const TPortMonitorEvent& Event, std::string& Name) override {
            if (std::this_thread::get_id() == Main)
                ++ReadOnMain;
            return TCustomPortItem::ParsePrompt(Event, Name);
        }
    };
    // The override makes stream paths resolve under "/streams/". The destructor shuts the
    // generator down while the derived part still exists, so the generator thread never calls the
    // override on a monitor that is half destroyed.
    struct TStreamMonitor : TCustomPortMonitor {
        using TCustomPortMonitor::TCustomPortMonitor;
        ~TStreamMonitor() override { ShutdownGenerator(); }
        std::string StreamFilesFolder() override { return "/streams/"; }
    };
    THeadlessDispatcher Dispatcher;
    TStreamMonitor Monitor(&Dispatcher);
    auto* Port = static_cast<TWatchedPort*>(Monitor.AddPort(std::make_unique<TWatchedPort>()));
    // Only the main thread appends here, because pedSynchronized runs listeners there, so no lock
    // is needed.
    std::vector<TPortEventTexts> Seen;
    std::vector<std::string> Prompts;
    Monitor.OnEvent = [&](TCustomPortMonitor*, const TPortMonitorEvent& E) {
        Seen.push_back(E.Texts);
    };
    Monitor.OnPrompt = [&](TCustomPortItem*, const std::string& Name) { Prompts.push_back(Name); };
    Monitor.SetDelivery(pedSynchronized);
    for (const char* Text : {"Prompt Name - /p/./G.wav", "$Stream - Intro", "Idle"}) {
        TPortMonitorEvent Event;
        Event.Kind = pmkConversation;
        Event.Port = Port;
        Event.Text = Text;
        Monitor.PostEvent(std::move(Event));
    }
    ASSERT_TRUE(Dispatcher.PumpUntil([&] { return Seen.size() == 3; }, 10000));
    EXPECT_EQ(Port->ReadOnMain.load(), 0);
    for (const TPortEventTexts& Texts : Seen)
        EXPECT_TRUE(Texts.Parsed);
    EXPECT_EQ(Seen[0].PromptName, "/p/G.wav");
    EXPECT_EQ(Seen[1].StreamPath, "/streams/Intro");
    // The idle flag comes from the text read off the main thread, and the port's own flag agrees
    // with it after delivery.
    EXPECT_TRUE(Seen[2].Idle);
    EXPECT_EQ(Prompts, (Calls{"/p/G.wav"}));
    EXPECT_TRUE(Port->GetIdle());
}

TEST(PortMonitor, DestroyingWithADeliveryPendingNeitherDeadlocksNorTouchesTheMonitor) {
    THeadlessDispatcher Dispatcher;
    bool Called = false;
    {
        TCustomPortMonitor Monitor(&Dispatcher);
        auto* Port = Monitor.AddPort(std::make_unique<TCustomPortItem>());
        Monitor.OnEvent = [&](TCustomPortMonitor*, const TPortMonitorEvent&) { Called = true; };
        Monitor.SetDelivery(pedSynchronized);
        Monitor.PostPortMessage(Port, pmkApplication, "pending", 0);
        for (int I = 0; I < 100; ++I) // queued events are freed with the monitor
            Monitor.PostPortMessage(Port, pmkApplication, "queued", 0);
        // The count drops below 101 once the generator has taken the first event; it then waits on
        // a dispatcher that is never pumped.
        while (Monitor.QueuedEventCount() == 101)
            std::this_thread::yield();
        // The generator thread now waits on the main thread, which never pumps.
    }
    // The monitor is gone by now, so the queued call must neither run the listener nor touch the
    // freed monitor.
    Dispatcher.ProcessPending(0); // the abandoned call must be skipped
    EXPECT_FALSE(Called);
}

// Lookup by name is exact in case; an index outside 0..count-1 throws EListError, and the message
// names the bad index.
TEST_F(MonitorFixture, PortsAreFoundByExactNameAndIndex) {
    auto* Second = Monitor.AddPort(std::make_unique<TRecordingPort>("Port 2"));
    EXPECT_EQ(Monitor.FindPort("Port 2"), Second);
    EXPECT_EQ(Monitor.FindPort("port 2"), nullptr);
    EXPECT_EQ(Monitor.GetPort(0), Port);
    EXPECT_EQ(Monitor.GetPortCount(), 2);
    EXPECT_THROW(Monitor.GetPort(2), EListError);
    EXPECT_THROW(Monitor.GetPort(-1), EListError);
    EXPECT_EQ(test::MessageOf([&] { Monitor.GetPort(5); }), "List index out of bounds (5)");
}

// A name once found is remembered; renaming and removing ports must not leave
// a lookup with a port that no longer carries the name or no longer exists.
TEST_F(MonitorFixture, AFoundNameFollowsRenamesAndRemovals) {
    auto* A = Monitor.AddPort(std::make_unique<TRecordingPort>("A"));
    auto* B = Monitor.AddPort(std::make_unique<TRecordingPort>("B"));
    ASSERT_EQ(Monitor.FindPort("A"), A);
    ASSERT_EQ(Monitor.FindPort("B"), B);
    A->SetPortName("Old A");
    B->SetPortName("A");
    // After the swap "A" belongs to B, and "B" belongs to no port.
    EXPECT_EQ(Monitor.FindPort("A"), B);
    EXPECT_EQ(Monitor.FindPort("Old A"), A);
    EXPECT_EQ(Monitor.FindPort("B"), nullptr);
    std::unique_ptr<TCustomPortItem> Removed = Monitor.RemovePort(B);
    // Removing B also drops its name, though A once held it.
    EXPECT_EQ(Monitor.FindPort("A"), nullptr);
    // Many renames of one port leave no pile of names behind: every lookup
    // stays right.
    for (int I = 0; I < 1000; ++I) {
        A->SetPortName("Name " + std::to_string(I));
        ASSERT_EQ(Monitor.FindPort("Name " + std::to_string(I)), A);
    }
    // A now carries "Name 999", so the name it held just before no longer finds it.
    EXPECT_EQ(Monitor.FindPort("Name 998"), nullptr);
}

// The idle count follows the ports in the monitor: a removed idle port stops counting, and a port
// added back counts again, with its monitor pointer set once more.
TEST_F(MonitorFixture, RemovingAndAddingPortsKeepsTheIdleCount) {
    Port->SetIdle(true);
    EXPECT_EQ(Monitor.GetIdleCount(), 1);
    std::unique_ptr<TCustomPortItem> Removed = Monitor.RemovePort(Port);
    ASSERT_EQ(Removed.get(), Port);
    EXPECT_EQ(Removed->GetMonitor(), nullptr);
    EXPECT_EQ(Monitor.GetIdleCount(), 0);
    EXPECT_EQ(Monitor.GetPortCount(), 0);
    Monitor.AddPort(std::move(Removed));
    EXPECT_EQ(Monitor.GetIdleCount(), 1);
    EXPECT_EQ(Port->GetMonitor(), &Monitor);
}

// A second enable starts nothing. The stop that throws still leaves the monitor disabled, so the
// later disable adds no call: Calls holds a single Stopped.
TEST_F(MonitorFixture, EnablingStartsAndStopsPortsOnceAndAFailingStopStillDisables) {
    Monitor.SetEnabled(true);
    Monitor.SetEnabled(true);
    EXPECT_EQ(Port->Calls, (Calls{"Started"}));
    EXPECT_FALSE(Port->GetEnabled()) << "the monitor's switch leaves the port's own alone";
    Port->FailStopped = true;
    EXPECT_THROW(Monitor.SetEnabled(false), Exception);
    EXPECT_FALSE(Monitor.GetEnabled());
    Monitor.SetEnabled(false);
    EXPECT_EQ(Port->Calls, (Calls{"Started", "Stopped"}));
}

TEST_F(MonitorFixture, AllMessageKindsGoToEveryPort) {
    auto* Second = Monitor.AddPort(std::make_unique<TRecordingPort>("Port 2"));
    // The set is copied into each port that is present when the call is made.
    Monitor.SetAllMessageKinds({pmkDisplay});
    EXPECT_EQ(Port->GetMessageKinds(), TPortMessageKinds{pmkDisplay});
    EXPECT_EQ(Second->GetMessageKinds(), TPortMessageKinds{pmkDisplay});
}

TEST(PortMonitor, SynchronisedDeliveryNeedsADispatcher) {
    // With no dispatcher set, the monitor below is built without one, so synchronised delivery is
    // refused and delivery stays pedNone.
    SetMainThreadDispatcher(nullptr);
    TCustomPortMonitor Monitor;
    EXPECT_THROW(Monitor.SetDelivery(pedSynchronized), EPortMonitor);
    EXPECT_EQ(Monitor.GetDelivery(), pedNone);
}

} // namespace
