// The trace feed's trigger: a monitor that registers while the feed is reading
// the registrations is never left out once it sees the trigger back at 0.
#include "platform/Exception.h"
#include "platform/RegistryStore.h"
#include "server/feed/TraceFeedKeys.h"
#include "sim/SimTraceFeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tessaline;

namespace {

class SimTraceFeedTriggerTest : public testing::Test {
protected:
    void SetUp() override {
        std::string Pattern =
            (std::filesystem::temp_directory_path() / "sim-trigger-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(Pattern.data()), nullptr);
        FFolder = Pattern;
    }
    void TearDown() override { std::filesystem::remove_all(FFolder); }
    std::string StoreFile() const { return FFolder + "/TolvaRegistry"; }
    std::string FFolder;
};

// As a monitor registers: its value and the trigger together.
void RegisterMonitor(TRegistryStore& Store, int Index) {
    Store.Update([&](TRegistryTree& Tree) {
        Tree.SetValue(TraceFeedKeys::ExternalMonitorsKey, Format("Monitor_%d", Index),
                      TRegistryValue::FromString(Format("127.0.0.1:%d", 20000 + Index)));
        Tree.SetValue(TraceFeedKeys::ManagerKey, TraceFeedKeys::ReadExternalMonitorTrigger,
                      TRegistryValue::FromInteger(1));
        return true;
    });
}

} // namespace

TEST_F(SimTraceFeedTriggerTest, NothingIsTakenWhileTheTriggerIsClear) {
    TRegistryStore Store(StoreFile());
    EXPECT_FALSE(TakeFeedRegistrationsOnTrigger(Store));
    RegisterMonitor(Store, 1);
    const auto Taken = TakeFeedRegistrationsOnTrigger(Store);
    ASSERT_TRUE(Taken);
    EXPECT_EQ(*Taken, (std::vector<TSimFeedMonitor>{{"127.0.0.1", 20001}}));
    EXPECT_EQ(
        Store.ReadInteger(TraceFeedKeys::ManagerKey, TraceFeedKeys::ReadExternalMonitorTrigger),
        0u);
    EXPECT_FALSE(TakeFeedRegistrationsOnTrigger(Store));
}

// The feed reads as fast as it can (its own store object, as in its own
// process) while two monitors register again and again at the same time, as
// two instances do. Each, once it sees the trigger at 0, must be in the list
// the feed took: a feed that read the list and cleared the trigger in
// separate steps loses the one that registered in between.
TEST_F(SimTraceFeedTriggerTest, AMonitorThatSeesTheTriggerClearIsInTheListTaken) {
    constexpr int Registrations = 40;
    std::mutex TakenLock; // held across a take and its publication
    std::vector<TSimFeedMonitor> Latest;
    std::atomic<bool> Stop{false};
    std::thread Feed([&] {
        TRegistryStore FeedStore(StoreFile());
        while (!Stop) {
            {
                std::lock_guard Guard(TakenLock);
                if (auto Taken = TakeFeedRegistrationsOnTrigger(FeedStore))
                    Latest = std::move(*Taken);
            }
            std::this_thread::yield();
        }
    });
    std::atomic<int> Lost{0};
    const auto Monitor = [&](int First) {
        TRegistryStore Store(StoreFile());
        for (int I = First; I < First + Registrations; ++I) {
            RegisterMonitor(Store, I);
            const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (Store.ReadInteger(TraceFeedKeys::ManagerKey,
                                     TraceFeedKeys::ReadExternalMonitorTrigger)
                           .value_or(0) != 0 &&
                   std::chrono::steady_clock::now() < End)
                std::this_thread::yield();
            std::lock_guard Guard(TakenLock);
            const TSimFeedMonitor Mine{"127.0.0.1", static_cast<uint16_t>(20000 + I)};
            if (std::find(Latest.begin(), Latest.end(), Mine) == Latest.end())
                ++Lost;
        }
    };
    std::thread Second(Monitor, 1000);
    Monitor(1);
    Second.join();
    Stop = true;
    Feed.join();
    EXPECT_EQ(Lost.load(), 0);
}
