// The simulated tool server in this process on 127.0.0.1, through the client
// half of the link: login, every request's answer, the port notifications
// against the traffic model, a blast, stop and restart, the prompt table, and
// a client that stops reading.
#include "SimTestClient.h"

#include "platform/TcpClientSocket.h"
#include "prompts/PromptScannerBase.h"
#include "sim/SimToolAnswers.h"
#include "sim/SimToolServer.h"
#include "support/ExceptionMessage.h"
#include "toolclient/CommunicationEndPointErrors.h"
#include "toolclient/PromptScannerPackets.h"
#include "wire/DataPacketGenericError.h"
#include "wire/DataPacketPromptScanner.h"
#include "wire/DataPacketTolvaDiag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace tessaline::test {
namespace {

// The credentials every server in this file is started with and every client logs in with; the
// login test changes one of them at a time to get a refusal.
const std::string User = "operator";
const std::string Password = "secret";

// A request the server does not know.
class TUnknownRequest : public TDataPacketBase {
public:
    // The client sends this name on the wire, and the server has no handler registered for it, so
    // its answer is a GenericError that quotes this name.
    static constexpr std::string_view ClassPacketName() { return "Tolva.Packets.Reboot"; }
    std::string_view PacketName() const override { return ClassPacketName(); }
};

// SetUp starts a server with the default settings for each test. A test that needs other settings
// resets it and calls StartServer again before it connects.
class SimToolServerTest : public testing::Test {
protected:
    // Seed is fixed at 7, so the server's traffic can be replayed: the notification test builds a
    // traffic model from Server->TrafficSettings() and compares the two.
    void StartServer(double Rate = 5, int32_t Ports = 4, bool Blast = false) {
        TSimServerSettings Settings;
        Settings.UserName = User;
        Settings.Password = Password;
        Settings.PortCount = Ports;
        Settings.EventsPerSecond = Rate;
        Settings.Seed = 7;
        Settings.Blast = Blast;
        Server = std::make_unique<TSimToolServer>(Settings);
        // The server is started here, before Connect reads its Port().
        Server->Start();
    }
    // Each call opens a separate connection and logs in to the current server's port.
    std::unique_ptr<TSimTestClient> Connect() {
        return std::make_unique<TSimTestClient>(Server->Port(), User, Password);
    }
    void SetUp() override { StartServer(); }
    // Clients are locals of the test bodies, so they are already destroyed when the server is
    // destroyed here.
    void TearDown() override { Server.reset(); }

    std::unique_ptr<TSimToolServer> Server;
};

TEST_F(SimToolServerTest, LogsInWithTheRightPasswordOnly) {
    // The right pair logs in; a wrong password and an unknown user each make the client's
    // constructor throw ECommunicationEndPointInvalidUserInfo.
    EXPECT_NO_THROW(TSimTestClient(Server->Port(), User, Password));
    EXPECT_THROW(TSimTestClient(Server->Port(), User, "wrong"),
                 ECommunicationEndPointInvalidUserInfo);
    EXPECT_THROW(TSimTestClient(Server->Port(), "someone", Password),
                 ECommunicationEndPointInvalidUserInfo);
}

TEST_F(SimToolServerTest, AnswersVersionProductAndState) {
    auto Client = Connect();
    TDPToolServerQuery Version;
    Client->Ask(Version);
    // Ask fills the packet in place from the server's answer.
    EXPECT_EQ(Version.ToolServerVersion, ToolServerVersionNumber);
    EXPECT_EQ(Version.Error, 0);

    TDataPacketTolvaQuery Product;
    Client->Ask(Product);
    EXPECT_EQ(Product.Product, tpTolva);
    // The four version parts are compared as one vector, so a failure shows all of them together.
    EXPECT_EQ((std::vector<int32_t>{Product.Major, Product.Minor, Product.Release, Product.Build}),
              (std::vector<int32_t>{5, 0, 3, 21}));

    TDataPacketTolvaState State;
    Client->Ask(State);
    EXPECT_EQ(State.State, tsRunning);
}

TEST_F(SimToolServerTest, AnUnknownRequestGetsAGenericErrorWithItsID) {
    auto Client = Connect();
    TUnknownRequest Request;
    TDataPacketGenericError Error;
    // With a second packet, the answer is read into Error, and the returned header tells which
    // packet came back.
    const TDataPacketHeader Header = Client->Ask(Request, Error);
    EXPECT_EQ(Header.Name, "GenericError");
    EXPECT_NE(Error.Error, 0);
    EXPECT_EQ(Error.ErrorMsg,
              "Packet [Tolva.Packets.Reboot] is not registered with this packet handler");
    // The link goes on.
    TDataPacketTolvaState State;
    // The same connection still answers a known request after the error.
    EXPECT_EQ(Client->Ask(State).Name, "Tolva.Packets.State");
}

TEST_F(SimToolServerTest, DiagnosticsAreListedAndASetIsKept) {
    auto Client = Connect();
    auto Traces = [&] {
        TDataPacketTolvaDiagQuery Query;
        Client->Ask(Query);
        Query.Results->Reset();
        return ReadDiagResults(*Query.Results);
    };
    // The trace is found by its exact name. If it is missing, the expectation fails and an empty
    // record is returned, so the later checks fail instead of reading through end().
    auto Monitor = [&] {
        const auto List = Traces();
        const auto Found = std::find_if(List.begin(), List.end(), [](const auto& T) {
            return T.TraceName == "VuvazuZadezo to Monitor";
        });
        EXPECT_NE(Found, List.end());
        return Found == List.end() ? TDiagTraceRecord{} : *Found;
    };
    const TDiagTraceRecord Before = Monitor();
    EXPECT_EQ(Before.Current, 0x1C00); // the prompt switches 10 to 12
    // This is an ASSERT, so Micro[10] is only read when there are 13 entries.
    ASSERT_EQ(Before.Micro.size(), 13u);
    EXPECT_EQ(Before.Micro[10], "Prompt names");

    struct TCase {
        const char* Trace;
        bool Known;
    };
    // Names are matched case-sensitively: the lower-case copy and the unknown name are refused.
    // Each request still gets a Diagnostics.Set answer, and Error is 0 only for the exact name.
    for (const TCase& Case : {TCase{"VuvazuZadezo to Monitor", true},
                              TCase{"vuvazuzadezo to monitor", false}, TCase{"Nothing", false}}) {
        SCOPED_TRACE(Case.Trace);
        TDataPacketTolvaDiagSet Set;
        Set.TraceName = Case.Trace;
        Set.Enabled = 5;
        Set.Default = 1;
        EXPECT_EQ(Client->Ask(Set).Name, "Tolva.Packets.Diagnostics.Set");
        EXPECT_EQ(Set.Error == 0, Case.Known);
    }
    // Only the first, accepted Set changed the trace. The two refused ones after it leave Current
    // at 5 and Default at 1.
    const TDiagTraceRecord After = Monitor();
    EXPECT_EQ(After.Current, 5);
    EXPECT_EQ(After.Default, 1);
}

TEST_F(SimToolServerTest, ListsItsPortsAndKeepsAPortsSettings) {
    auto Client = Connect();
    TDPPortMonitorQuery Query;
    Client->Ask(Query);
    // With the default PortCount of 4, the ports are named "Port 1" to "Port 4".
    EXPECT_EQ(Query.Ports, (std::vector<std::string>{"Port 1", "Port 2", "Port 3", "Port 4"}));

    TDPPortMonitorPort Ask;
    Ask.PortID = "Port 2";
    Ask.Query = true;
    Client->Ask(Ask);
    EXPECT_EQ(Ask.Error, 0);
    // A port nobody has modified reports all four event kinds.
    EXPECT_TRUE(Ask.EventApp && Ask.EventCall && Ask.EventConv && Ask.EventDisplay);

    // Only EventConv is set, and the other flags are left false. The later query shows that a
    // Modify replaces all four flags instead of adding to them.
    TDPPortMonitorPort Modify;
    Modify.PortID = "Port 2";
    Modify.Modify = true;
    Modify.EventConv = true;
    Client->Ask(Modify);
    TDPPortMonitorPort Again;
    Again.PortID = "Port 2";
    Again.Query = true;
    Client->Ask(Again);
    EXPECT_TRUE(Again.EventConv);
    EXPECT_FALSE(Again.EventApp || Again.EventCall || Again.EventDisplay);

    TDPPortMonitorPort Unknown;
    Unknown.PortID = "Port 9";
    Unknown.Query = true;
    // An unknown port is answered with a Port packet that carries an Error, not with a
    // GenericError.
    EXPECT_EQ(Client->Ask(Unknown).Name, "Tolva.PortMonitor.Port");
    EXPECT_NE(Unknown.Error, 0);
}

// The notifications a monitoring client receives are a run of the traffic
// model's events for the same settings, in order, with nothing left out.
TEST_F(SimToolServerTest, NotificationsFollowTheTrafficModel) {
    Server.reset();
    // At 400 events a second on 3 ports, the 60 notifications arrive quickly.
    StartServer(400, 3);
    auto Client = Connect();
    TDPPortMonitorEnable Enable;
    Client->Ask(Enable);
    constexpr size_t Wanted = 60;
    // More notifications may arrive before Disable is answered, so Got holds at least Wanted
    // entries, and at least one.
    ASSERT_TRUE(Client->Await([&](const TSimReceived& R) { return R.Notifies.size() >= Wanted; }));
    TDPPortMonitorDisable Disable;
    Client->Ask(Disable);
    const std::vector<TSimNotified> Got = Client->Received().Get().Notifies;

    // The model gets the server's own settings and seed, so it produces the same run of events.
    TTrafficModel Model(Server->TrafficSettings());
    // The tool server shows display references as the module's texts.
    TDisplayTextDecoder Decoder(TrafficDisplayLookup());
    std::vector<TSimNotified> Expected;
    // The model advances one simulated second at a time until its last event reaches the time of
    // the last received notification. The million-entry cap bounds the loop if that time is never
    // reached.
    for (int64_t Seconds = 1; Expected.size() < 1000000; ++Seconds) {
        for (TTrafficEvent& Event : Model.NextEvents(std::chrono::seconds(Seconds))) {
            if (Event.Event.Kind == pmkDisplay)
                Event.Event.Text = Decoder.DecodeDisplayText(Event.Event.Text);
            Expected.push_back({TrafficPortName(Event.PortIndex), std::move(Event.Event)});
        }
        if (!Expected.empty() && Expected.back().Event.Time >= Got.back().Event.Time)
            break;
    }
    // The server's traffic runs before Enable, so the client joins partway through the run. The
    // received run is found by its first notification and then compared entry by entry.
    const auto First = std::find(Expected.begin(), Expected.end(), Got.front());
    ASSERT_NE(First, Expected.end());
    // The expected run after First must be at least as long as what was received, or the loop
    // below would read past end().
    ASSERT_GE(static_cast<size_t>(Expected.end() - First), Got.size());
    for (size_t I = 0; I < Got.size(); ++I) {
        SCOPED_TRACE(I);
        EXPECT_TRUE(Got[I] == *(First + static_cast<std::ptrdiff_t>(I)))
            << Got[I].PortID << " " << Got[I].Event.Text;
    }
    // Display notifications must arrive as texts: at least one is non-empty and does not start
    // with "PortStatus,". This matches the decoding applied to Expected.
    EXPECT_TRUE(std::any_of(Got.begin(), Got.end(), [](const TSimNotified& N) {
        return N.Event.Kind == pmkDisplay && !N.Event.Text.empty() &&
               N.Event.Text.rfind("PortStatus,", 0) == std::string::npos;
    })) << "display references arrive as texts";
    // A port's answer carries the same text as its last display notification.
    const auto LastDisplay = std::find_if(
        Got.rbegin(), Got.rend(), [](const TSimNotified& N) { return N.Event.Kind == pmkDisplay; });
    ASSERT_NE(LastDisplay, Got.rend());
    TDPPortMonitorPort Ask;
    Ask.PortID = LastDisplay->PortID;
    Ask.Query = true;
    Client->Ask(Ask);
    // rfind with position 0 only matches at the start, so npos means MsgDisplay does not begin
    // with "PortStatus,".
    EXPECT_EQ(Ask.MsgDisplay.rfind("PortStatus,", 0), std::string::npos) << Ask.MsgDisplay;
    // The port list of the traffic is the server's.
    EXPECT_EQ(Got.front().PortID.rfind("Port ", 0), 0u);
}

// As the local server, the tool server names the prompts it plays only while
// the monitor trace's prompt switches are on, as Diagnostics.Set leaves them.
TEST_F(SimToolServerTest, PromptNamesFollowTheTraceSwitchesSetByAClient) {
    Server.reset();
    // A high rate, so 300 notifications arrive quickly.
    StartServer(400, 3);
    auto Client = Connect();
    const auto SetMask = [&](int32_t Mask) {
        TDataPacketTolvaDiagSet Set;
        Set.TraceName = "VuvazuZadezo to Monitor";
        Set.Enabled = Mask;
        Client->Ask(Set);
        ASSERT_EQ(Set.Error, 0);
    };
    const auto IsPrompt = [](const TSimNotified& N) {
        return N.Event.Kind == pmkConversation && N.Event.Text.rfind("Prompt Name - ", 0) == 0;
    };
    // The mask is set before Enable, so every notification collected in Off was produced with
    // switch 10 off.
    SetMask(0x1800); // switch 10 off
    TDPPortMonitorEnable Enable;
    Client->Ask(Enable);
    ASSERT_TRUE(Client->Await([](const TSimReceived& R) { return R.Notifies.size() >= 300; }));
    const auto Off = Client->Received().Get().Notifies;
    // Conversation events are present among the 300, but none of them names a prompt.
    EXPECT_EQ(std::count_if(Off.begin(), Off.end(), IsPrompt), 0);
    EXPECT_TRUE(std::any_of(Off.begin(), Off.end(),
                            [](const TSimNotified& N) { return N.Event.Kind == pmkConversation; }));

    // With monitoring still on, the mask goes back to 0x1C00. The predicate looks at everything
    // received, and the earlier notifications held no prompt names, so a match must come after the
    // change.
    SetMask(0x1C00);
    EXPECT_TRUE(Client->Await([&](const TSimReceived& R) {
        return std::any_of(R.Notifies.begin(), R.Notifies.end(), IsPrompt);
    }));
}

// A blast sends at once what the nominal rate would spread over minutes, in
// the traffic's order, its times running ahead of the clock.
TEST_F(SimToolServerTest, ABlastDoesNotWaitForTheClock) {
    Server.reset();
    constexpr double Rate = 5;
    // Blast mode at a nominal 5 events a second on 3 ports.
    StartServer(Rate, 3, true);
    auto Client = Connect();
    const auto Started = std::chrono::steady_clock::now();
    TDPPortMonitorEnable Enable;
    Client->Ask(Enable);
    // 2000 events / 5 per second = 400 simulated seconds.
    constexpr size_t Wanted = 2000; // 400 s of traffic at the nominal rate
    ASSERT_TRUE(Client->Await([&](const TSimReceived& R) { return R.Notifies.size() >= Wanted; }));
    const double WallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
    TDPPortMonitorDisable Disable;
    Client->Ask(Disable);
    const std::vector<TSimNotified> Got = Client->Received().Get().Notifies;
    // Times rise strictly, so the blast keeps the traffic's order.
    for (size_t I = 1; I < Got.size(); ++I)
        ASSERT_LT(Got[I - 1].Event.Time, Got[I].Event.Time) << I;
    // The times count days, so multiplying by 86400 gives seconds.
    const double SpanSeconds = (Got.back().Event.Time - Got.front().Event.Time) * 86400;
    // The notifications cover more simulated time than the wall-clock time it took to receive
    // them.
    EXPECT_GT(SpanSeconds, WallSeconds);
    // At least half the nominal span: 1999 / 5 / 2 ≈ 200 seconds. This leaves room for the random
    // gaps to run short.
    EXPECT_GE(SpanSeconds, static_cast<double>(Wanted - 1) / Rate / 2);
}

// Stop and restart: the states in order, and no traffic between "Stopped"
// and "Starting" (one queue carries both, so the order is the server's).
TEST_F(SimToolServerTest, StopAndRestartChangeTheStateAndPauseTheTraffic) {
    Server.reset();
    StartServer(400, 3);
    auto Client = Connect();
    TDPPortMonitorEnable Enable;
    Client->Ask(Enable);
    // Traffic is confirmed to be flowing before Stop.
    ASSERT_TRUE(Client->Await([](const TSimReceived& R) { return R.Notifies.size() >= 5; }));
    Server->Stop();
    // Stopping and Stopped arrive as state notifications before the query below asks for the
    // state.
    ASSERT_TRUE(Client->Await([](const TSimReceived& R) { return R.States.size() >= 2; }));
    TDataPacketTolvaState Stopped;
    Client->Ask(Stopped);
    EXPECT_EQ(Stopped.State, tsStopped);
    EXPECT_EQ(Server->State(), tsStopped);

    Server->Restart();
    // Four states plus a last received packet that is a notification: traffic has resumed after
    // the Running state.
    ASSERT_TRUE(Client->Await([](const TSimReceived& R) {
        return R.States.size() >= 4 && R.Notifies.size() >= 1 &&
               R.Names.back() == "Tolva.PortMonitor.Notify";
    }));
    const TSimReceived Seen = Client->Received().Get();
    EXPECT_EQ(Seen.States, (std::vector<int32_t>{tsStopping, tsStopped, tsStarting, tsRunning}));
    // Returns the position of occurrence Skip + 1 of Name in Names. Each search after the first
    // starts just past the previous match.
    const auto At = [&](const char* Name, size_t Skip) {
        auto It = Seen.Names.begin();
        for (size_t I = 0; I <= Skip; ++I)
            It = std::find(I ? It + 1 : It, Seen.Names.end(), Name);
        return It;
    };
    // These are the second and fourth state packets, which the States check above orders as
    // Stopped and Running.
    const auto StoppedAt = At("Tolva.Packets.State", 1);
    const auto RunningAt = At("Tolva.Packets.State", 3);
    ASSERT_LT(StoppedAt, RunningAt);
    // No notification lies between Stopped and Running.
    EXPECT_EQ(std::count(StoppedAt, RunningAt, "Tolva.PortMonitor.Notify"), 0);
    TDataPacketTolvaState Running;
    Client->Ask(Running);
    EXPECT_EQ(Running.State, tsRunning);
}

TEST_F(SimToolServerTest, ThePromptTableIsTheGeneratedFolders) {
    auto Client = Connect();
    TDPPromptScannerUpdate Update;
    Update.SendUpdate = true;
    TDPPromptScannerGetData GetData;
    // Both the Update answer and the GetData answer carry the same stream: INICount, that many INI
    // files, then AudioCount.
    for (TDPPromptScannerPacketBase* Packet :
         std::initializer_list<TDPPromptScannerPacketBase*>{&Update, &GetData}) {
        SCOPED_TRACE(Packet->PacketName());
        Client->Ask(*Packet);
        TPromptScannerBase Table;
        auto& Stream = *Packet->UpdateStream;
        // The stream is reset before its fields are read.
        Stream.Reset();
        const int32_t INICount = Stream.ReadInteger("INICount");
        EXPECT_EQ(INICount, 3);
        for (int32_t I = 0; I < INICount; ++I) {
            auto INI = std::make_unique<TPromptINIFile>();
            ReadINIFile(Stream, *INI);
            Table.AddINIFileObject(std::move(INI));
        }
        EXPECT_EQ(Stream.ReadInteger("AudioCount"), 0);
        // The lookup is rebuilt only after every INI file has been added, so FindPrompt sees all
        // of them.
        Table.RebuildLookup();
        const auto& Paths = Server->PromptFolder().PromptPaths();
        ASSERT_FALSE(Paths.empty());
        // Every path in the server's generated prompt folder must appear in the table with text,
        // must exist, and must have a size above 44.
        for (const std::string& Path : Paths) {
            SCOPED_TRACE(Path);
            const TPromptFile* Prompt = Table.FindPrompt(Path);
            ASSERT_NE(Prompt, nullptr);
            EXPECT_FALSE(Prompt->Text.empty());
            EXPECT_TRUE(Prompt->Exists);
            EXPECT_GT(Prompt->Size, 44);
        }
    }
}

// A client that logs in, asks for monitoring and never reads: the server
// drops what does not fit its queue and counts it, and still serves others.
TEST_F(SimToolServerTest, AClientThatStopsReadingIsDroppedNotGrown) {
    Server.reset();
    // 50000 events a second on 2 ports fill any queue quickly.
    StartServer(50000, 2);
    // A bare socket and endpoint are used instead of TSimTestClient, so nothing reads the
    // notifications that follow.
    TTcpClientSocket Socket;
    Socket.Connect("127.0.0.1", Server->Port(), 10000);
    TCommunicationEndPointBase EndPoint;
    EndPoint.SetContext(&Socket);
    EndPoint.SetUserName(User);
    EndPoint.SetPassword(Password);
    EndPoint.Login(false);
    TDataPacketData Request;
    TDPPortMonitorEnable Enable;
    // Enable is serialized and sent without waiting, so its answer and all the traffic are left
    // unread.
    Enable.Serialize(false, Request);
    EndPoint.SendPacket(Request.Stream());
    // The drop count lives inside the server and nothing signals it, so PollUntil checks it
    // repeatedly.
    EXPECT_TRUE(PollUntil([&] { return Server->DroppedNotifications() > 0; }));

    // A second client is still answered while the first one is stuck.
    auto Other = Connect();
    TDataPacketTolvaState State;
    Other->Ask(State);
    EXPECT_EQ(State.State, tsRunning);
    Socket.Disconnect();
}

} // namespace
} // namespace tessaline::test
