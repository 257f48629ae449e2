// The tool-server client against a scripted tool server on loopback: connect,
// log in, version, state and product; switching the port monitor on and off;
// notifications becoming port events in order on either delivery; a port's
// settings taken from the server.
#include "ToolClientTestSupport.h"

#include "platform/HeadlessDispatcher.h"
#include "toolclient/RemotePortItem.h"
#include "toolclient/TolvaRemote.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tessaline::test {
namespace {

TEST(ToolServerClient, ConnectLearnsVersionStateAndProduct) {
    TScriptedToolServer Server;
    Server.Script([](TToolServerScript& S) {
        S.State = tsStopped;
        S.Product = tpBrackwater;
    });
    TToolServerClient Client;
    ConnectTo(Client, Server);
    EXPECT_TRUE(Client.LinkAlive());
    EXPECT_EQ(Client.Server().State(), tsStopped);
    EXPECT_EQ(Client.Server().Product(), tpUnknown);
    Client.QueryProduct();
    EXPECT_EQ(Client.Server().Product(), tpBrackwater);
    EXPECT_EQ(Client.Server().GetVersionText(), "7.2(3.4)");
    EXPECT_FALSE(Client.Server().IsInstalled());
    EXPECT_EQ(Server.ReceivedNames(),
              (std::vector<std::string>{"ToolServer.Version", "Tolva.Packets.State",
                                        "Tolva.Packets.Product"}));
    Client.Disconnect();
    EXPECT_FALSE(Client.Active());
    EXPECT_EQ(Client.LinkLostReason(), "");
}

TEST(ToolServerClient, EnablingLearnsThePortsOnceAndDisablingTellsTheServer) {
    TScriptedToolServer Server;
    Server.Script([](TToolServerScript& S) { S.Ports = {"Line 2", "Line 1", "Line 3"}; });
    TToolServerClient Client;
    ConnectTo(Client, Server);
    TRemotePortMonitor& Monitor = Client.PortMonitor();
    for (int Round = 0; Round < 2; ++Round) {
        SCOPED_TRACE(Round);
        Monitor.SetEnabled(true);
        EXPECT_TRUE(Monitor.GetEnabled());
        ASSERT_EQ(Monitor.GetPortCount(), 3);
        EXPECT_EQ(Monitor.GetPort(0)->GetPortName(), "Line 2");
        EXPECT_EQ(Monitor.GetPort(2)->GetPortName(), "Line 3");
        Monitor.SetEnabled(false);
        EXPECT_FALSE(Monitor.GetEnabled());
    }
    Monitor.SetEnabled(false); // already off: the server is not asked
    EXPECT_EQ(Server.ReceivedNames(),
              (std::vector<std::string>{"ToolServer.Version", "Tolva.Packets.State",
                                        "Tolva.PortMonitor.Enable", "Tolva.PortMonitor.Query",
                                        "Tolva.PortMonitor.Disable", "Tolva.PortMonitor.Enable",
                                        "Tolva.PortMonitor.Query", "Tolva.PortMonitor.Disable"}));
}

// A new-call notification with every call field set, or a call's end.
void NotifyCall(TScriptedToolServer& Server, const std::string& Port, bool Done) {
    Server.SendFields("Tolva.PortMonitor.Notify", dptNotification, 0, [&](TDataStreamBase& S) {
        S.WriteSmallInt("EventType", 3);
        S.WriteDateTime("Timestamp", 45000.75);
        S.WriteString("PortID", Port);
        S.WriteString("Message", "");
        S.WriteInteger("Trunk", 12);
        S.WriteString("CallingNumber", "5550100");
        S.WriteString("DialedNumber", "800");
        S.WriteString("ForwardedStation", "4711");
        S.WriteInteger("ReasonID", 2);
        S.WriteInteger("OriginID", 3);
        S.WriteBoolean("CallDone", Done);
    });
}

TEST(ToolServerClient, NotificationsBecomePortEventsInOrder) {
    struct TCase {
        const char* Name;
        TPortEventDelivery Delivery;
        bool Synchronize;
    };
    for (const TCase& Case : {TCase{"listener on the generator thread", pedThread, false},
                              TCase{"listener on the main thread", pedSynchronized, true}}) {
        SCOPED_TRACE(Case.Name);
        TScriptedToolServer Server;
        Server.Script([](TToolServerScript& S) { S.Ports = {"P1", "P2"}; });
        THeadlessDispatcher Dispatcher;
        TToolServerClient Client(&Dispatcher);
        Client.SetSynchronizeIncoming(Case.Synchronize);
        TEventRecord Record;
        Record.Bind(Client.PortMonitor());
        Client.PortMonitor().SetDelivery(Case.Delivery);
        ConnectTo(Client, Server);
        Client.PortMonitor().SetEnabled(true);

        Server.Notify("P1", 0, "Appl text");
        Server.Notify("P2", 1, "Idle");
        Server.Notify("Unknown port", 2, "dropped");
        NotifyCall(Server, "P2", false);
        NotifyCall(Server, "P2", true); // an ended call posts nothing
        Server.Notify("P1", 2, "State - Menu!Main");
        Server.Notify("P1", 7, "shown as a display message");
        const size_t Expected = 5;
        if (Case.Synchronize)
            ASSERT_TRUE(Dispatcher.PumpUntil([&] { return Record.Count() >= Expected; }, 20000));
        else
            ASSERT_TRUE(Record.Events.Await([&](auto& List) { return List.size() >= Expected; }));
        EXPECT_EQ(Record.Events.Get(),
                  (std::vector<std::string>{
                      "P1 Appl Appl text", "P2 Disp Idle", "P2 call 12 800 5550100 4711 2 3",
                      "P1 Conv State - Menu!Main", "P1 Disp shown as a display message"}));
        EXPECT_EQ(Client.PortMonitor().GetIdleCount(), 1);
        Client.Disconnect();
    }
}

// With packets handled on the main thread, the port events still never go
// there: the listen thread posts them into the monitor's queue, so they reach
// a listener on the generator thread while the main thread is never pumped,
// in the order the server sent them. What does need the main thread (a state
// change) waits for it.
TEST(ToolServerClient, PortEventsSkipTheMainThreadAndKeepTheirOrder) {
    TScriptedToolServer Server;
    Server.Script([](TToolServerScript& S) { S.Ports = {"P1", "P2", "P3"}; });
    THeadlessDispatcher Dispatcher;
    TToolServerClient Client(&Dispatcher);
    Client.SetSynchronizeIncoming(true);
    TEventRecord Record;
    Record.Bind(Client.PortMonitor());
    Client.PortMonitor().SetDelivery(pedThread);
    ConnectTo(Client, Server);
    Client.PortMonitor().SetEnabled(true);
    const auto StateBefore = Client.Server().State();

    std::vector<std::string> Expected;
    const auto Send = [&](const std::string& Port, int16_t Kind, const std::string& Text) {
        Server.Notify(Port, Kind, Text);
        Expected.push_back(Port + " " +
                           PortMessageKindShortName(static_cast<TPortMessageKind>(Kind)) + " " +
                           Text);
    };
    // Ports interleaved unevenly, so that a reordering between ports shows too.
    for (int I = 0; I < 600; ++I)
        Send("P" + std::to_string(1 + (I * I) % 3), static_cast<int16_t>(I % 3),
             "event " + std::to_string(I));
    TDataPacketTolvaState Stopped;
    Stopped.State = tsStopped;
    ASSERT_NE(StateBefore, tsStopped);
    Server.SendPacket(Stopped, dptNotification);
    Send("P2", 0, "after the state change");

    ASSERT_TRUE(
        Record.Events.Await([&](const auto& List) { return List.size() >= Expected.size(); }));
    EXPECT_EQ(Record.Events.Get(), Expected);
    // The state change came before the last event, and still waits for the main thread.
    EXPECT_EQ(Client.Server().State(), StateBefore);
    EXPECT_TRUE(Dispatcher.PumpUntil([&] { return Client.Server().State() == tsStopped; }, 20000));
    Client.Disconnect();
}

// An application may connect and ask its first questions on a worker while
// the main thread goes on pumping: what the server sends meanwhile reaches the
// main thread during the worker's wait (the server answers only once the main
// thread has seen it), and the worker's answers are its own.
TEST(ToolServerClient, AWorkerConnectsAndAsksWhileTheMainThreadDelivers) {
    TScriptedToolServer Server;
    Server.Script([](TToolServerScript& S) {
        S.Ports = {"P1"};
        S.Product = tpBrackwater;
    });
    TAwaiter<bool> Seen;
    Server.Answer("Tolva.Packets.Product",
                  [&Seen](TScriptedToolServer& S, const TReceivedPacket& R) {
                      TDataPacketTolvaState Stopped;
                      Stopped.State = tsStopped;
                      S.SendPacket(Stopped, dptNotification);
                      Seen.Await([](bool Done) { return Done; });
                      S.DefaultAnswer(R);
                  });
    THeadlessDispatcher Dispatcher;
    TToolServerClient Client(&Dispatcher);
    Client.SetSynchronizeIncoming(true);
    TEventRecord Events;
    Events.Bind(Client.PortMonitor());
    Client.PortMonitor().SetDelivery(pedSynchronized);
    std::atomic<bool> Done{false};
    std::string Failure;
    std::thread Worker([&] {
        try {
            ConnectTo(Client, Server);
            Client.QueryProduct();
            Client.PortMonitor().SetEnabled(true);
        } catch (const std::exception& E) {
            Failure = E.what();
        }
        Done.store(true);
    });
    EXPECT_TRUE(
        Dispatcher.PumpUntil([&] { return Client.Server().State() == tsStopped || Done; }, 20000));
    EXPECT_FALSE(Done.load()) << "the worker still waits for the product";
    Seen.Change([](bool& S) { S = true; });
    EXPECT_TRUE(Dispatcher.PumpUntil([&] { return Done.load(); }, 20000));
    Worker.join();
    EXPECT_EQ(Failure, "");
    EXPECT_EQ(Client.Server().Product(), tpBrackwater);
    EXPECT_EQ(Client.PortMonitor().GetPortCount(), 1);
    Server.Notify("P1", 0, "after");
    EXPECT_TRUE(Dispatcher.PumpUntil([&] { return Events.Count() == 1; }, 20000));
    EXPECT_EQ(Events.Events.Get(), std::vector<std::string>{"P1 Appl after"});
    Client.Disconnect();
}

TEST(ToolServerClient, APortTakesTheServersKindsAndTexts) {
    TScriptedToolServer Server;
    Server.Script([](TToolServerScript& S) {
        S.Ports = {"P1"};
        S.PortSettings["P1"] = {false, false, true, false, "app", "conv", "disp"};
    });
    TToolServerClient Client;
    ConnectTo(Client, Server);
    Client.PortMonitor().SetEnabled(true);
    auto* Port = dynamic_cast<TRemotePortItem*>(Client.PortMonitor().FindPort("P1"));
    ASSERT_NE(Port, nullptr);
    Port->SetEnabled(true);
    Port->Refresh();
    EXPECT_EQ(Port->GetMessageKinds(), TPortMessageKinds{pmkConversation});
    EXPECT_EQ(Port->LastApplicationText, "app");
    EXPECT_EQ(Port->LastConversationText, "conv");
    EXPECT_EQ(Port->LastDisplayText, "disp");
    EXPECT_FALSE(Port->ApplyingServerState());
    const auto Names = Server.ReceivedNames();
    EXPECT_EQ(std::count(Names.begin(), Names.end(), "Tolva.PortMonitor.Port"), 1);
    TDPPortMonitorPort Asked;
    Server.LastOf("Tolva.PortMonitor.Port", Asked);
    EXPECT_EQ(Asked.PortID, "P1");
    EXPECT_TRUE(Asked.Query);
    EXPECT_FALSE(Asked.Modify || Asked.EventApp || Asked.EventConv);
}

} // namespace
} // namespace tessaline::test
