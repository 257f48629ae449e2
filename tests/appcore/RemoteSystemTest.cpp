// Remote systems against the simulated tool server in this process: connect,
// events into a trace window, the stored "OpenSystems" value, rejected user
// information and unreachable servers at start-up, the clean-up of a failed
// add, the server's stop and restart seen by the system check, a lost link
// made again on the same port, and servers that never answer given up at
// once.
#include "ShellTestSupport.h"
#include "StalledHosts.h"

#include "settings/PortPositionsText.h"
#include "sim/SimToolServer.h"
#include "toolclient/ToolServerClient.h"

#include <algorithm>

namespace tessaline::test {
namespace {

const std::string User = "operator";
const std::string Password = "secret";

class RemoteSystemTest : public ShellTest {
protected:
    RemoteSystemTest() { StartServer(0); }
    // A simulated tool server on Port (0: a free one).
    void StartServer(uint16_t Port) {
        TSimServerSettings SimSettings;
        SimSettings.UserName = User;
        SimSettings.Password = Password;
        SimSettings.PortCount = 4;
        SimSettings.EventsPerSecond = 50;
        SimSettings.Seed = 3;
        SimSettings.ListenPort = Port;
        Server = std::make_unique<TSimToolServer>(SimSettings);
        Server->Start();
    }
    static size_t CountOf(const std::vector<std::string>& Lines, const std::string& Line) {
        return static_cast<size_t>(std::count(Lines.begin(), Lines.end(), Line));
    }
    // Pumps, running the periodic check, until Done holds.
    bool CheckUntil(const std::function<bool()>& Done) {
        return PumpUntil([&] {
            Shell->CheckSystems();
            return Done();
        });
    }
    ~RemoteSystemTest() override {
        if (Shell)
            Views.Clear();
        Shell.reset();
        Server.reset();
    }
    TPortSystem& Connect(const std::string& Name) {
        return Shell->ConnectRemoteSystem(Name, "127.0.0.1", Server->Port(), User, Password);
    }
    std::string Entry(const std::string& Name, int Port, const std::string& Pass) {
        return Name + ";127.0.0.1;" + std::to_string(Port) + ";" + User + ";" + Pass + "|";
    }

    std::unique_ptr<TSimToolServer> Server;
};

TEST_F(RemoteSystemTest, ARemoteSystemDeliversEventsAndOnlyRemoteSystemsAreRemembered) {
    Factory->LocalName = "Remote Lookalike";
    Shell->Startup("", "");
    ASSERT_NE(Shell->LocalSystem(), nullptr);
    TPortSystem& Remote = Connect("Remote A");
    EXPECT_EQ(Remote.Server->Product(), tpTolva);
    EXPECT_EQ(Shell->PortRecordCount(), 2u + 4u);
    EXPECT_EQ(Shell->OpenSystemsText(), Entry("Remote A", Server->Port(), Password));

    TPort* Port = Shell->FindPort(Remote.Monitor->GetPort(0));
    ASSERT_NE(Port, nullptr);
    Shell->OpenPortWindow(*Port, false);
    TFakeWindow* Window = Host.WindowOf(Port);
    ASSERT_NE(Window, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return Window->Lines.size() >= 3; }));
}

TEST_F(RemoteSystemTest, StartUpListsEverySavedSystemAtOnceAndKeepsThoseThatFail) {
    Factory->LocalFails = true;
    const std::string OpenSystems =
        Entry("Refused", Server->Port(), "wrong") + Entry("Gone", 1, Password) +
        Entry("Good", Server->Port(), Password) + Entry("GOOD", Server->Port(), Password);
    Shell->Startup(OpenSystems, "");
    // Listed before any link is up, each one connecting on its own.
    ASSERT_EQ(Shell->Systems().size(), 3u);
    for (TPortSystem* System : Shell->Systems()) {
        SCOPED_TRACE(System->Name);
        EXPECT_EQ(LinkStatusText(*System), "Connecting…");
    }
    EXPECT_EQ(Host.Warnings, std::vector<std::string>{"A system with this name already exists."});

    TPortSystem& Refused = *Shell->FindSystem("Refused");
    TPortSystem& Gone = *Shell->FindSystem("Gone");
    TPortSystem& Good = *Shell->FindSystem("Good");
    ASSERT_TRUE(PumpUntil([&] {
        return Good.LinkState == TLinkState::Up && Refused.LinkState == TLinkState::Lost &&
               Gone.LinkState == TLinkState::Lost;
    }));
    EXPECT_EQ(Shell->PortRecordCount(), 4u);
    EXPECT_EQ(LinkStatusText(Refused),
              "Disconnected: Invalid user name or password provided for [Refused]");
    EXPECT_EQ(LinkStatusText(Gone).rfind("Disconnected: ", 0), 0u) << LinkStatusText(Gone);
    // No box for any of them; every saved system is saved again, up or not.
    EXPECT_EQ(Host.Warnings.size(), 1u);
    EXPECT_EQ(Shell->OpenSystemsText(), Entry("Refused", Server->Port(), "wrong") +
                                            Entry("Gone", 1, Password) +
                                            Entry("Good", Server->Port(), Password));
}

TEST_F(RemoteSystemTest, AddSystemsWaitTellsHowFarTheLinkHasCome) {
    Settings.AutoLoad->SetInteger(1);
    TPortSystem& Remote = Connect("Remote A");
    EXPECT_TRUE(Remote.PromptScanner->Scanned) << "the prompt table came with the link";
    // Each step shows for as long as it takes: quick ones may pass unseen,
    // but the order holds and the first is always seen.
    const std::vector<std::string> Steps = {"Connecting to Remote A...",
                                            "Reading the ports of Remote A...",
                                            "Updating prompt text for Remote A..."};
    ASSERT_FALSE(Host.WaitMessages.empty());
    EXPECT_EQ(Host.WaitMessages.front(), Steps.front());
    auto Next = Steps.begin();
    for (const std::string& Seen : Host.WaitMessages) {
        Next = std::find(Next, Steps.end(), Seen);
        ASSERT_NE(Next, Steps.end()) << Seen << " out of order or unknown";
    }
}

TEST_F(RemoteSystemTest, RejectedUserInformationIsReportedOnceAndEndsSilently) {
    EXPECT_THROW(Shell->ConnectRemoteSystem("Remote A", "127.0.0.1", Server->Port(), User, "x"),
                 ESilentAbort);
    EXPECT_EQ(Host.Warnings,
              std::vector<std::string>{"Invalid user name or password provided for [Remote A]"});
    EXPECT_TRUE(Shell->Systems().empty());
    // The add command refuses a name already open, letter case ignored.
    Connect("Remote A");
    EXPECT_EQ(Shell->AddRemoteSystem("remote a", "127.0.0.1", Server->Port(), User, Password),
              nullptr);
    EXPECT_EQ(Host.Warnings.back(), "A system with this name already exists.");
}

TEST_F(RemoteSystemTest, AFailedAddLeavesNoRecordOrRowOfTheFreedSystem) {
    std::vector<std::string> Calls;
    Views.OnAddPort = [&](TPort&) { Calls.push_back("port"); };
    Views.OnSystemAdded = [&](TPortSystem&) { throw Exception("the view failed"); };
    Views.OnSystemForgotten = [&](TPortSystem& S) { Calls.push_back("ports " + S.Name); };
    EXPECT_THROW(Connect("Remote A"), Exception);
    EXPECT_EQ(Calls, (std::vector<std::string>{"port", "port", "port", "port", "ports Remote A"}));
    EXPECT_TRUE(Shell->Systems().empty());
    EXPECT_EQ(Shell->PortRecordCount(), 0u);
    // Whatever the freed client still had on its way reaches nothing.
    Dispatcher.ProcessPending(50);
}

TEST_F(RemoteSystemTest, TheCheckFollowsTheServerStoppingAndRunningAgain) {
    TPortSystem& Remote = Connect("Remote A");
    TPort* Port = Shell->FindPort(Remote.Monitor->GetPort(1));
    ASSERT_NE(Port, nullptr);
    Shell->OpenPortWindow(*Port, false);
    TFakeWindow& Window = *Host.WindowOf(Port);
    Shell->CheckSystems();
    EXPECT_EQ(Remote.LastServerState, tsRunning);

    Server->Stop();
    ASSERT_TRUE(PumpUntil([&] { return Remote.Server->State() == tsStopped; }));
    Shell->CheckSystems();
    EXPECT_EQ(Window.Lines.back(), "Stopped");
    // The server is told in the background.
    ASSERT_TRUE(CheckUntil([&] { return !TPortMonitorShell::LinkTryRunning(Remote); }));
    EXPECT_FALSE(Remote.Monitor->GetEnabled());

    Server->Restart();
    ASSERT_TRUE(PumpUntil([&] { return Remote.Server->State() == tsRunning; }));
    // The monitor starts again in the background; the line comes when it has.
    Shell->CheckSystems();
    ASSERT_TRUE(PumpUntil([&] { return CountOf(Window.Lines, "Restarted") == 1; }));
    EXPECT_TRUE(Remote.Monitor->GetEnabled());
    const size_t Before = Window.Lines.size();
    EXPECT_TRUE(PumpUntil([&] { return Window.Lines.size() > Before; }));
    EXPECT_EQ(CountOf(Window.Lines, "Stopped"), 1u);
}

TEST_F(RemoteSystemTest, ALostLinkIsMarkedOnceToldWithoutABoxAndMadeAgainWhenTheServerReturns) {
    TPortSystem& Remote = Connect("Remote A");
    TPort* Port = Shell->FindPort(Remote.Monitor->GetPort(2));
    ASSERT_NE(Port, nullptr);
    TFakeWindow& Window = Open(*Port);
    ASSERT_TRUE(PumpUntil([&] { return !Window.Lines.empty(); }));
    const uint16_t ServerPort = Server->Port();

    Server.reset();
    ASSERT_TRUE(CheckUntil([&] { return Remote.LinkState == TLinkState::Lost; }));
    EXPECT_EQ(LinkStatusText(Remote).rfind("Disconnected: ", 0), 0u) << LinkStatusText(Remote);
    EXPECT_EQ(Host.LinkChanges.back(), "Remote A: " + LinkStatusText(Remote));
    EXPECT_EQ(Window.Lines.back(), "Stopped");
    // Failed tries while the server is away mark nothing again.
    const size_t AtLoss = Host.LinkChanges.size();
    ASSERT_TRUE(CheckUntil([&] { return Host.LinkChanges.size() > AtLoss; }));
    EXPECT_EQ(Remote.LinkState, TLinkState::Lost);
    EXPECT_EQ(CountOf(Window.Lines, "Stopped"), 1u);

    StartServer(ServerPort);
    // At once, not after the wait the failed tries have grown to.
    Shell->ReconnectSystem(Remote);
    ASSERT_TRUE(PumpUntil([&] { return Remote.LinkState == TLinkState::Up; }));
    EXPECT_EQ(Host.LinkChanges.back(), "Remote A: ");
    EXPECT_EQ(CountOf(Window.Lines, "Stopped"), 1u);
    EXPECT_EQ(CountOf(Window.Lines, "Restarted"), 1u);
    // The same port record and window, and the traffic flows into it again.
    EXPECT_EQ(Shell->FindPort(Remote.Monitor->GetPort(2)), Port);
    EXPECT_EQ(Shell->PortRecordCount(), 4u);
    const size_t Before = Window.Lines.size();
    EXPECT_TRUE(PumpUntil([&] { return Window.Lines.size() > Before + 2; }));
    EXPECT_TRUE(Host.Warnings.empty());
}

TEST_F(RemoteSystemTest, ASavedSystemComesUpWithItsWindowsOnceItsServerIsThere) {
    // A port that nobody listens on until the server starts there.
    uint16_t Reserved = 0;
    {
        TTcpListenSocket Probe("127.0.0.1", 0);
        Reserved = Probe.Port();
    }
    Factory->LocalFails = true;
    Shell->Startup(
        Entry("Later", Reserved, Password),
        PortWindowPositionText(PortWindowPrefix("Port 2", "Later"), {0, 10, 20, 300, 200}));
    TPortSystem& Later = *Shell->FindSystem("Later");
    ASSERT_TRUE(PumpUntil([&] { return Later.LinkState == TLinkState::Lost; }));
    EXPECT_TRUE(Host.Windows.empty());

    Server.reset();
    StartServer(Reserved);
    ASSERT_TRUE(CheckUntil([&] { return Later.LinkState == TLinkState::Up; }));
    TPort* Port = Shell->FindPort(Later.Monitor->GetPort(1));
    ASSERT_NE(Port, nullptr);
    ASSERT_NE(Host.WindowOf(Port), nullptr);
    EXPECT_EQ(Host.Placements[Port].Width, 300);
    EXPECT_EQ(Shell->OpenSystemsText(), Entry("Later", Reserved, Password));
}

// What waits on a server that never answers is given up at once: removing
// the system, shutting down, or cancelling Add System neither waits for the
// connect or handshake time nor leaves anything behind.
TEST_F(RemoteSystemTest, AServerThatNeverAnswersIsGivenUpAtOnce) {
    TSilentHost Silent;
    TFullQueueHost FullQueue;
    ASSERT_TRUE(FullQueue.Full);
    enum class TEnd { Remove, Shutdown, CancelAdd };
    struct TCase {
        const char* Name;
        uint16_t Port;
        TEnd End;
    };
    const TCase Cases[] = {
        {"stalled handshake, removed", Silent.Port(), TEnd::Remove},
        {"stalled connect, removed", FullQueue.Port(), TEnd::Remove},
        {"stalled handshake, shut down", Silent.Port(), TEnd::Shutdown},
        {"stalled connect, shut down", FullQueue.Port(), TEnd::Shutdown},
        {"stalled handshake, add cancelled", Silent.Port(), TEnd::CancelAdd},
        {"stalled connect, add cancelled", FullQueue.Port(), TEnd::CancelAdd},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TRecordingHost CaseHost;
        TPortMonitorShell CaseShell(Settings, CaseHost,
                                    std::make_unique<TScriptedFactory>(Dispatcher));
        CaseHost.Shell = &CaseShell;
        if (Case.End == TEnd::CancelAdd) {
            // The user cancels after the try has been pumped a while.
            CaseHost.Wait = [&](const std::function<bool()>& Finished) {
                Dispatcher.PumpUntil(Finished, 100);
                return false;
            };
            EXPECT_THROW(
                CaseShell.AddRemoteSystem("Stalled", "127.0.0.1", Case.Port, User, Password),
                ESilentAbort);
            EXPECT_EQ(CaseHost.WaitMessages, std::vector<std::string>{"Connecting to Stalled..."});
        } else {
            TPortSystem& Stalled =
                CaseShell.OpenRemoteSystem("Stalled", "127.0.0.1", Case.Port, User, Password);
            Dispatcher.ProcessPending(50);
            EXPECT_TRUE(TPortMonitorShell::LinkTryRunning(Stalled));
            EXPECT_EQ(LinkStatusText(Stalled), "Connecting…");
            if (Case.End == TEnd::Remove)
                CaseShell.RemoveSystem(Stalled);
            else
                CaseShell.Shutdown();
        }
        EXPECT_TRUE(CaseShell.Systems().empty());
        EXPECT_TRUE(CaseHost.Warnings.empty());
        Dispatcher.ProcessPending(20);
    }
}

} // namespace
} // namespace tessaline::test
