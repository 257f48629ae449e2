// The server's components on a private bus: the client proxies against the
// host, the events with their fields and order, subscription by cookie, and a
// server that stalls or goes away in the middle of a call.
#include "server/bus/ServerComponents.h"
#include "PrivateBus.h"
#include "server/bus/ServerBusConnection.h"
#include "server/bus/ServerBusNames.h"
#include "sim/ServerComponentsHost.h"
#include "support/Awaiter.h"

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <future>
#include <optional>
#include <string>
#include <vector>

using namespace tessaline;
using tessaline::test::TAwaiter;

namespace {

// Registering the environment during static initialization starts the private daemon before this
// file's first test and stops it after the last, so every gateway and host here meets on it and
// never on the user's session bus.
const auto* const PrivateBus =
    ::testing::AddGlobalTestEnvironment(new tessaline::test::TPrivateBusEnvironment);

// Texts with bytes that are not UTF-8 and an embedded NUL must come back as sent.
const std::string Latin1Text = "Caf\xE9 \xFF\x80 Ende";
// The length argument keeps the embedded NUL; built from the literal alone, the string would end
// at it and hold only "a".
const std::string NulText = std::string("a\0b", 3);

struct THostFixture : ::testing::Test {
    std::atomic<int> Starts{0};
    std::atomic<int> Stops{0};
    // Starts and Stops are declared before Host, so they exist when its hooks are bound and are
    // destroyed only after Host is.
    TServerComponentsHost Host{3, {[this] { ++Starts; }, [this] { ++Stops; }}};
};

// Nothing owns the server's bus name here, so Create must throw, and its message must contain that
// name.
TEST(ServerComponentsTest, CreatingTheGatewayWithoutAServerNamesTheBusName) {
    try {
        CoQmOvGateway::Create();
        FAIL() << "created without a server";
    } catch (const EServerComponentError& Error) {
        EXPECT_NE(Error.Message().find(ServerBus::BusName), std::string::npos) << Error.what();
    }
}

TEST_F(THostFixture, GatewayAnswersStatusStartStopAndTheArbiter) {
    auto Gateway = CoQmOvGateway::Create();
    // Each code comes back from Status exactly as set, 0 included; the loop leaves the status at
    // 255.
    for (int32_t Code : {0, 32, 33, 64, 65, 255}) {
        SCOPED_TRACE(Code);
        Host.SetStatus(Code);
        EXPECT_EQ(Gateway->Status(), Code);
    }
    // Start and Stop reach the hooks whatever the status, and a repeated Stop is counted again, so
    // the gateway passes every request on.
    Gateway->Start();
    Gateway->Stop();
    Gateway->Stop();
    EXPECT_EQ(Starts.load(), 1);
    EXPECT_EQ(Stops.load(), 2);
    // A stopped server's objects are not there; a running one's are.
    EXPECT_THROW(Gateway->ObjectByName("Arbiter"), EServerComponentError);
    Host.SetStatus(32);
    EXPECT_EQ(Gateway->ObjectByName("Arbiter"), ServerBus::ArbiterPath);
    // Only the Arbiter is found by name; any other name throws even while the server is running.
    EXPECT_THROW(Gateway->ObjectByName("Scheduler"), EServerComponentError);
    // A second server cannot take the name.
    EXPECT_THROW(TServerComponentsHost(1, {}), EServerComponentError);
}

TEST(ServerComponentsTest, AFailingStartHookAnswersTheClientWithAnError) {
    // A throwing start hook must not take down the host: the client gets an EServerComponentError
    // instead.
    TServerComponentsHost Host(1, {[] { throw Exception("Start refused"); }, {}});
    auto Gateway = CoQmOvGateway::Create();
    EXPECT_THROW(Gateway->Start(), EServerComponentError);
}

TEST_F(THostFixture, PortsAreNumberedFromOneAndAnswerTheirTextsByteExact) {
    auto Arbiter = CoQmOvGateway::Create()->Arbiter();
    ASSERT_EQ(Arbiter->PortCount(), 3);
    const struct {
        int32_t Port;
        std::string Application, Display, State;
    } Cases[] = {
        {1, "Idle", "", "Idle"},
        {2, Latin1Text, "Orvelle,1042,3", "State - Main!Greeting"},
        {3, NulText, "\x01\x7F", std::string(300, '\xA7')},
    };
    // All texts are set before any is read, so a port that answered with another port's text would
    // show up.
    for (const auto& Case : Cases) {
        Host.SetApplicationText(Case.Port, Case.Application);
        Host.SetDisplayText(Case.Port, Case.Display);
        Host.SetStateText(Case.Port, Case.State);
    }
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Port);
        auto Port = Arbiter->Port(Case.Port);
        EXPECT_EQ(Port->Path(), ServerBus::PortPathPrefix + std::to_string(Case.Port));
        EXPECT_EQ(Port->ApplicationText(), Case.Application);
        EXPECT_EQ(Port->DisplayText(), Case.Display);
        EXPECT_EQ(Port->StateText(), Case.State);
    }
    // Port numbers run from 1 to PortCount; 0, one past the count and a negative number all throw.
    for (int32_t Outside : {0, 4, -1}) {
        SCOPED_TRACE(Outside);
        EXPECT_THROW(Arbiter->Port(Outside), EServerComponentError);
    }
}

// One received event, as a line, so order and fields compare at once.
using TEventLog = std::vector<std::string>;

// Puts the fields on one line in a fixed order, with "|" between the three text fields so that an
// empty one still shows: the event emitted below gives "Call 7 2 5551234|", then Latin1Text, then
// "| 3 1".
std::string CallLine(const TCallStartedEvent& E) {
    return "Call " + std::to_string(E.Trunk) + " " + std::to_string(E.PortNumber) + " " + E.Dialed +
           "|" + E.Calling + "|" + E.Forwarded + " " + std::to_string(E.Reason) + " " +
           std::to_string(E.Origin);
}

TEST_F(THostFixture, SubscribedEventsArriveInOrderUntilUnsubscribed) {
    auto Gateway = CoQmOvGateway::Create();
    auto Arbiter = Gateway->Arbiter();
    auto Port2 = Arbiter->Port(2);
    auto Port1 = Arbiter->Port(1);
    TAwaiter<TEventLog> Log;
    auto Record = [&](std::string Line) {
        Log.Change([&](TEventLog& Lines) { Lines.push_back(std::move(Line)); });
    };
    // Each subscription returns a cookie; the test requires each to be non-zero and later cancels
    // by them.
    std::vector<uint32_t> Cookies = {
        Port2->Subscribe(peiState, [&](const std::string& T) { Record("State " + T); }),
        Port2->Subscribe(peiDisplay, [&](const std::string& T) { Record("Disp " + T); }),
        Port2->Subscribe(peiApplication, [&](const std::string& T) { Record("Appl " + T); }),
        Arbiter->SubscribeCalls({[&](const TCallStartedEvent& E) { Record(CallLine(E)); },
                                 [&](int32_t Port) { Record("End " + std::to_string(Port)); }}),
    };
    // A port's events reach only that port's subscribers.
    const uint32_t Sentinel =
        Port1->Subscribe(peiState, [&](const std::string& T) { Record("Port1 " + T); });
    for (uint32_t Cookie : Cookies)
        EXPECT_NE(Cookie, 0u);

    Host.EmitCallStarted({7, 2, "5551234", Latin1Text, "", 3, 1});
    Host.EmitText(2, peiState, "State - Main!Greeting");
    Host.EmitText(2, peiDisplay, "Orvelle,1042,3");
    Host.EmitText(2, peiApplication, NulText);
    // Port 3 has no subscriber, so this text must not appear in the log.
    Host.EmitText(3, peiState, "not subscribed");
    Host.EmitCallEnded(2);
    Host.EmitText(1, peiState, "Idle");
    const TEventLog Expected = {"Call 7 2 5551234|" + Latin1Text + "| 3 1",
                                "State State - Main!Greeting",
                                "Disp Orvelle,1042,3",
                                "Appl " + NulText,
                                "End 2",
                                "Port1 Idle"};
    // The test waits for six lines and then compares the whole log, so an unexpected line among
    // them fails the comparison.
    ASSERT_TRUE(Log.Await([&](const TEventLog& Lines) { return Lines.size() >= Expected.size(); }));
    EXPECT_EQ(Log.Get(), Expected);

    Port2->Unsubscribe(Cookies[0]);
    Port2->Unsubscribe(Cookies[1]);
    Port2->Unsubscribe(Cookies[2]);
    Arbiter->Unsubscribe(Cookies[3]);
    // A cookie that is already cancelled is not accepted again.
    EXPECT_THROW(Arbiter->Unsubscribe(Cookies[3]), EServerComponentError);
    Host.EmitText(2, peiState, "late");
    Host.EmitText(2, peiApplication, "late");
    Host.EmitCallEnded(2);
    // The server's signals arrive in the order sent: once the sentinel's event
    // is in, nothing of the cancelled subscriptions came before it.
    Host.EmitText(1, peiState, "Done");
    ASSERT_TRUE(Log.Await([](const TEventLog& Lines) { return Lines.back() == "Port1 Done"; }));
    // Exactly one more line, "Port1 Done", shows that none of the three late events on cancelled
    // subscriptions was delivered.
    EXPECT_EQ(Log.Get().size(), Expected.size() + 1);
    Port1->Unsubscribe(Sentinel);
}

// The handler needs its own cookie, which exists only once Subscribe returns; a shared future
// captured by value lets the handler block in get until set_value has run, should an event arrive
// that early.
TEST_F(THostFixture, AHandlerMayCancelItsOwnSubscription) {
    auto Port = CoQmOvGateway::Create()->Arbiter()->Port(1);
    TAwaiter<int> Count;
    std::promise<uint32_t> CookieOf;
    auto Cookie = CookieOf.get_future().share();
    CookieOf.set_value(Port->Subscribe(peiApplication, [&, Cookie](const std::string&) {
        Port->Unsubscribe(Cookie.get());
        Count.Change([](int& N) { ++N; });
    }));
    Host.EmitText(1, peiApplication, "x");
    Host.EmitText(1, peiApplication, "y");
    EXPECT_TRUE(Count.Await([](int N) { return N >= 1; }));
    // This Unsubscribe throws because the handler's own call has already cancelled the cookie.
    EXPECT_THROW(Port->Unsubscribe(Cookie.get()), EServerComponentError);
}

// A gateway whose Status never answers: the call is held until the server
// goes away or the client's time-out passes.
struct TSilentServer {
    TAwaiter<bool> Called;
    // Holding the Result keeps the Status call unanswered, so the client keeps waiting.
    std::optional<sdbus::Result<int32_t>> Pending;
    std::unique_ptr<sdbus::IConnection> Connection = ServerBus::OpenConnection();
    std::unique_ptr<sdbus::IObject> Gateway;
    TSilentServer() {
        Connection->requestName(ServerBus::BusName);
        Gateway = sdbus::createObject(*Connection, ServerBus::GatewayPath);
        Gateway->registerMethod(ServerBus::StatusMethod)
            .onInterface(ServerBus::GatewayInterface)
            .implementedAs([this](sdbus::Result<int32_t>&& Result) {
                Pending = std::move(Result);
                Called.Change([](bool& Value) { Value = true; });
            });
        Gateway->finishRegistration();
        Connection->enterEventLoopAsync();
    }
    // The event loop is left first, so no handler runs while the held call and the object are
    // dropped.
    ~TSilentServer() {
        Connection->leaveEventLoop();
        Pending.reset();
        Gateway.reset();
    }
};

TEST(ServerComponentsTest, AServerThatStallsOrGoesAwayMidCallGivesAnError) {
    // In the vanishing case the time-out is a minute, so an error that arrives during the test
    // comes from the server leaving, not from the time-out.
    for (const bool GoesAway : {false, true}) {
        SCOPED_TRACE(GoesAway ? "goes away" : "stalls");
        auto Server = std::make_unique<TSilentServer>();
        // The stalling case relies on the time-out, so it is short there.
        auto Gateway = CoQmOvGateway::Create(GoesAway ? std::chrono::milliseconds(60000)
                                                      : std::chrono::milliseconds(300));
        // Status runs on another thread so that this one can wait until the call has reached the
        // server before, in the vanishing case, dropping the server.
        auto Status = std::async(std::launch::async, [&] { return Gateway->Status(); });
        ASSERT_TRUE(Server->Called.Await([](bool Value) { return Value; }));
        if (GoesAway)
            Server.reset();
        EXPECT_THROW(Status.get(), EServerComponentError);
    }
}

} // namespace
