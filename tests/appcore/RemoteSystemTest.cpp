// Remote systems against the simulated tool server in this process: connect,
// events into a trace window, the stored "OpenSystems" value, rejected user
// information and unreachable servers at start-up, the clean-up of a failed
// add, and the server's stop and restart seen by the system check.
#include "ShellTestSupport.h"

#include "sim/SimToolServer.h"
#include "toolclient/ToolServerClient.h"

namespace tessaline::test {
namespace {

const std::string User = "operator";
const std::string Password = "secret";

class RemoteSystemTest : public ShellTest {
protected:
    RemoteSystemTest() {
        TSimServerSettings SimSettings;
        SimSettings.UserName = User;
        SimSettings.Password = Password;
        SimSettings.PortCount = 4;
        SimSettings.EventsPerSecond = 50;
        SimSettings.Seed = 3;
        Server = std::make_unique<TSimToolServer>(SimSettings);
        Server->Start();
    }
    ~RemoteSystemTest() override {
        if (Shell)
            Shell->Views = {};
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

TEST_F(RemoteSystemTest, StartUpReportsEachSystemItCannotConnectAndGoesOn) {
    Factory->LocalFails = true;
    const std::string OpenSystems =
        Entry("Refused", Server->Port(), "wrong") + Entry("Gone", 1, Password) +
        Entry("Good", Server->Port(), Password) + Entry("GOOD", Server->Port(), Password);
    Shell->Startup(OpenSystems, "");
    EXPECT_EQ(Host.Warnings,
              (std::vector<std::string>{"Invalid user name or password provided for [Refused]",
                                        "Unable to connect to remote system [Refused]",
                                        "Unable to connect to remote system [Gone]",
                                        "A system with this name already exists."}));
    ASSERT_EQ(Shell->Systems().size(), 1u);
    EXPECT_EQ(Shell->Systems()[0]->Name, "Good");
    // The failed ones are gone from the next exit's value.
    EXPECT_EQ(Shell->OpenSystemsText(), Entry("Good", Server->Port(), Password));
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
    Shell->Views.AddPort = [&](TPort&) { Calls.push_back("port"); };
    Shell->Views.AddSystemRow = [&](TPortSystem&) { throw Exception("the view failed"); };
    Shell->Views.RemoveSystemPorts = [&](TPortSystem& S) { Calls.push_back("ports " + S.Name); };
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
    EXPECT_FALSE(Remote.Monitor->GetEnabled());
    EXPECT_EQ(Window.Lines.back(), "Stopped");

    Server->Restart();
    ASSERT_TRUE(PumpUntil([&] { return Remote.Server->State() == tsRunning; }));
    Shell->CheckSystems();
    EXPECT_TRUE(Remote.Monitor->GetEnabled());
    EXPECT_EQ(Window.Lines.back(), "Restarted");
    const size_t Before = Window.Lines.size();
    EXPECT_TRUE(PumpUntil([&] { return Window.Lines.size() > Before; }));
}

} // namespace
} // namespace tessaline::test
