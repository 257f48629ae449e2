// The UDP trace-feed monitor end to end over loopback: registration, datagrams
// sent with a UDP socket becoming port events in order, and switching off.
#include "server/feed/TolvaUDPPortMonitor.h"

#include "UDPMonitorTestSupport.h"
#include "platform/SocketError.h"
#include "platform/ThreadName.h"
#include "server/TolvaGeneral.h"
#include "server/feed/TraceFeedKeys.h"
#include "server/feed/TraceFeedListener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace tessaline::test {
namespace {

using namespace std::string_literals;

TEST_F(TolvaUDPPortMonitorTest, StartRegistersAndStopRemovesTheRegistration) {
    EXPECT_TRUE(TTolvaUDPPortMonitor::Available(FRegistry));
    auto Monitor = Make(3);
    EXPECT_FALSE(Registration());
    Monitor->SetEnabled(true);
    ASSERT_NE(Monitor->ListenPort(), 0);
    EXPECT_GE(Monitor->ListenPort(), 20100);
    EXPECT_LE(Monitor->ListenPort(), 20199);
    EXPECT_EQ(Registration(), "127.0.0.1:" + std::to_string(Monitor->ListenPort()));
    EXPECT_EQ(
        FRegistry.ReadInteger(TraceFeedKeys::ManagerKey, TraceFeedKeys::ReadExternalMonitorTrigger),
        1u);
    ASSERT_EQ(Monitor->GetPortCount(), 3);
    EXPECT_EQ(Monitor->GetPort(2)->GetPortName(), "Port 3");
    EXPECT_EQ(Monitor->GetPort(0)->LastApplicationText, "Idle");

    const uint16_t Bound = Monitor->ListenPort();
    FRegistry.WriteValue(TraceFeedKeys::ManagerKey, TraceFeedKeys::ReadExternalMonitorTrigger,
                         TRegistryValue::FromInteger(0)); // as the server resets it
    Monitor->SetEnabled(false);
    EXPECT_FALSE(Registration());
    EXPECT_EQ(
        FRegistry.ReadInteger(TraceFeedKeys::ManagerKey, TraceFeedKeys::ReadExternalMonitorTrigger),
        1u);
    EXPECT_EQ(Monitor->ListenPort(), 0);
    // The socket is closed: its port can be bound again.
    EXPECT_NO_THROW(TUdpSocket(Bound, TUdpScope::Loopback));

    // Switched on again, it registers anew; destroyed while on, it stops
    // cleanly and leaves no registration behind.
    Monitor->SetEnabled(true);
    EXPECT_TRUE(Registration());
    FRegistry.WriteValue(TraceFeedKeys::ManagerKey, TraceFeedKeys::ReadExternalMonitorTrigger,
                         TRegistryValue::FromInteger(0));
    Monitor.reset();
    EXPECT_FALSE(Registration());
    EXPECT_EQ(
        FRegistry.ReadInteger(TraceFeedKeys::ManagerKey, TraceFeedKeys::ReadExternalMonitorTrigger),
        1u);
}

TEST_F(TolvaUDPPortMonitorTest, AllPortsOfTheRangeBusy) {
    TUdpSocket Taken(0, TUdpScope::Loopback);
    auto Monitor = Make(3, Taken.Port(), Taken.Port());
    try {
        Monitor->SetEnabled(true);
        FAIL() << "started without a port";
    } catch (const EPortMonitorInitialize& E) {
        EXPECT_STREQ(E.what(), "Unable to establish listening port; all ports in range are in use");
    }
    EXPECT_FALSE(Registration());
}

// Datagrams as the server sends them, some out of order and some malformed;
// the events expected, in order.
TEST_F(TolvaUDPPortMonitorTest, DatagramsBecomePortEventsInOrder) {
    auto Monitor = Make(8);
    Watch(*Monitor);
    Monitor->SetEnabled(true);
    const std::vector<std::string> Datagrams = {
        "1|1|Port 3|*|Hello",
        "3|3|Port 2|*|aying\0"s, // before its first fragment: reordered
        "2|3|Port 2|+|State - Pl",
        "zz|1|Port 1|*|not a number", // dropped
        "4||Port 1|*|no kind",        // dropped
        "4|1|Port 1",                 // dropped
        "4|9|Port 1|*|unknown kind",  // dropped
        "4|4|Port "
        "9|*|PortID=4|DialedNumber=5000|CallingNumber=2001|Forwarding=|Reason=2|Origin=1|Trunk=9",
        "5|2|Port 5|*|Plain display",
        "6|1|Port 7|*|",
        "7|1|Port 8|*|last",
    };
    for (const std::string& Bytes : Datagrams)
        Send(*Monitor, Bytes);

    const auto Events = AwaitEvents(6);
    struct TExpected {
        std::string Port;
        TPortMessageKind Kind;
        std::string Text;
    };
    const std::vector<TExpected> Expected = {
        {"Port 3", pmkApplication, "Hello"},
        {"Port 2", pmkConversation, "State - Playing"},
        {"Port 4", pmkCall, ""},
        {"Port 5", pmkDisplay, "Plain display"},
        {"Port 7", pmkApplication, ""},
        {"Port 8", pmkApplication, "last"},
    };
    ASSERT_EQ(Events.size(), Expected.size());
    for (size_t I = 0; I < Expected.size(); ++I) {
        SCOPED_TRACE(I);
        EXPECT_EQ(Events[I].Port->GetPortName(), Expected[I].Port);
        EXPECT_EQ(Events[I].Kind, Expected[I].Kind);
        EXPECT_EQ(Events[I].Text, Expected[I].Text);
    }
    const TPortMonitorEvent& Call = Events[2];
    EXPECT_EQ(Call.Trunk, 9);
    EXPECT_EQ(Call.DialedNumber, "5000");
    EXPECT_EQ(Call.CallingNumber, "2001");
    EXPECT_EQ(Call.ForwardedNumber, "");
    EXPECT_EQ(Call.Reason, 2);
    EXPECT_EQ(Call.Origin, 1);
    EXPECT_FALSE(Call.CallEnded);
}

// Datagrams are parsed and buffered on the listener thread, and one wake of
// the generator takes every datagram the buffer can release: here the
// generator is not running, so a single WaitForEvent must post them all.
TEST_F(TolvaUDPPortMonitorTest, ListenerParsesAndOneWakeTakesEveryDatagram) {
    auto Monitor = Make(4);
    TAwaiter<std::set<std::string>> AddingThreads;
    Monitor->JitterBuffer().SetOnDataAvailable([&](TJitterBuffer&, int64_t) {
        const std::string Name = CurrentThreadName();
        AddingThreads.Change([&](std::set<std::string>& Names) { Names.insert(Name); });
    });
    Monitor->SetEnabled(true); // delivery stays off: the generator never wakes
    constexpr int Count = 2000;
    for (int I = 1; I <= Count; ++I)
        Send(*Monitor, Format("%x|1|Port %d|*|Message %d", I, 1 + I % 4, I));
    ASSERT_TRUE(PollUntil([&] { return Monitor->JitterBuffer().Count() == Count; }))
        << Monitor->JitterBuffer().Count();

    EXPECT_TRUE(Monitor->WaitForEvent(static_cast<int>(Deadline.count())));
    ASSERT_EQ(Monitor->QueuedEventCount(), static_cast<size_t>(Count));
    EXPECT_EQ(AddingThreads.Get(), std::set<std::string>{TTraceFeedListener::ThreadName});

    TPortMonitorEvent Event;
    for (int I = 1; I <= Count; ++I) {
        ASSERT_TRUE(Monitor->PopEvent(Event));
        ASSERT_EQ(Event.Text, Format("Message %d", I));
        ASSERT_EQ(Event.Port->GetPortName(), Format("Port %d", 1 + I % 4));
    }
}

// A port that starts again forgets the fragments it was waiting to join.
TEST_F(TolvaUDPPortMonitorTest, StartedPortForgetsItsPendingFragments) {
    auto Monitor = Make(2);
    Monitor->SetEnabled(true); // delivery stays off: the test drives the generator's wait
    const auto Feed = [&](const std::string& Bytes, int Buffered) {
        Send(*Monitor, Bytes);
        ASSERT_TRUE(PollUntil([&] { return Monitor->JitterBuffer().Count() == Buffered; }));
        Monitor->WaitForEvent(0);
        ASSERT_EQ(Monitor->JitterBuffer().Count(), 0);
    };
    Feed("1|1|Port 1|+|Old ", 1);
    Feed("2|1|Port 2|+|Kept ", 1);
    Monitor->GetPort(0)->SetEnabled(true); // Port 1 starts again
    Feed("3|1|Port 1|*|New", 1);
    Feed("4|1|Port 2|*|text", 1);
    TPortMonitorEvent Event;
    ASSERT_TRUE(Monitor->PopEvent(Event));
    EXPECT_EQ(Event.Text, "New");
    ASSERT_TRUE(Monitor->PopEvent(Event));
    EXPECT_EQ(Event.Text, "Kept text");
    EXPECT_FALSE(Monitor->PopEvent(Event));
}

class TRecordingTrace : public TTolvaDiag {
public:
    using TTolvaDiag::TTolvaDiag;
    void Apply() override { Applied.push_back(Flags()); }
    void Refresh() override { ++Refreshes; }
    std::vector<uint32_t> Applied;
    int Refreshes = 0;
};

class TTestServer : public TTolva {
public:
    bool IsInstalled() override { return true; }
};

// The prompt-name switches 10, 11 and 12 of the server's trace, switched one
// after the other; a server without that trace has nothing to switch.
TEST_F(TolvaUDPPortMonitorTest, TracesSwitchThePromptNameSwitches) {
    TTestServer Server;
    auto Owned = std::make_unique<TRecordingTrace>(TTolvaMonitorBase::PromptTraceName);
    TRecordingTrace* const Trace = Owned.get();
    Server.AddDiag(std::move(Owned));
    auto Monitor = Make(1);
    Monitor->SetServer(&Server);
    EXPECT_EQ(Trace->Refreshes, 1);
    Monitor->EnableTraces();
    EXPECT_EQ(Trace->Applied, (std::vector<uint32_t>{1u << 10, 3u << 10, 7u << 10}));
    Monitor->DisableTraces();
    EXPECT_EQ(Trace->Flags(), 0u);

    TTestServer Bare;
    auto Other = Make(1);
    Other->SetServer(&Bare);
    EXPECT_NO_THROW(Other->EnableTraces());
    Other.reset();
    Monitor.reset();
}

// A datagram the sender check drops counts with the dropped events the
// windows and the status bar show, once each, also across a switch-off and
// on again.
TEST_F(TolvaUDPPortMonitorTest, DroppedSendersCountAsDroppedEvents) {
    struct TCase {
        const char* Name;
        TServerUserSource ServerUser;
    };
    const uid_t Other = ::geteuid() + 4242;
    const std::vector<TCase> Cases = {
        {"the server runs as another account", [Other] { return std::optional<uid_t>(Other); }},
        {"the server's account cannot be told", [] { return std::optional<uid_t>(); }},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        FSeen.Change([](TSeen& S) { S.Events.clear(); });
        auto Monitor = Make(2, 20100, 20199, [&](TUDPPortMonitorSettings& Settings) {
            Settings.ServerUser = Case.ServerUser;
        });
        Watch(*Monitor);
        Monitor->SetEnabled(true);
        for (int I = 1; I <= 3; ++I)
            Send(*Monitor, Format("%d|1|Port 1|*|dropped", I));
        EXPECT_TRUE(PollUntil([&] { return Monitor->DroppedEventCount() == 3; }))
            << Monitor->DroppedEventCount();
        EXPECT_EQ(Monitor->ForeignDatagramCount(), 3u);

        Monitor->SetEnabled(false);
        Monitor->SetEnabled(true);
        Send(*Monitor, "1|1|Port 2|*|dropped too");
        EXPECT_TRUE(PollUntil([&] { return Monitor->ForeignDatagramCount() == 4; }));
        Monitor->SetEnabled(false);
        EXPECT_EQ(Monitor->DroppedEventCount(), 4u);
        EXPECT_TRUE(FSeen.Get().Events.empty());
    }
}

} // namespace
} // namespace tessaline::test
