// The local server object through the real gateway on a private bus: no server
// on the bus reads as "Unknown" and is tried again each poll; once the server
// owns its name, its status codes become the object's states and start and
// stop requests reach it. And the Arbiter as the local monitors find it: no
// server at all is no Arbiter and no message; a stopped server, or an Arbiter
// object without one of its interfaces, is told with the monitor's messages.
#include "server/bus/TolvaLocalBusGateway.h"
#include "PrivateBus.h"
#include "server/TolvaLocalTestSupport.h"
#include "server/bus/TolvaLocalSources.h"
#include "sim/ServerComponentsHost.h"
#include "support/Awaiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace tessaline {
namespace {

using test::TolvaLocalTest;

const auto* const PrivateBus =
    ::testing::AddGlobalTestEnvironment(new tessaline::test::TPrivateBusEnvironment);

TEST_F(TolvaLocalTest, TheBusGatewayGivesTheServersStateAndTakesItsRequests) {
    const auto Server = MakeServer(TolvaLocalBusGatewayFactory());
    Server->UpdateState();
    EXPECT_EQ(Server->State(), tsUnknown) << "nobody owns the server's bus name yet";

    std::atomic<int> Starts{0}, Stops{0};
    auto Host = std::make_unique<TServerComponentsHost>(
        2, TServerComponentsHooks{[&] { ++Starts; }, [&] { ++Stops; }});
    struct TCase {
        int32_t Status;
        TTolvaState State;
    };
    for (const TCase& Case : {TCase{32, tsRunning}, TCase{65, tsStopping}, TCase{255, tsStopped}}) {
        SCOPED_TRACE(Case.Status);
        Host->SetStatus(Case.Status);
        Server->UpdateState();
        EXPECT_EQ(Server->State(), Case.State);
    }
    EXPECT_TRUE(Server->StartServer()); // asked while stopped
    Host->SetStatus(32);
    Server->UpdateState();
    EXPECT_TRUE(Server->StopServer()); // asked while running
    EXPECT_EQ(Starts.load(), 1);
    EXPECT_EQ(Stops.load(), 1);

    Host.reset(); // the server goes away
    Server->UpdateState();
    EXPECT_EQ(Server->State(), tsUnknown);
}

// The name of a host that just went is free once the bus daemon has seen its
// connection close; until then the next host waits for it.
std::unique_ptr<TServerComponentsHost> HostOnceTheNameIsFree(TArbiterLack Lack) {
    const auto End = std::chrono::steady_clock::now() + test::Deadline;
    for (;;) {
        try {
            return std::make_unique<TServerComponentsHost>(2, TServerComponentsHooks{}, Lack);
        } catch (const EServerComponentError&) {
            if (std::chrono::steady_clock::now() > End)
                throw;
            std::this_thread::yield();
        }
    }
}

TEST(TolvaLocalArbiterSource, AStoppedServerOrAnIncompleteArbiterIsTold) {
    const struct {
        const char* Case;
        TArbiterLack Lack;
        int32_t Status;
        const char* Message; // nullptr: the Arbiter is found
        bool Initialize;     // EPortMonitorInitialize rather than EPortMonitor
    } Cases[] = {
        {"running", TArbiterLack::None, 32, nullptr, false},
        {"stopped", TArbiterLack::None, 64, "Tolva does not seem to be running", true},
        {"stopped for good", TArbiterLack::None, 255, "Tolva does not seem to be running", true},
        {"no call events", TArbiterLack::Arbiter, 32, "Unable to obtain Arbiter from OvGateway",
         false},
        {"no port operations", TArbiterLack::ArbiterAdmin, 32,
         "Unable to obtain ArbiterAdmin from OvGateway", false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Case);
        const auto Host = HostOnceTheNameIsFree(Case.Lack);
        Host->SetStatus(Case.Status);
        const auto Source = BusArbiterSource();
        if (!Case.Message) {
            const auto Arbiter = Source();
            ASSERT_NE(Arbiter, nullptr);
            EXPECT_EQ(Arbiter->PortCount(), 2);
            continue;
        }
        try {
            Source();
            ADD_FAILURE() << "the Arbiter was found";
        } catch (const EPortMonitor& E) {
            EXPECT_EQ(E.Message(), Case.Message);
            EXPECT_EQ(dynamic_cast<const EPortMonitorInitialize*>(&E) != nullptr, Case.Initialize);
        }
    }
}

} // namespace
} // namespace tessaline
