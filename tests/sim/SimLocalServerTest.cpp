// The simulated local server: the registry values it writes (read back by the
// local server object Tessaline uses), the UDP trace feed to registered
// monitors, the prompt-name switches and leaving monitors.
#include "sim/SimLocalServer.h"
#include "platform/RegistryStore.h"
#include "platform/StringModules.h"
#include "platform/UdpSocket.h"
#include "server/TolvaDiag.h"
#include "server/TolvaLocal.h"
#include "server/TolvaLocalKeys.h"
#include "server/feed/TraceFeedDatagram.h"
#include "server/feed/TraceFeedKeys.h"
#include "sim/SimServerModel.h"
#include "sim/SimTraceFeed.h"
#include "sim/TrafficDisplayStrings.h"
#include "support/Awaiter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace tessaline;
using namespace tessaline::test;

namespace {

// The monitor trace's key under the diagnostic grid, joined with a backslash; the first test
// presets its Flags before the server starts.
const std::string MonitorTraceKey =
    std::string(TolvaLocalKeys::DiagnosticGridKey) + "\\" + SimMonitorTraceName;

// A private store in a folder of its own, named by TOLVA_REGISTRY for the test.
class SimLocalServerTest : public testing::Test {
protected:
    // Each test gets a fresh folder and a TOLVA_REGISTRY that points at a store file inside it, so
    // the server and the TTolvaLocal objects in the test open the same store.
    void SetUp() override {
        std::string Pattern =
            (std::filesystem::temp_directory_path() / "sim-local-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(Pattern.data()), nullptr);
        FFolder = Pattern;
        // The third argument of 1 makes setenv replace any value already set.
        setenv("TOLVA_REGISTRY", (FFolder + "/TolvaRegistry").c_str(), 1);
    }
    void TearDown() override {
        // The variable is unset before the folder goes, so no later code opens a store in a
        // removed folder.
        unsetenv("TOLVA_REGISTRY");
        std::filesystem::remove_all(FFolder);
    }
    // Four ports at Rate events per second; Feed false makes a server that offers no trace feed.
    static TSimLocalSettings Settings(double Rate, bool Feed = true) {
        TSimLocalSettings Result;
        Result.PortCount = 4;
        Result.EventsPerSecond = Rate;
        Result.OfferFeed = Feed;
        return Result;
    }
    std::string FFolder;
};

// A monitor's socket and its registration, as the UDP port monitor makes them.
struct TTestMonitor {
    // Port 0 lets the system choose a free loopback port, and Register writes that port.
    TUdpSocket Socket{0, TUdpScope::Loopback};
    std::string Name;

    void Register(TRegistryStore& Store) {
        Store.WriteValue(TraceFeedKeys::ExternalMonitorsKey, Name,
                         TRegistryValue::FromString(Format("127.0.0.1:%d", Socket.Port())));
        Trigger(Store);
    }
    void Leave(TRegistryStore& Store) {
        Store.DeleteValue(TraceFeedKeys::ExternalMonitorsKey, Name);
        Trigger(Store);
    }
    // Sets the trigger to 1; the third test waits for it to go back to 0 as the sign that the
    // server has read the registrations.
    static void Trigger(TRegistryStore& Store) {
        Store.WriteValue(TraceFeedKeys::ManagerKey, TraceFeedKeys::ReadExternalMonitorTrigger,
                         TRegistryValue::FromInteger(1));
    }
    // The next datagram, parsed; nothing within TimeoutMs.
    std::optional<TTraceDatagram> Next(int TimeoutMs = static_cast<int>(Deadline.count())) {
        // The buffer is the largest datagram size, and only Got->Size bytes of it are parsed.
        std::string Buffer(MaxTraceDatagramSize, '\0');
        const auto Got = Socket.Receive(Buffer.data(), Buffer.size(), TimeoutMs);
        if (!Got)
            return std::nullopt;
        auto Parsed = ParseTraceDatagram(std::string_view(Buffer.data(), Got->Size));
        // A datagram that fails to parse fails the test and yields nothing.
        EXPECT_TRUE(std::holds_alternative<TTraceDatagram>(Parsed));
        if (!std::holds_alternative<TTraceDatagram>(Parsed))
            return std::nullopt;
        return std::get<TTraceDatagram>(std::move(Parsed));
    }
};

// An event with only its kind and text set, all else left at its defaults.
TPortMonitorEvent Message(TPortMessageKind Kind, std::string Text) {
    TPortMonitorEvent Event;
    Event.Kind = Kind;
    Event.Text = std::move(Text);
    return Event;
}

// A conversation datagram whose text starts with the same "Prompt Name - " prefix that the bus
// test counts.
bool IsPromptLine(const TTraceDatagram& Datagram) {
    return Datagram.Kind == TTraceFeedKind::Conversation &&
           Datagram.Text.starts_with("Prompt Name - ");
}

} // namespace

TEST_F(SimLocalServerTest, WritesTheInstallationAndWithdrawsTheFeedAtTheEnd) {
    // Runs once with the feed and once without, on the same store file, which stays between the
    // two passes.
    for (const bool Feed : {true, false}) {
        SCOPED_TRACE(Feed);
        TRegistryStore Store(FFolder + "/TolvaRegistry");
        // A mask a monitor switched earlier stays.
        Store.WriteValue(MonitorTraceKey, TolvaLocalKeys::Flags,
                         TRegistryValue::FromInteger(0x400));
        auto Server = std::make_unique<TSimLocalServer>(Settings(0, Feed));
        const std::string Root = Server->Root();
        {
            // Reads back what the server wrote into the store named by TOLVA_REGISTRY.
            TTolvaLocal Local(nullptr);
            EXPECT_TRUE(Local.IsInstalled());
            EXPECT_EQ(Local.GetVersionText(), "5.0(3.21)");
            EXPECT_EQ(Local.GetLanguage(), "ENU");
            EXPECT_EQ(Local.GetRootPath(), Root);
            // The prompt path is the server's prompt folder with a trailing slash, and it must
            // exist.
            EXPECT_EQ(Local.GetPromptPath(), Server->PromptFolder().Folder() + "/");
            EXPECT_TRUE(std::filesystem::is_directory(Local.GetPromptPath()));
            TStringModules Modules;
            // Looks up tdPlayback in the traffic display module at the localized path for ENU,
            // which shows that the server wrote its string modules.
            EXPECT_EQ(Modules.FindString(Local.GetLocalizedDLLPath(Local.GetLanguage()),
                                         TrafficDisplayModule, tdPlayback),
                      "Playing message %1 of %2");
            TTolvaDiag* Trace = Local.FindDiag(SimMonitorTraceName);
            ASSERT_NE(Trace, nullptr);
            Trace->Load();
            // Flags stays at the preset 0x400 while the default flags are 0.
            EXPECT_EQ(Trace->Flags(), 0x400u);
            EXPECT_EQ(Trace->DefaultFlags(), 0u);
            EXPECT_EQ(Trace->Micro(10).Name(), "Prompt names");
            EXPECT_EQ(Trace->Micro(31).Name(), TolvaLocalKeys::ReservedSwitchName);
        }
        // The external monitor value exists only while the server offers a feed.
        EXPECT_EQ(
            Store.ReadString(TraceFeedKeys::ManagerKey, TraceFeedKeys::ExternalMonitor).has_value(),
            Feed);
        // Destroying the server withdraws the feed entry and removes its root folder, but the
        // version number stays in the store.
        Server.reset();
        EXPECT_FALSE(Store.ReadString(TraceFeedKeys::ManagerKey, TraceFeedKeys::ExternalMonitor));
        EXPECT_TRUE(Store.ReadInteger(TolvaLocalKeys::ProductKey, TolvaLocalKeys::VersionNumber));
        EXPECT_FALSE(std::filesystem::exists(Root));
    }
}

TEST_F(SimLocalServerTest, FeedSplitsLongMessagesAndSendsCallInformation) {
    TSimLocalServer Server(Settings(0));
    TTestMonitor Monitor{.Name = "feed-test"};
    Monitor.Register(Server.Store());
    TSimTraceFeed Feed(Server.Store());
    // 2 * FragmentSize + 7 characters must arrive as two full fragments marked More and a last one
    // of 7 characters.
    const std::string Long(2 * TSimTraceFeed::FragmentSize + 7, 'x');
    TPortMonitorEvent Call;
    Call.Kind = pmkCall;
    Call.Trunk = 9;
    Call.DialedNumber = "5000";
    Call.CallingNumber = "2001";
    Call.Reason = 2;
    Call.Origin = 1;
    TPortMonitorEvent Ended = Call;
    Ended.CallEnded = true;
    // Send takes zero-based port numbers: port 2 shows as "Port 3", port 3 as PortID=4 and port 0
    // as "Port 1".
    Feed.Send(2, Message(pmkApplication, Long));
    Feed.Send(3, Call);
    // The ended copy of the call sends nothing, so four sends give five datagrams: three
    // fragments, one call line and one display line.
    Feed.Send(3, Ended); // no message of its own
    Feed.Send(0, Message(pmkDisplay, "PortStatus,130,2,3"));
    struct TExpected {
        TTraceFeedKind Kind;
        const char* Port;
        TTraceFeedMarker Marker;
        std::string Text;
    };
    const std::string Fragment(TSimTraceFeed::FragmentSize, 'x');
    const TExpected Cases[] = {
        {TTraceFeedKind::Application, "Port 3", TTraceFeedMarker::More, Fragment},
        {TTraceFeedKind::Application, "Port 3", TTraceFeedMarker::More, Fragment},
        {TTraceFeedKind::Application, "Port 3", TTraceFeedMarker::Last, "xxxxxxx"},
        {TTraceFeedKind::CallInformation, TSimTraceFeed::CallInformationPort,
         TTraceFeedMarker::Last,
         "PortID=4|DialedNumber=5000|CallingNumber=2001|Forwarding=|Reason=2|Origin=1|Trunk=9"},
        {TTraceFeedKind::Display, "Port 1", TTraceFeedMarker::Last, "PortStatus,130,2,3"},
    };
    // Sequence numbers must rise by exactly one from each datagram to the next.
    std::optional<int64_t> Previous;
    for (const auto& Expected : Cases) {
        SCOPED_TRACE(Expected.Text);
        const auto Datagram = Monitor.Next();
        ASSERT_TRUE(Datagram);
        EXPECT_EQ(Datagram->Kind, Expected.Kind);
        EXPECT_EQ(Datagram->PortName, Expected.Port);
        EXPECT_EQ(Datagram->Marker, Expected.Marker);
        EXPECT_EQ(Datagram->Text, Expected.Text);
        if (Previous) {
            EXPECT_EQ(Datagram->Sequence, *Previous + 1);
        }
        Previous = Datagram->Sequence;
    }
    // After the five expected datagrams nothing more has arrived.
    EXPECT_FALSE(Monitor.Next(0));
}

TEST_F(SimLocalServerTest, RegisteredMonitorsGetTheTrafficPromptsOnlyWhileSwitchedOn) {
    // 500 events per second gives enough traffic for both monitors.
    TSimLocalServer Server(Settings(500));
    TRegistryStore& Store = Server.Store();
    TTestMonitor First{.Name = "first"};
    TTestMonitor Second{.Name = "second"};
    First.Register(Store);
    Second.Register(Store);
    Server.Start();

    // Switches 10 to 12 off (the fresh mask): a good stretch of traffic, in
    // sequence, with no prompt line.
    std::optional<int64_t> Previous;
    int Calls = 0;
    // 400 datagrams in unbroken sequence with no prompt line, and at least one call information
    // line among them.
    for (int I = 0; I < 400; ++I) {
        const auto Datagram = First.Next();
        ASSERT_TRUE(Datagram);
        EXPECT_FALSE(IsPromptLine(*Datagram)) << Datagram->Text;
        if (Previous) {
            ASSERT_EQ(Datagram->Sequence, *Previous + 1);
        }
        Previous = Datagram->Sequence;
        Calls += Datagram->Kind == TTraceFeedKind::CallInformation;
    }
    EXPECT_GT(Calls, 0);

    // Switched on as the local server object does it: prompt lines follow.
    {
        // Switches 10 to 12 are turned on through TTolvaLocal and written with Apply, as the local
        // server object does it.
        TTolvaLocal Local(nullptr);
        TTolvaDiag* Trace = Local.FindDiag(SimMonitorTraceName);
        ASSERT_NE(Trace, nullptr);
        Trace->Load();
        for (const int Bit : {10, 11, 12})
            Trace->Micro(Bit).SetEnabled(true);
        Trace->Apply();
    }
    bool Prompt = false;
    // Allows up to 20000 datagrams before a prompt line must show, and the sequence must stay
    // unbroken throughout.
    for (int I = 0; I < 20000 && !Prompt; ++I) {
        const auto Datagram = First.Next();
        ASSERT_TRUE(Datagram);
        // Previous is already set, because the first loop ran 400 times.
        ASSERT_EQ(Datagram->Sequence, *Previous + 1);
        Previous = Datagram->Sequence;
        Prompt = IsPromptLine(*Datagram);
    }
    EXPECT_TRUE(Prompt);

    // The first monitor leaves; once the server has read the registrations
    // again (the trigger is back at 0), it gets nothing more while the second
    // goes on.
    First.Leave(Store);
    ASSERT_TRUE(PollUntil([&] {
        return Store.ReadInteger(TraceFeedKeys::ManagerKey,
                                 TraceFeedKeys::ReadExternalMonitorTrigger) == 0u;
    }));
    // Drains what reached the first monitor before the server read the registrations again.
    while (First.Next(0)) {
    }
    // The second monitor still gets 100 datagrams while the first, checked once more after them,
    // gets none.
    for (int I = 0; I < 100; ++I)
        ASSERT_TRUE(Second.Next());
    EXPECT_FALSE(First.Next(0));
}

TEST(SimTraceFeedRegistrations, OnlyLoopbackAddressesWithAPort) {
    const std::vector<std::string> Values = {
        "127.0.0.1:20100",   "127.0.0.1:20100", "localhost:20101",
        "192.168.1.5:20102", "127.0.0.1",       "127.0.0.1:0",
        "127.0.0.1:70000",   "127.0.0.1:20x",   ""};
    const std::vector<TSimFeedMonitor> Expected = {{"127.0.0.1", 20100}, {"localhost", 20101}};
    EXPECT_EQ(ParseFeedRegistrations(Values), Expected);
}
