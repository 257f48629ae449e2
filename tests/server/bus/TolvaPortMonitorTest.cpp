// The callback monitor against the server's components on a private bus: the
// ports the Arbiter names, their current texts read when a kind is switched
// on, their events (display references decoded) and the one call subscription
// all ports share.
#include "server/bus/TolvaPortMonitor.h"

#include "PrivateBus.h"
#include "platform/HeadlessDispatcher.h"
#include "server/bus/TolvaPortItem.h"
#include "sim/ServerComponentsHost.h"
#include "support/Awaiter.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaline::test {
namespace {

const auto* const PrivateBus = ::testing::AddGlobalTestEnvironment(new TPrivateBusEnvironment);

struct TSeen {
    std::vector<TPortMonitorEvent> Events;
};

class TolvaPortMonitorTest : public testing::Test {
protected:
    static std::optional<std::string> PhraseLookup(std::string_view Module, int32_t Number) {
        if (Module == "PhraseDemo" && Number == 1200)
            return "Calling %1 at %2";
        return std::nullopt;
    }

    std::unique_ptr<TTolvaPortMonitor> Make() {
        TTolvaPortMonitorSettings Settings;
        Settings.ArbiterSource = BusArbiterSource();
        Settings.DisplayLookup = PhraseLookup;
        auto Monitor = std::make_unique<TTolvaPortMonitor>(std::move(Settings));
        Monitor->OnEvent = [this](TCustomPortMonitor*, const TPortMonitorEvent& Event) {
            FSeen.Change([&](TSeen& S) { S.Events.push_back(Event); });
        };
        Monitor->SetDelivery(pedThread);
        return Monitor;
    }

    std::vector<TPortMonitorEvent> AwaitEvents(size_t Count) {
        EXPECT_TRUE(FSeen.Await([&](const TSeen& S) { return S.Events.size() >= Count; }))
            << FSeen.Get().Events.size() << " of " << Count;
        return FSeen.Get().Events;
    }

    // As the application makes it: events and the kinds' bus calls go
    // through the main thread's dispatcher, which the test pumps.
    std::unique_ptr<TTolvaPortMonitor> MakeSynchronized(THeadlessDispatcher& Dispatcher) {
        TTolvaPortMonitorSettings Settings;
        Settings.ArbiterSource = BusArbiterSource();
        Settings.Dispatcher = &Dispatcher;
        Settings.DisplayLookup = PhraseLookup;
        auto Monitor = std::make_unique<TTolvaPortMonitor>(std::move(Settings));
        Monitor->OnEvent = [this](TCustomPortMonitor*, const TPortMonitorEvent& Event) {
            FSeen.Change([&](TSeen& S) { S.Events.push_back(Event); });
        };
        Monitor->SetDelivery(pedSynchronized);
        return Monitor;
    }

    // As the application starts a port.
    static void StartPort(TCustomPortItem& Port, TPortMessageKinds Kinds) {
        Port.SetMessageKinds(Kinds);
        Port.SetEnabled(true);
        Port.Refresh();
    }

    TAwaiter<TSeen> FSeen;
};

TEST_F(TolvaPortMonitorTest, WithoutAServerTheMonitorRunsWithoutPorts) {
    const auto Monitor = Make();
    Monitor->SetEnabled(true);
    EXPECT_TRUE(Monitor->GetEnabled());
    EXPECT_EQ(Monitor->GetPortCount(), 0);
}

TEST_F(TolvaPortMonitorTest, PortsReadTheirTextsAndPostTheirEventsInOrder) {
    TServerComponentsHost Host(3, {});
    Host.SetApplicationText(2, "Main Menu");
    Host.SetDisplayText(2, "PhraseDemo,1200,'John',12:00");
    Host.SetStateText(2, "State - Playing!Greeting");
    const auto Monitor = Make();
    Monitor->SetEnabled(true);
    ASSERT_EQ(Monitor->GetPortCount(), 3);
    for (int Index = 0; Index < 3; ++Index)
        EXPECT_EQ(Monitor->GetPort(Index)->GetPortName(), std::to_string(Index + 1));

    TCustomPortItem& Port = *Monitor->FindPort("2");
    StartPort(Port, {pmkApplication, pmkConversation});
    EXPECT_EQ(Port.LastApplicationText, "Main Menu");
    EXPECT_EQ(Port.LastConversationText, "State - Playing!Greeting");
    // A kind switched on later is read at once, so a new window shows the
    // port's display before its next event.
    Port.SetMessageKinds({pmkApplication, pmkDisplay, pmkConversation});
    EXPECT_EQ(Port.LastDisplayText, "Calling John at 12:00");

    Host.EmitText(2, peiState, "State - Record!Message");
    Host.EmitText(2, peiDisplay, "PhraseDemo,1200,Ann,9:15");
    Host.EmitText(2, peiApplication, "Voice Mail");
    Host.EmitText(1, peiApplication, "a port nobody watches");
    const auto Events = AwaitEvents(3);
    ASSERT_EQ(Events.size(), 3u);
    EXPECT_EQ(Events[0].Kind, pmkConversation);
    EXPECT_EQ(Events[0].Text, "State - Record!Message");
    EXPECT_EQ(Events[1].Kind, pmkDisplay);
    EXPECT_EQ(Events[1].Text, "Calling Ann at 9:15");
    EXPECT_EQ(Events[2].Kind, pmkApplication);
    EXPECT_EQ(Events[2].Text, "Voice Mail");
    for (const auto& Event : Events)
        EXPECT_EQ(Event.Port, &Port);

    // Refresh reads the three texts again.
    Host.SetApplicationText(2, "Goodbye");
    Port.Refresh();
    EXPECT_EQ(Port.LastApplicationText, "Goodbye");

    // Switched off, a kind's events stop; the others go on.
    Port.SetMessageKinds({pmkConversation});
    Host.EmitText(2, peiApplication, "not wanted");
    Host.EmitText(2, peiState, "State - Idle!");
    const auto After = AwaitEvents(4);
    ASSERT_EQ(After.size(), 4u);
    EXPECT_EQ(After[3].Text, "State - Idle!");
}

TEST_F(TolvaPortMonitorTest, OneCallSubscriptionServesEveryPortThatWantsCalls) {
    TServerComponentsHost Host(3, {});
    const auto Monitor = Make();
    Monitor->SetEnabled(true);
    TCustomPortItem& First = *Monitor->FindPort("1");
    TCustomPortItem& Third = *Monitor->FindPort("3");
    StartPort(First, {pmkCall});
    StartPort(Third, {pmkCall});
    EXPECT_TRUE(Monitor->HasCallSink());
    EXPECT_EQ(Monitor->CallSinkUsers(), 2);

    TCallStartedEvent Call;
    Call.Trunk = 3;
    Call.PortNumber = 3;
    Call.Dialed = "200";
    Call.Calling = "123";
    Call.Reason = 0;
    Call.Origin = 1;
    Host.EmitCallStarted(Call);
    Call.PortNumber = 9; // no such port: ignored
    Host.EmitCallStarted(Call);
    Host.EmitCallEnded(3);
    const auto Events = AwaitEvents(2);
    ASSERT_EQ(Events.size(), 2u);
    EXPECT_EQ(Events[0].Port, &Third) << "port number 3 names the port \"3\"";
    EXPECT_FALSE(Events[0].CallEnded);
    EXPECT_EQ(Events[0].Trunk, 3);
    EXPECT_EQ(Events[0].DialedNumber, "200");
    EXPECT_EQ(Events[0].CallingNumber, "123");
    EXPECT_EQ(Events[0].ForwardedNumber, "");
    EXPECT_EQ(Events[0].Origin, 1);
    EXPECT_TRUE(Events[1].CallEnded);

    First.SetMessageKinds({});
    EXPECT_TRUE(Monitor->HasCallSink()) << "the third port still wants calls";
    Third.SetMessageKinds({});
    EXPECT_FALSE(Monitor->HasCallSink());
    EXPECT_EQ(Monitor->CallSinkUsers(), 0);
}

TEST_F(TolvaPortMonitorTest, StoppingCancelsTheSubscriptionsAndARestartMakesThemAgain) {
    TServerComponentsHost Host(2, {});
    const auto Monitor = Make();
    Monitor->SetEnabled(true);
    TCustomPortItem& Port = *Monitor->FindPort("1");
    StartPort(Port, {pmkApplication, pmkCall});
    Monitor->SetEnabled(false);
    EXPECT_FALSE(Monitor->HasCallSink());
    Host.EmitText(1, peiApplication, "while stopped");

    // As the application restarts a system: the kinds again, then the port.
    Monitor->SetEnabled(true);
    StartPort(Port, {pmkApplication, pmkCall});
    EXPECT_TRUE(Monitor->HasCallSink());
    Host.EmitText(1, peiApplication, "after the restart");
    const auto Events = AwaitEvents(1);
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_EQ(Events[0].Text, "after the restart");
}

TEST_F(TolvaPortMonitorTest, WithSynchronisedDeliveryTheKindsAreSwitchedOffTheMainThread) {
    TServerComponentsHost Host(2, {});
    Host.SetStateText(1, "State - Playing!Greeting");
    Host.SetDisplayText(1, "PhraseDemo,1200,'John',12:00");
    THeadlessDispatcher Dispatcher;
    const auto Monitor = MakeSynchronized(Dispatcher);
    Monitor->SetEnabled(true);
    TCustomPortItem& Port = *Monitor->FindPort("1");
    Port.SetEnabled(true);
    const auto Settled = [&] {
        return Dispatcher.PumpUntil([&] { return !Monitor->SourceCommandsBusy(); }, 20000);
    };

    // The call returns before the bus is asked; the texts come back to the
    // main thread with the answer.
    Port.SetMessageKinds({pmkConversation, pmkDisplay});
    EXPECT_EQ(Port.LastConversationText, "");
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Port.LastConversationText, "State - Playing!Greeting");
    EXPECT_EQ(Port.LastDisplayText, "Calling John at 12:00");
    Host.EmitText(1, peiState, "State - Record!Message");
    Host.EmitText(1, peiApplication, "not asked for");
    Host.EmitText(1, peiDisplay, "PhraseDemo,1200,Ann,9:15");
    ASSERT_TRUE(Dispatcher.PumpUntil([&] { return FSeen.Get().Events.size() >= 2; }, 20000));
    Dispatcher.ProcessPending();
    const auto Events = FSeen.Get().Events;
    ASSERT_EQ(Events.size(), 2u);
    EXPECT_EQ(Events[0].Text, "State - Record!Message");
    EXPECT_EQ(Events[1].Text, "Calling Ann at 9:15");
    // Refresh reads all three texts again the same way.
    Host.SetApplicationText(1, "Goodbye");
    Port.Refresh();
    EXPECT_EQ(Port.LastConversationText, "");
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Port.LastApplicationText, "Goodbye");
    EXPECT_EQ(Port.LastConversationText, "State - Playing!Greeting");

    // Stopped and started again before the bus was asked: the port's one
    // command still subscribes the new call sink, not the released one.
    Port.SetMessageKinds({pmkCall});
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(Monitor->HasCallSink());
    // The command thread is held meanwhile, so the two changes wait as one.
    TAwaiter<bool> Released;
    Monitor->RunSourceCommand({}, [&] { Released.Await([](bool R) { return R; }); });
    Monitor->SetEnabled(false);
    Monitor->SetEnabled(true);
    Port.SetMessageKinds({pmkCall});
    Released.Change([](bool& R) { R = true; });
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(Monitor->HasCallSink());
    EXPECT_EQ(Monitor->CallSinkUsers(), 1);
}

TEST_F(TolvaPortMonitorTest, AMonitorFreedWithKindChangesWaitingEndsThemFirst) {
    TServerComponentsHost Host(4, {});
    THeadlessDispatcher Dispatcher;
    for (int Round = 0; Round < 5; ++Round) {
        auto Monitor = MakeSynchronized(Dispatcher);
        Monitor->SetEnabled(true);
        for (int Index = 0; Index < 4; ++Index) {
            Monitor->GetPort(Index)->SetEnabled(true);
            Monitor->GetPort(Index)->SetMessageKinds(TPortMessageKinds::All());
        }
        Monitor.reset(); // commands waiting, running, or their results on the way
        Dispatcher.ProcessPending();
    }
}

TEST_F(TolvaPortMonitorTest, AMonitorFreedWhileEventsArriveTouchesNothingFreed) {
    TServerComponentsHost Host(4, {});
    for (int Round = 0; Round < 5; ++Round) {
        auto Monitor = Make();
        Monitor->SetEnabled(true);
        for (int Index = 0; Index < 4; ++Index)
            StartPort(*Monitor->GetPort(Index), TPortMessageKinds::All());
        for (int Number = 1; Number <= 4; ++Number) {
            Host.EmitText(Number, peiDisplay, "PhraseDemo,1200,x,y");
            Host.EmitCallEnded(Number);
        }
        Monitor.reset(); // events may still be on their way
    }
}

} // namespace
} // namespace tessaline::test
