// The local server object through the real gateway on a private bus: no server
// on the bus reads as "Unknown" and is tried again each poll; once the server
// owns its name, its status codes become the object's states and start and
// stop requests reach it.
#include "server/TolvaLocalBusGateway.h"
#include "PrivateBus.h"
#include "TolvaLocalTestSupport.h"
#include "server/ServerComponentsHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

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

} // namespace
} // namespace tessaline
