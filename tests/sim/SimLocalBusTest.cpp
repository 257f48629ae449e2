// The simulated local server's components on a private bus: the gateway's
// status follows the traffic's state, start and stop through the gateway
// change it, and the ports' events and texts follow the traffic.
#include "server/bus/PrivateBus.h"
#include "server/bus/ServerComponents.h"
#include "sim/SimLocalServer.h"
#include "support/Awaiter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace tessaline;
using namespace tessaline::test;

namespace {

// Registers the private bus environment with gtest, so the bus exists before any test in this file
// runs; the returned pointer is kept only so the registration happens during static
// initialisation.
const auto* const PrivateBus = ::testing::AddGlobalTestEnvironment(new TPrivateBusEnvironment);

// Counters changed only through the awaiter's Change by the subscriptions below, so Await can wait
// on them and Get can read them.
struct TSeen {
    int CallsStarted = 0;
    int CallsEnded = 0;
    int Texts = 0;
    int PromptTexts = 0;
};

} // namespace

TEST(SimLocalBus, ComponentsFollowTheTrafficAndTheGatewayStartsAndStops) {
    // mkdtemp replaces the trailing XXXXXX in place, so after the call Folder holds the name of
    // the directory it created; std::string::data is writable since C++17.
    std::string Folder = (std::filesystem::temp_directory_path() / "sim-local-bus-XXXXXX").string();
    ASSERT_NE(mkdtemp(Folder.data()), nullptr);
    TSimLocalSettings Settings;
    Settings.PortCount = 3;
    Settings.EventsPerSecond = 300;
    Settings.OfferFeed = false;
    Settings.Components = true;
    // The store file is inside the temporary folder, so this run leaves nothing behind once the
    // folder is removed at the end.
    Settings.StoreFile = Folder + "/TolvaRegistry";
    TAwaiter<TSeen> Seen;
    {
        // The server lives in its own block so that it, the gateway and the ports are destroyed
        // before the folder is removed.
        TSimLocalServer Server(Settings);
        // An empty text means the components came up on the bus; any other text stops the test
        // here.
        ASSERT_EQ(Server.ComponentsError(), "");
        auto Gateway = CoQmOvGateway::Create();
        auto Arbiter = Gateway->Arbiter();
        ASSERT_EQ(Arbiter->PortCount(), 3);
        std::vector<std::unique_ptr<TPortComponent>> Ports;
        for (int32_t Number = 1; Number <= 3; ++Number) {
            Ports.push_back(Arbiter->Port(Number));
            EXPECT_EQ(Ports.back()->StateText(), "Idle");
            // Three interfaces on each of three ports all feed one counter, so Texts is the sum
            // over all nine subscriptions.
            for (const auto Interface : {peiState, peiDisplay, peiApplication})
                Ports.back()->Subscribe(Interface, [&](const std::string& Text) {
                    Seen.Change([&](TSeen& S) {
                        ++S.Texts;
                        // The bool from starts_with adds 0 or 1.
                        S.PromptTexts += Text.starts_with("Prompt Name - ");
                    });
                });
        }
        // SubscribeCalls takes two handlers: the first sees each started call and checks that its
        // port is 1 to 3, and the second counts ended calls and ignores its int32_t argument.
        Arbiter->SubscribeCalls({[&](const TCallStartedEvent& Event) {
                                     EXPECT_GE(Event.PortNumber, 1);
                                     EXPECT_LE(Event.PortNumber, 3);
                                     Seen.Change([](TSeen& S) { ++S.CallsStarted; });
                                 },
                                 [&](int32_t) { Seen.Change([](TSeen& S) { ++S.CallsEnded; }); }});

        Server.Start();
        ASSERT_TRUE(PollUntil([&] { return Gateway->Status() == 32; }));
        // Waits for at least one call that started and one that ended and more than 50 texts, so a
        // full call cycle has passed before the prompt texts are checked.
        ASSERT_TRUE(Seen.Await(
            [](const TSeen& S) { return S.CallsStarted > 0 && S.CallsEnded > 0 && S.Texts > 50; }));
        // The prompt-name switches are off in a fresh store.
        EXPECT_EQ(Seen.Get().PromptTexts, 0);

        const int32_t Stopped = 64, Running = 32;
        // Stop and then Start go through the gateway, and each must reach its status within
        // PollUntil's limit.
        Gateway->Stop();
        ASSERT_TRUE(PollUntil([&] { return Gateway->Status() == Stopped; }));
        Gateway->Start();
        ASSERT_TRUE(PollUntil([&] { return Gateway->Status() == Running; }));
    }
    std::filesystem::remove_all(Folder);
}
