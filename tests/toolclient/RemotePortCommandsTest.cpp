// A remote port's change of message kinds with synchronised delivery: asked
// off the main thread (which never waits for the answer), one request per
// port however many changes wait, the answer applied on the main thread, and
// failures (a server that stopped answering, a refusal) reported once per
// burst; a refused monitor switch is a failure, not a success; freeing the
// client under a waiting request neither hangs nor touches what is gone.
#include "platform/HeadlessDispatcher.h"
#include "toolclient/RemotePortItem.h"
#include "toolclient/RemotePortMonitor.h"
#include "toolclient/ToolServerClient.h"

#include "ScriptedToolServer.h"
#include "ToolClientTestSupport.h"
#include "support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tessaline::test {
namespace {

constexpr const char* PortPacket = "Tolva.PortMonitor.Port";

class RemotePortCommandsTest : public testing::Test {
protected:
    // Connected, monitoring on, every port enabled with no kinds.
    void Start(TToolServerClient& Client) {
        Client.SetSynchronizeIncoming(true);
        Client.PortMonitor().OnSourceCommandsFailed = [this](TCustomPortMonitor*, int Count,
                                                             const std::string& Reason) {
            Reports.push_back(std::to_string(Count) + " " + Reason);
        };
        Client.PortMonitor().SetDelivery(pedSynchronized);
        ConnectTo(Client, Server);
        Client.PortMonitor().SetEnabled(true);
        for (int I = 0; I < Client.PortMonitor().GetPortCount(); ++I)
            Client.PortMonitor().GetPort(I)->SetEnabled(true);
    }
    size_t PortRequests() {
        const auto Names = Server.ReceivedNames();
        return size_t(std::count(Names.begin(), Names.end(), PortPacket));
    }
    bool AwaitIdle(TToolServerClient& Client) {
        return Dispatcher.PumpUntil([&] { return !Client.PortMonitor().SourceCommandsBusy(); },
                                    20000);
    }

    THeadlessDispatcher Dispatcher;
    TScriptedToolServer Server;
    std::vector<std::string> Reports;
};

TEST_F(RemotePortCommandsTest, ASilentServerCostsOneTimeOutAndOneReportForAHundredPorts) {
    Server.Script([](TToolServerScript& S) {
        for (int I = 1; I <= 100; ++I)
            S.Ports.push_back("P" + std::to_string(I));
    });
    Server.Answer(PortPacket, Silent);
    TToolServerClient Client(&Dispatcher);
    Start(Client);
    ASSERT_EQ(Client.PortMonitor().GetPortCount(), 100);
    Client.ClientBase().SetDefaultTimeout(300);
    // Every port asks; none of these calls waits for the server.
    for (int I = 0; I < 100; ++I)
        Client.PortMonitor().GetPort(I)->SetMessageKinds({pmkApplication, pmkConversation});
    ASSERT_TRUE(Server.AwaitReceived(PortPacket));
    ASSERT_TRUE(AwaitIdle(Client));
    EXPECT_EQ(Reports, std::vector<std::string>{"100 Timed out waiting for response"});
    EXPECT_EQ(PortRequests(), 1U);
    // The choice is kept, as when a port's source refuses it.
    for (int I = 0; I < 100; ++I)
        EXPECT_EQ(Client.PortMonitor().GetPort(I)->GetMessageKinds(),
                  (TPortMessageKinds{pmkApplication, pmkConversation}));
    EXPECT_TRUE(Client.LinkAlive());
}

TEST_F(RemotePortCommandsTest,
       ChangesAndRefreshesWaitingForAPortAskOnceAndTheAnswerIsAppliedOnTheMainThread) {
    Server.Script([](TToolServerScript& S) {
        S.Ports = {"P1", "P2"};
        S.PortSettings["P1"] = {false, false, true, false, "app 1", "conv 1", "disp 1"};
        S.PortSettings["P2"] = {true, true, false, true, "app 2", "conv 2", "disp 2"};
    });
    TToolServerClient Client(&Dispatcher);
    Start(Client);
    TRemotePortMonitor& Monitor = Client.PortMonitor();
    // The command thread is held while the user changes the kinds thrice.
    TAwaiter<bool> Released;
    Monitor.RunSourceCommand({}, [&] { Released.Await([](bool R) { return R; }); });
    TCustomPortItem& P1 = *Monitor.FindPort("P1");
    TCustomPortItem& P2 = *Monitor.FindPort("P2");
    P1.SetMessageKinds({pmkApplication});
    P2.SetMessageKinds({pmkDisplay});
    P1.SetMessageKinds({pmkApplication, pmkDisplay});
    P1.SetMessageKinds({pmkCall});
    P1.Refresh(); // asks the same way, so it joins the waiting request
    // Nothing reached the ports' texts yet: the answers are still to come.
    EXPECT_EQ(P1.LastConversationText, "");
    Released.Change([](bool& R) { R = true; });
    ASSERT_TRUE(AwaitIdle(Client));
    EXPECT_EQ(PortRequests(), 2U);
    EXPECT_TRUE(Reports.empty());
    struct TCase {
        TCustomPortItem* Port;
        TPortMessageKinds Kinds;
        std::string App, Conv, Display;
    };
    for (const TCase& Case : {// Refresh came last: the server's kinds.
                              TCase{&P1, {pmkConversation}, "app 1", "conv 1", "disp 1"},
                              // The user's choice came last: it stands, the texts are the server's.
                              TCase{&P2, {pmkDisplay}, "app 2", "conv 2", "disp 2"}}) {
        SCOPED_TRACE(Case.Port->GetPortName());
        EXPECT_EQ(Case.Port->GetMessageKinds(), Case.Kinds);
        EXPECT_EQ(Case.Port->LastApplicationText, Case.App);
        EXPECT_EQ(Case.Port->LastConversationText, Case.Conv);
        EXPECT_EQ(Case.Port->LastDisplayText, Case.Display);
    }
    // Applying the server's kinds asked nothing more.
    EXPECT_EQ(PortRequests(), 2U);
    Client.Disconnect();
}

TEST_F(RemotePortCommandsTest, ARefusedPortRequestIsReportedWithTheServersText) {
    Server.Script([](TToolServerScript& S) { S.Ports = {"P1"}; });
    Server.Answer(PortPacket, AnswerGenericError);
    TToolServerClient Client(&Dispatcher);
    Start(Client);
    Client.PortMonitor().GetPort(0)->SetMessageKinds({pmkConversation});
    ASSERT_TRUE(AwaitIdle(Client));
    EXPECT_EQ(Reports,
              std::vector<std::string>{"1 The server refused Tolva.PortMonitor.Port: refused"});
    EXPECT_EQ(Client.PortMonitor().GetPort(0)->GetMessageKinds(),
              TPortMessageKinds{pmkConversation});
}

TEST_F(RemotePortCommandsTest, ARefusedMonitorSwitchIsAFailureWithTheServersTextNotASuccess) {
    Server.Script([](TToolServerScript& S) { S.Ports = {"P1"}; });
    Server.Answer("Tolva.PortMonitor.Enable", AnswerGenericError);
    TToolServerClient Client(&Dispatcher);
    Client.SetSynchronizeIncoming(true);
    Client.PortMonitor().SetDelivery(pedSynchronized);
    ConnectTo(Client, Server);
    EXPECT_EQ(MessageOf([&] { Client.PortMonitor().SetEnabled(true); }),
              "The server refused Tolva.PortMonitor.Enable: refused");
    EXPECT_FALSE(Client.PortMonitor().GetEnabled());
    EXPECT_EQ(Client.PortMonitor().GetPortCount(), 0);
    const auto Names = Server.ReceivedNames();
    EXPECT_EQ(std::count(Names.begin(), Names.end(), "Tolva.PortMonitor.Query"), 0);
}

TEST_F(RemotePortCommandsTest, FreeingTheClientUnderAWaitingRequestEndsItsCommands) {
    Server.Script([](TToolServerScript& S) { S.Ports = {"P1", "P2", "P3"}; });
    Server.Answer(PortPacket, Silent);
    auto Client = std::make_unique<TToolServerClient>(&Dispatcher);
    Start(*Client);
    // Long enough that only the link's end can end the wait.
    Client->ClientBase().SetDefaultTimeout(600000);
    for (int I = 0; I < 3; ++I)
        Client->PortMonitor().GetPort(I)->SetMessageKinds({pmkDisplay});
    ASSERT_TRUE(Server.AwaitReceived(PortPacket));
    Client.reset();
    Dispatcher.ProcessPending();
    EXPECT_EQ(PortRequests(), 1U);
    EXPECT_TRUE(Reports.empty());
}

} // namespace
} // namespace tessaline::test
