// The tool-server client against tool servers that misbehave: every failure
// ends in a clear message of the right kind (connect, credentials, link lost),
// the link closed where that is due, nothing else disturbed, nothing hanging.
#include "ToolClientTestSupport.h"

#include "platform/HeadlessDispatcher.h"
#include "support/ExceptionMessage.h"
#include "toolclient/RemotePortItem.h"
#include "toolclient/RemotePromptScanner.h"
#include "toolclient/TolvaRemote.h"
#include "toolclient/ToolClientPackets.h"

#include <gtest/gtest.h>

namespace tessaline::test {
namespace {

// Short, so that a stalled answer ends the test quickly; never asserted on.
constexpr int StallMs = 300;

struct TFailure {
    TToolServerErrorKind Kind = tekOther;
    std::string Message = "no exception";
};

TFailure FailureOf(const std::function<void()>& Call) {
    try {
        Call();
    } catch (const std::exception& E) {
        return {ToolServerErrorKind(E), E.what()};
    }
    return {};
}

TEST(ToolServerHostile, ConnectFailuresAreToldApart) {
    struct TCase {
        const char* Name;
        std::string ServerPassword;
        std::function<void(TScriptedToolServer&)> Script;
        TToolServerErrorKind Kind;
        std::string Message; // empty: any message
    };
    const TCase Cases[] = {
        {"credentials refused", "other", nullptr, tekCredentials, "Invalid user name or password"},
        {"version 0", "pw",
         [](TScriptedToolServer& S) { S.Script([](TToolServerScript& T) { T.Version = 0; }); },
         tekConnect,
         "Tool Server is the wrong version.  Expected version 1 or greater, but found 0 instead."},
        {"version answered by GenericError", "pw",
         [](TScriptedToolServer& S) { S.Answer("ToolServer.Version", AnswerGenericError); },
         tekConnect, "The server refused ToolServer.Version: refused"},
        {"version answered by another packet", "pw",
         [](TScriptedToolServer& S) {
             S.Answer("ToolServer.Version",
                      [](TScriptedToolServer& Server, const TReceivedPacket& R) {
                          TDataPacketTolvaState Other;
                          Server.Respond(Other, R);
                      });
         },
         tekConnect, "Failed to get proper response. Got [Tolva.Packets.State] instead"},
        {"version answered as a notification", "pw",
         [](TScriptedToolServer& S) {
             S.Answer("ToolServer.Version",
                      [](TScriptedToolServer& Server, const TReceivedPacket& R) {
                          Server.SendFields(R.Header.Name, dptNotification, R.Header.ID);
                      });
         },
         tekConnect, ""},
        {"version never answered", "pw",
         [](TScriptedToolServer& S) { S.Answer("ToolServer.Version", Silent); }, tekConnect,
         "Timed out waiting for response"},
        {"state never answered", "pw",
         [](TScriptedToolServer& S) { S.Answer("Tolva.Packets.State", Silent); }, tekConnect,
         "Timed out waiting for response"},
        {"link closed instead of an answer", "pw",
         [](TScriptedToolServer& S) { S.Answer("ToolServer.Version", CloseInstead); }, tekConnect,
         ""},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TScriptedToolServer Server(Case.ServerPassword);
        if (Case.Script)
            Case.Script(Server);
        TToolServerClient Client;
        Client.ClientBase().SetDefaultTimeout(StallMs);
        const TFailure Failure = FailureOf([&] { ConnectTo(Client, Server); });
        EXPECT_EQ(Failure.Kind, Case.Kind) << Failure.Message;
        if (!Case.Message.empty()) {
            EXPECT_EQ(Failure.Message, Case.Message);
        }
        EXPECT_FALSE(Client.Active());
        EXPECT_FALSE(Client.LinkAlive());
    }
}

TEST(ToolServerHostile, NoServerOrNoHandshakeIsAConnectFailure) {
    uint16_t ClosedPort = 0;
    {
        TTcpListenSocket Gone("127.0.0.1", 0);
        ClosedPort = Gone.Port();
    }
    TToolServerClient Nobody;
    EXPECT_EQ(FailureOf([&] { Nobody.Connect("127.0.0.1", ClosedPort, "operator", "pw"); }).Kind,
              tekConnect);

    // A listener that answers the handshake with noise, then closes.
    TTcpListenSocket Listener("127.0.0.1", 0);
    std::thread Noise([&] {
        auto Socket = Listener.Accept(LongMs);
        if (!Socket)
            return;
        const std::string Junk(64, '\x7f');
        try {
            Socket->Write(Junk.data(), Junk.size(), LongMs);
        } catch (const std::exception&) {
        }
        Socket->Disconnect();
    });
    TToolServerClient Client;
    const TFailure Failure =
        FailureOf([&] { Client.Connect("127.0.0.1", Listener.Port(), "operator", "pw"); });
    Noise.join();
    EXPECT_EQ(Failure.Kind, tekConnect) << Failure.Message;
}

// A server that floods requests and never reads: the answers fill the socket
// and then the link's send queue (the link is dropped at its bound), or stay
// stuck in the socket (the link is dropped at the write's stall limit);
// either way the reason is "the server stopped reading". The main thread
// keeps pumping meanwhile (it never writes), and another system's link goes
// on delivering through the same threads.
TEST(ToolServerHostile, AServerThatStopsReadingLosesItsLinkAndHoldsNothingElse) {
    // Requests whose answers (192 KiB each) fill the socket but not the queue.
    constexpr int32_t Stuck = 120;
    for (const int32_t Count : {-1, Stuck}) {
        SCOPED_TRACE(Count < 0 ? "flood beyond the send queue" : "answers stuck in the socket");
        TScriptedToolServer Stalled;
        Stalled.Script([](TToolServerScript& S) { S.Ports = {"P1"}; });
        Stalled.Answer("Tolva.Packets.Product",
                       [Count](TScriptedToolServer& Server, const TReceivedPacket&) {
                           FloodWithoutReading(Server, Count);
                       });
        TScriptedToolServer Healthy;
        Healthy.Script([](TToolServerScript& S) { S.Ports = {"P1"}; });
        THeadlessDispatcher Dispatcher;
        TToolServerClient Client(&Dispatcher);
        Client.SetSynchronizeIncoming(true);
        ConnectTo(Client, Stalled);
        Client.ClientBase().EndPoint().SetWriteStallLimit(StallMs);
        TToolServerClient Other(&Dispatcher);
        Other.SetSynchronizeIncoming(true);
        TEventRecord Events;
        Events.Bind(Other.PortMonitor());
        Other.PortMonitor().SetDelivery(pedSynchronized);
        ConnectTo(Other, Healthy);
        Other.PortMonitor().SetEnabled(true);
        Other.PortMonitor().GetPort(0)->SetEnabled(true);

        TCDPTolvaQuery Query;
        Client.Send(Query);
        ASSERT_TRUE(Dispatcher.PumpUntil([&] { return !Client.LinkAlive(); }, 60000));
        EXPECT_EQ(Client.LinkLostReason(), "the server stopped reading");
        EXPECT_EQ(FailureOf([&] { Client.QueryProduct(); }).Kind, tekLinkLost);
        Healthy.Notify("P1", pmkApplication, "still here");
        EXPECT_TRUE(Dispatcher.PumpUntil([&] { return Events.Count() == 1; }, 20000));
        EXPECT_TRUE(Other.LinkAlive());
        Client.Disconnect();
        Other.Disconnect();
    }
}

// A "GenericError" where a real answer is due is a refusal carrying the
// server's text, whichever way the request is made (handled through the
// registry, checked, on the way on); nothing is taken from it and the link
// stays up. An unasked "GenericError" notification leaves the link up too.
TEST(ToolServerHostile, GenericErrorAnswersAreRefusalsWithTheServersText) {
    struct TCase {
        const char* Request;
        std::function<void(TToolServerClient&)> Ask;
    };
    const TCase Cases[] = {
        {"Tolva.Packets.Product", [](TToolServerClient& C) { C.QueryProduct(); }},
        {"Tolva.Packets.Diagnostics.Query",
         [](TToolServerClient& C) { C.Server().RefreshDiags(); }},
        {"Tolva.PortMonitor.Enable",
         [](TToolServerClient& C) { C.PortMonitor().SetEnabled(true); }},
        {"Tolva.PortMonitor.Query", [](TToolServerClient& C) { C.PortMonitor().SetEnabled(true); }},
        {"Tolva.PromptScanner.Update", [](TToolServerClient& C) { C.PromptScanner().Scan(); }},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Request);
        TScriptedToolServer Server;
        Server.Script([](TToolServerScript& S) { S.Ports = {"P1"}; });
        Server.Answer(Case.Request, AnswerGenericError);
        TToolServerClient Client;
        ConnectTo(Client, Server);
        const TFailure Failure = FailureOf([&] { Case.Ask(Client); });
        EXPECT_EQ(Failure.Kind, tekRefused);
        EXPECT_EQ(Failure.Message, std::string("The server refused ") + Case.Request + ": refused");
        EXPECT_EQ(Client.Server().Product(), tpUnknown);
        EXPECT_EQ(Client.Server().DiagCount(), 0);
        EXPECT_EQ(Client.PortMonitor().GetPortCount(), 0);
        EXPECT_FALSE(Client.PromptScanner().Scanned);
        TDataPacketGenericError Unasked;
        Server.SendPacket(Unasked, dptNotification);
        Server.Answer(Case.Request, nullptr);
        // Answered after the notification, so it was handled before.
        EXPECT_EQ(MessageOf([&] { Client.QueryProduct(); }), "no exception");
        EXPECT_EQ(Client.Server().Product(), tpTolva);
        EXPECT_TRUE(Client.LinkAlive());
        EXPECT_EQ(Client.LinkLostReason(), "");
    }
}

// A server request carries none of the fields of the server's answers: it is
// answered with the same name and ID and "Type" 0, and the server's state
// stays what the server last reported.
TEST(ToolServerHostile, AServerRequestIsAnsweredAndNotApplied) {
    TScriptedToolServer Server;
    Server.Script([](TToolServerScript& S) { S.Ports = {"P1"}; });
    TToolServerClient Client;
    ConnectTo(Client, Server);
    Client.PortMonitor().SetEnabled(true);
    ASSERT_EQ(Client.Server().State(), tsRunning);
    Server.SendFields("Tolva.Packets.State", dptRequest, 4242);
    Server.SendFields("Tolva.PortMonitor.Port", dptRequest, 4243, [](TDataStreamBase& S) {
        S.WriteString("PortID", "P1");
        for (const char* Flag :
             {"Query", "Modify", "EventApp", "EventCall", "EventConv", "EventDisplay"})
            S.WriteBoolean(Flag, true);
        for (const char* Text : {"MsgApp", "MsgConv", "MsgDisplay"})
            S.WriteString(Text, "from a request");
    });
    ASSERT_TRUE(Server.AwaitReceived("Tolva.PortMonitor.Port"));
    std::vector<TReceivedPacket> Replies;
    for (const TReceivedPacket& P : Server.Received())
        if (P.Header.ID == 4242 || P.Header.ID == 4243)
            Replies.push_back(P);
    ASSERT_EQ(Replies.size(), 2u);
    EXPECT_EQ(Replies[0].Header.Name, "Tolva.Packets.State");
    EXPECT_EQ(Replies[0].Header.PacketType, dptRequest);
    EXPECT_EQ(Replies[1].Header.Name, "Tolva.PortMonitor.Port");
    EXPECT_EQ(Client.Server().State(), tsRunning);
    EXPECT_EQ(Client.PortMonitor().GetPort(0)->GetMessageKinds(), TPortMessageKinds{});
    EXPECT_TRUE(Client.LinkAlive());
}

TEST(ToolServerHostile, TooManySwitchNamesAreRejectedAndNothingIsCreated) {
    TScriptedToolServer Server;
    Server.Script([](TToolServerScript& S) {
        S.Traces = {{"Calls", 1, 1, {"In"}},
                    {"Lines", 1, 1, std::vector<std::string>(TTolvaDiag::MicroCount + 1, "x")}};
    });
    TToolServerClient Client;
    ConnectTo(Client, Server);
    EXPECT_EQ(MessageOf([&] { Client.Server().RefreshDiags(); }),
              "The trace [Lines] names 33 switches; a trace has 32");
    EXPECT_EQ(Client.Server().DiagCount(), 0);
    Server.Script([](TToolServerScript& S) {
        S.Traces = {{"Calls", 1, 1, std::vector<std::string>(TTolvaDiag::MicroCount, "x")}};
    });
    Client.Server().RefreshDiags();
    EXPECT_EQ(Client.Server().DiagCount(), 1);
}

// Answers that are not the awaited response (another ID, another kind, none)
// end the wait at its time-out; the link stays up and later requests work.
TEST(ToolServerHostile, AnswersThatAreNotTheResponseTimeOut) {
    const std::pair<const char*, TScriptedAnswer> Cases[] = {
        {"another ID",
         [](TScriptedToolServer& Server, const TReceivedPacket& R) {
             TDPPortMonitorPort Other;
             Server.SendPacket(Other, dptResponse, R.Header.ID + 1000);
         }},
        {"a notification",
         [](TScriptedToolServer& Server, const TReceivedPacket& R) {
             TDPPortMonitorPort Other;
             Server.SendPacket(Other, dptNotification, R.Header.ID);
         }},
        {"nothing", Silent},
    };
    for (const auto& [Name, Answer] : Cases) {
        SCOPED_TRACE(Name);
        TScriptedToolServer Server;
        Server.Script([](TToolServerScript& S) { S.Ports = {"P1"}; });
        Server.Answer("Tolva.PortMonitor.Port", Answer);
        TToolServerClient Client;
        ConnectTo(Client, Server);
        Client.PortMonitor().SetEnabled(true);
        Client.ClientBase().SetDefaultTimeout(StallMs);
        EXPECT_EQ(MessageOf([&] { Client.PortMonitor().GetPort(0)->Refresh(); }),
                  "Timed out waiting for response");
        EXPECT_TRUE(Client.LinkAlive());
        Client.ClientBase().SetDefaultTimeout(60000);
        EXPECT_EQ(MessageOf([&] { Client.QueryProduct(); }), "no exception");
    }
}

// The link ends under the client: an unknown notification (the client drops
// the link, naming it) or the server closing it. What was learnt stays, the
// next request is a lost link, and disconnecting is quiet.
TEST(ToolServerHostile, ALostLinkIsReportedAsSuch) {
    struct TCase {
        const char* Name;
        std::function<void(TScriptedToolServer&)> Break;
        std::string Reason;
        bool Synchronize = false; // handled on the main thread
    };
    const TCase Cases[] = {
        {"unknown notification",
         [](TScriptedToolServer& S) { S.SendFields("Tolva.Bogus", dptNotification, 0); },
         "Packet [Tolva.Bogus] is not registered with this packet handler"},
        {"unknown notification on the main thread",
         [](TScriptedToolServer& S) { S.SendFields("Tolva.Bogus", dptNotification, 0); },
         "Packet [Tolva.Bogus] is not registered with this packet handler", true},
        {"unknown request",
         [](TScriptedToolServer& S) { S.SendFields("Tolva.Bogus", dptRequest, 7); },
         "Packet [Tolva.Bogus] is not registered with this packet handler"},
        {"server closes", [](TScriptedToolServer& S) { S.Close(); }, "the server closed the link"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TScriptedToolServer Server;
        Server.Script([](TToolServerScript& S) { S.Ports = {"P1", "P2"}; });
        THeadlessDispatcher Dispatcher;
        TToolServerClient Client(&Dispatcher);
        Client.SetSynchronizeIncoming(Case.Synchronize);
        ConnectTo(Client, Server);
        Client.PortMonitor().SetEnabled(true);
        Case.Break(Server);
        ASSERT_TRUE(Dispatcher.PumpUntil([&] { return !Client.LinkAlive(); }, 20000));
        EXPECT_EQ(Client.LinkLostReason(), Case.Reason);
        EXPECT_EQ(Client.Server().State(), tsRunning);
        EXPECT_EQ(Client.PortMonitor().GetPortCount(), 2);
        EXPECT_EQ(FailureOf([&] { Client.QueryProduct(); }).Kind, tekLinkLost);
        Client.Disconnect();
        EXPECT_FALSE(Client.PortMonitor().GetEnabled());
        EXPECT_FALSE(Client.Active());
    }
}

} // namespace
} // namespace tessaline::test
