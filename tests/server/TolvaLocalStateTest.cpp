// The local server's state from its gateway: the status codes, a gateway that
// cannot be created or fails (state "Unknown", tried again next poll), start
// and stop requests, and the check thread polling through the gateway.
#include "platform/Events.h"
#include "server/TolvaLocal.h"

#include "TolvaLocalTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaline {
namespace {

using test::TGatewayScript;
using test::TolvaLocalTest;

TEST(TolvaLocalStatus, EachCodeGivesItsState) {
    struct TCase {
        int32_t Status;
        TTolvaState State;
    };
    const TCase Cases[] = {
        {32, tsRunning},  {17, tsStarting}, {33, tsStarting}, {64, tsStopped},  {255, tsStopped},
        {65, tsStopping}, {0, tsUnknown},   {1, tsUnknown},   {2, tsUnknown},   {16, tsUnknown},
        {18, tsUnknown},  {34, tsUnknown},  {48, tsUnknown},  {49, tsUnknown},  {50, tsUnknown},
        {66, tsUnknown},  {-1, tsUnknown},  {256, tsUnknown}, {288, tsUnknown},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Status);
        EXPECT_EQ(TolvaStateOfStatus(Case.Status), Case.State);
    }
}

TEST_F(TolvaLocalTest, EachPollTakesTheStateOfTheGatewayStatus) {
    TGatewayScript Script;
    const auto Server = MakeServer(test::ScriptedGatewayFactory(Script));
    std::vector<TTolvaState> Changes;
    Server->SetOnStateChange([&Changes](TTolva& Sender) { Changes.push_back(Sender.State()); });
    for (const int32_t Status : {32, 255, 255, 48, 17, 65}) {
        Script.Status = Status;
        Server->UpdateState();
    }
    EXPECT_EQ(Changes,
              (std::vector<TTolvaState>{tsRunning, tsStopped, tsUnknown, tsStarting, tsStopping}));
    EXPECT_EQ(Script.Creations, 1); // created on first use and kept
}

TEST_F(TolvaLocalTest, NoServerOnTheBusIsUnknownAndTriedAgainEachPoll) {
    TGatewayScript Script;
    Script.CreationFails = true;
    Script.Status = 32;
    const auto Server = MakeServer(test::ScriptedGatewayFactory(Script));
    Server->UpdateState();
    Server->UpdateState();
    EXPECT_EQ(Server->State(), tsUnknown);
    EXPECT_EQ(Server->GetGateway(), nullptr);
    EXPECT_EQ(Script.Creations, 3);

    Script.CreationFails = false;
    Server->UpdateState();
    EXPECT_EQ(Server->State(), tsRunning);
    EXPECT_EQ(Script.Creations, 4);
}

TEST_F(TolvaLocalTest, AFailingGatewayIsUnknownAndCreatedAnewNextPoll) {
    TGatewayScript Script;
    Script.Status = 32;
    const auto Server = MakeServer(test::ScriptedGatewayFactory(Script));
    Server->UpdateState();
    ASSERT_EQ(Server->State(), tsRunning);

    Script.CallsFail = true;
    Server->UpdateState();
    EXPECT_EQ(Server->State(), tsUnknown);
    EXPECT_EQ(Script.Creations, 1);

    Script.CallsFail = false;
    Server->UpdateState();
    EXPECT_EQ(Server->State(), tsRunning);
    EXPECT_EQ(Script.Creations, 2);
}

TEST_F(TolvaLocalTest, WithoutAGatewayComponentTheStateStaysUnknown) {
    const TTolvaLocalGatewayFactory Factories[] = {
        {}, // none given
        []() -> std::unique_ptr<TTolvaLocalGateway> { return nullptr; },
    };
    for (const auto& Factory : Factories) {
        const auto Server = MakeServer(Factory);
        Server->SetState(tsRunning);
        Server->UpdateState();
        EXPECT_EQ(Server->State(), tsUnknown);
        EXPECT_FALSE(Server->StartServer());
        EXPECT_FALSE(Server->StopServer());
    }
}

TEST_F(TolvaLocalTest, StartAndStopAskTheGatewayOnlyInTheRightState) {
    struct TCase {
        int32_t Status;
        bool CallsFail;
        bool Started, Stopped; // the answers of StartServer, StopServer
        int Starts, Stops;     // the requests that reached the gateway
    };
    const TCase Cases[] = {
        {64, false, true, false, 1, 0},  // stopped: only a start
        {255, false, true, false, 1, 0}, //
        {32, false, false, true, 0, 1},  // running: only a stop
        {33, false, false, false, 0, 0}, // starting: neither
        {48, false, false, false, 0, 0}, // unknown: neither
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Status);
        TGatewayScript Script;
        Script.Status = Case.Status;
        const auto Server = MakeServer(test::ScriptedGatewayFactory(Script));
        EXPECT_EQ(Server->StartServer(), Case.Started);
        EXPECT_EQ(Server->StopServer(), Case.Stopped);
        EXPECT_EQ(Script.Starts, Case.Starts);
        EXPECT_EQ(Script.Stops, Case.Stops);
    }
}

// A stopped server whose gateway then refuses the start.
class TRefusingGateway : public test::TScriptedGateway {
public:
    using TScriptedGateway::TScriptedGateway;
    void StartServer() override { throw Exception("The server refused to start"); }
};

TEST_F(TolvaLocalTest, ARefusedStartAnswersFalse) {
    TGatewayScript Script;
    Script.Status = 64;
    const auto Server = MakeServer([&Script]() -> std::unique_ptr<TTolvaLocalGateway> {
        return std::make_unique<TRefusingGateway>(Script);
    });
    EXPECT_FALSE(Server->StartServer());
    EXPECT_EQ(Server->State(), tsStopped);
}

TEST_F(TolvaLocalTest, TheCheckThreadPollsTheGateway) {
    TGatewayScript Script;
    Script.Status = 32;
    TEvent Running(TEvent::TReset::Manual);
    // The handler is set before the thread starts, so the script is read only
    // by the thread from then on.
    auto Server = std::make_unique<TTolvaLocal>(std::make_unique<TRegistryStore>(FFileName),
                                                test::ScriptedGatewayFactory(Script));
    Server->SetOnStateChange([&Running](TTolva& Sender) {
        if (Sender.State() == tsRunning)
            Running.SetEvent();
    });
    Server->StartCheck();
    EXPECT_TRUE(Running.WaitFor(10000));
    Server.reset(); // stops the thread before the gateway goes
}

} // namespace
} // namespace tessaline
