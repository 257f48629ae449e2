// The local systems built from their parts on a private registry store with a
// scripted gateway: the kind chosen by the feed offer, events of the UDP feed
// into a trace window, the server's state, the prompt cache kept between runs
// (a damaged one ignored), the feed registration gone after shutdown, the
// monitor switched on at first and off when the server stops in the
// background, and a removal or shutdown that does not wait for a store that
// stays locked.
#include "ShellTestSupport.h"

#include "../server/TolvaLocalTestSupport.h"
#include "platform/FileLock.h"
#include "platform/RegistryStore.h"
#include "platform/UdpSocket.h"
#include "server/TolvaLocalKeys.h"
#include "server/feed/TolvaUDPPortMonitor.h"
#include "server/feed/TraceFeedKeys.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>

namespace tessaline::test {
namespace {

// A gateway whose status the test changes while the server's check thread asks.
class TStatusGateway : public TTolvaLocalGateway {
public:
    explicit TStatusGateway(std::atomic<int32_t>& Status) : FStatus(Status) {}
    void StartServer() override {}
    void StopServer() override {}
    int32_t Status() override { return FStatus.load(); }

private:
    std::atomic<int32_t>& FStatus;
};

class LocalSystemTest : public testing::Test {
protected:
    LocalSystemTest() {
        Store.Update([](TRegistryTree& Tree) {
            Tree.CreateKey(TolvaLocalKeys::DiagnosticGridKey);
            return true;
        });
        OfferFeed(true);
        Script.Status = 32; // running
        Settings.AutoLoad->SetInteger(0);
        Settings.UseText->SetBoolean(false);
    }
    ~LocalSystemTest() override { Shell.reset(); }

    void OfferFeed(bool On) {
        if (On)
            Store.WriteValue(TraceFeedKeys::ManagerKey, TraceFeedKeys::ExternalMonitor,
                             TRegistryValue::FromString("1"));
        else
            Store.DeleteValue(TraceFeedKeys::ManagerKey, TraceFeedKeys::ExternalMonitor);
    }
    TLocalSystemParts Parts() {
        TLocalSystemParts Result;
        Result.DataFolder = Folder.Path();
        Result.RegistryFileName = StoreFile;
        Result.Gateway = ScriptedGatewayFactory(Script);
        Result.PortCount = []() -> std::optional<int> { return 3; };
        Result.RegistryValueName = "AppcoreTest_1";
        if (Adjust)
            Adjust(Result);
        return Result;
    }
    TPortSystem* Start() {
        Shell.reset();
        Shell = std::make_unique<TPortMonitorShell>(
            Settings, Host, std::make_unique<TDefaultPortSystemFactory>(Parts(), Dispatcher));
        Host.Shell = Shell.get();
        Shell->Startup("", "");
        return Shell->LocalSystem();
    }
    // The local monitor is switched on in the background; its ports come
    // through the periodic check.
    bool WaitForMonitor(TPortSystem& Local) {
        return Dispatcher.PumpUntil(
            [&] {
                Shell->CheckSystems();
                return Local.LinkState == TLinkState::Up;
            },
            20000);
    }
    std::optional<std::string> Registration() {
        return Store.ReadString(TraceFeedKeys::ExternalMonitorsKey, "AppcoreTest_1");
    }

    std::function<void(TLocalSystemParts&)> Adjust;
    TTempFolder Folder;
    std::string StoreFile = Folder.File("TolvaRegistry");
    TRegistryStore Store{StoreFile};
    TGatewayScript Script;
    THeadlessDispatcher Dispatcher;
    TSettingsCatalogue Settings{Folder.Path()};
    TRecordingHost Host;
    std::unique_ptr<TPortMonitorShell> Shell;
};

TEST_F(LocalSystemTest, TheFeedOfferChoosesTheKind) {
    for (const bool Offered : {true, false}) {
        SCOPED_TRACE(Offered);
        OfferFeed(Offered);
        TPortSystem* Local = Start();
        ASSERT_NE(Local, nullptr);
        EXPECT_EQ(dynamic_cast<TPortSystemLocalUDP*>(Local) != nullptr, Offered);
        EXPECT_EQ(dynamic_cast<TPortSystemLocal*>(Local) != nullptr, !Offered);
        EXPECT_EQ(Local->Name, "Local System");
        EXPECT_TRUE(Local->IsLocal);
        ASSERT_TRUE(WaitForMonitor(*Local));
        // The callback kind has no Arbiter here, so no ports.
        EXPECT_EQ(Shell->PortRecordCount(), Offered ? 3u : 0u);
    }
}

TEST_F(LocalSystemTest, AServerThatIsNotInstalledLeavesNoLocalSystem) {
    Store.DeleteKey(TolvaLocalKeys::DiagnosticGridKey);
    EXPECT_EQ(Start(), nullptr);
    EXPECT_TRUE(Shell->Systems().empty());
    EXPECT_TRUE(Host.Warnings.empty());
}

TEST_F(LocalSystemTest, FeedDatagramsReachTheWindowAndTheRegistrationEndsWithTheShell) {
    TPortSystem* Local = Start();
    ASSERT_NE(Local, nullptr);
    ASSERT_TRUE(WaitForMonitor(*Local));
    EXPECT_TRUE(Registration().has_value());
    TPort* Port = Shell->FindPort(Local->Monitor->FindPort("Port 2"));
    ASSERT_NE(Port, nullptr);
    Shell->OpenPortWindow(*Port, false);
    TFakeWindow& Window = *Host.WindowOf(Port);
    Window.Lines.clear();

    const auto& Monitor = static_cast<TTolvaUDPPortMonitor&>(*Local->Monitor);
    TUdpSocket Sender(0, TUdpScope::Loopback);
    const std::string Datagram = "0|3|Port 2|*|State - Greeting!Main";
    Sender.SendTo(Datagram.data(), Datagram.size(), "127.0.0.1", Monitor.ListenPort());
    ASSERT_TRUE(Dispatcher.PumpUntil([&] { return !Window.Lines.empty(); }, 20000));
    EXPECT_EQ(Window.Lines.back(), "Conv State - Greeting!Main");

    EXPECT_TRUE(Dispatcher.PumpUntil([&] { return Local->Server->State() == tsRunning; }, 20000));
    Shell.reset();
    EXPECT_FALSE(Registration().has_value());
}

TEST_F(LocalSystemTest, ThePromptCacheIsKeptBetweenRunsAndADamagedOneIsIgnored) {
    TPortSystem* Local = Start();
    ASSERT_NE(Local, nullptr);
    EXPECT_FALSE(Local->PromptScanner->Scanned);
    Local->PromptScanner->Scanned = true; // as after a scan of an empty folder
    Shell.reset();
    const std::string Cache = LocalPromptCacheFileName(Folder.Path());
    ASSERT_TRUE(std::filesystem::exists(Cache));

    Local = Start();
    ASSERT_NE(Local, nullptr);
    EXPECT_TRUE(Local->PromptScanner->Scanned);
    Shell.reset();

    WriteWholeFile(Cache, "<PromptCache><PromptINI");
    Local = Start();
    ASSERT_NE(Local, nullptr);
    EXPECT_FALSE(Local->PromptScanner->Scanned);
    Shell.reset();
    // Not filled, so not saved: the damaged file is left for nobody to trust.
    EXPECT_EQ(ReadWholeFile(Cache), "<PromptCache><PromptINI");
}

// Made without a data folder (as tessaline-trace makes them), neither kind
// reads or writes a prompt cache, not even one beside the root.
TEST_F(LocalSystemTest, WithoutADataFolderNoPromptCacheIsKept) {
    const std::string Nowhere = LocalPromptCacheFileName("");
    ASSERT_FALSE(std::filesystem::exists(Nowhere)) << Nowhere;
    Adjust = [](TLocalSystemParts& P) { P.DataFolder.clear(); };
    TDefaultPortSystemFactory Factory(Parts(), Dispatcher);
    for (const bool Feed : {true, false}) {
        SCOPED_TRACE(Feed);
        std::unique_ptr<TPortSystem> Local =
            Feed ? Factory.CreateLocalUDP() : Factory.CreateLocal();
        EXPECT_FALSE(Local->PromptScanner->Scanned);
        Local->PromptScanner->Scanned = true; // as after a scan of an empty folder
        Local.reset();
        EXPECT_FALSE(std::filesystem::exists(Nowhere));
    }
}

// The feed's kind tells the port it listens on while its monitor is on.
TEST_F(LocalSystemTest, TheFeedKindTellsItsListenPortWhileOn) {
    TDefaultPortSystemFactory Factory(Parts(), Dispatcher);
    const std::unique_ptr<TPortSystem> Local = Factory.CreateLocalUDP();
    const auto& Feed = static_cast<const TPortSystemLocalUDP&>(*Local);
    EXPECT_EQ(Feed.ListenPort(), 0);
    Local->Monitor->SetEnabled(true);
    const auto& Monitor = static_cast<const TTolvaUDPPortMonitor&>(*Local->Monitor);
    EXPECT_NE(Feed.ListenPort(), 0);
    EXPECT_EQ(Feed.ListenPort(), Monitor.ListenPort());
    EXPECT_EQ(Registration(), "127.0.0.1:" + std::to_string(Feed.ListenPort()));
    Local->Monitor->SetEnabled(false);
    EXPECT_EQ(Feed.ListenPort(), 0);
}

// The store's lock is held by another writer (as the server would hold it)
// while the server is seen stopped: the check returns with the registration
// still there and the windows told, so switching the monitor off did not
// wait on the main thread. Once the store is free the monitor goes off and a
// server that runs again has it started anew, in the background as well; a
// system removed while its switch-off waits goes cleanly once that ends, its
// registration with it.
TEST_F(LocalSystemTest, TheMonitorOfAStoppedOrRestartedServerIsSwitchedInTheBackground) {
    std::atomic<int32_t> Status{32};
    Adjust = [&Status](TLocalSystemParts& P) {
        P.Gateway = [&Status] { return std::make_unique<TStatusGateway>(Status); };
    };
    for (const bool RemoveMeanwhile : {false, true}) {
        SCOPED_TRACE(RemoveMeanwhile);
        Status = 32;
        TPortSystem* Local = Start();
        ASSERT_NE(Local, nullptr);
        ASSERT_TRUE(
            Dispatcher.PumpUntil([&] { return Local->Server->State() == tsRunning; }, 20000));
        ASSERT_TRUE(WaitForMonitor(*Local));
        TPort* Port = Shell->FindPort(Local->Monitor->FindPort("Port 1"));
        ASSERT_NE(Port, nullptr);
        Shell->OpenPortWindow(*Port, false);
        TFakeWindow& Window = *Host.WindowOf(Port);
        Window.Lines.clear();
        ASSERT_TRUE(Registration().has_value());

        auto Held = std::make_unique<TFileLock>(StoreFile + ".lock", std::chrono::seconds(5));
        Status = 64;
        ASSERT_TRUE(
            Dispatcher.PumpUntil([&] { return Local->Server->State() == tsStopped; }, 20000));
        Shell->CheckSystems();
        EXPECT_EQ(Window.Lines, std::vector<std::string>{"Stopped"});
        EXPECT_TRUE(Registration().has_value()) << "the store was locked throughout";

        if (RemoveMeanwhile) {
            // Freed by another thread, before or while the removal goes on;
            // a later check frees the system once its switch-off has ended.
            std::thread Releaser([&Held] { Held.reset(); });
            Shell->RemoveSystem(*Local);
            Releaser.join();
            EXPECT_EQ(Shell->LocalSystem(), nullptr);
            EXPECT_TRUE(Dispatcher.PumpUntil(
                [&] {
                    Shell->CheckSystems();
                    return !Shell->LocalSwitchesRunning();
                },
                20000));
            EXPECT_FALSE(Registration().has_value());
            continue;
        }
        Held.reset();
        EXPECT_TRUE(Dispatcher.PumpUntil([&] { return !Registration().has_value(); }, 20000));
        EXPECT_TRUE(Dispatcher.PumpUntil([&] { return !Local->Monitor->GetEnabled(); }, 20000));

        Status = 32;
        ASSERT_TRUE(
            Dispatcher.PumpUntil([&] { return Local->Server->State() == tsRunning; }, 20000));
        // Switched on in the background too: a check after it is done
        // adopts the ports and tells the windows.
        EXPECT_TRUE(Dispatcher.PumpUntil(
            [&] {
                Shell->CheckSystems();
                return Window.Lines.size() >= 2;
            },
            20000));
        EXPECT_TRUE(Local->Monitor->GetEnabled());
        EXPECT_TRUE(Registration().has_value());
        EXPECT_EQ(Window.Lines, (std::vector<std::string>{"Stopped", "Restarted"}));
        EXPECT_EQ(Shell->PortRecordCount(), 3u);
    }
}

// The store's lock is held by another writer through the shutdown, with the
// monitor on or with its switch-off already waiting: the shutdown waits a
// bounded time and goes on, the system leaves the shell, and the switch-off
// ends by itself once the store is free, its registration with it.
TEST_F(LocalSystemTest, TheShutdownDoesNotWaitForALockedStore) {
    // Outlives the test: the abandoned system's server reads it until freed.
    static std::atomic<int32_t> Status{32};
    Adjust = [](TLocalSystemParts& P) {
        P.Gateway = [] { return std::make_unique<TStatusGateway>(Status); };
    };
    for (const bool SwitchingOffAlready : {false, true}) {
        SCOPED_TRACE(SwitchingOffAlready);
        Status = 32;
        TPortSystem* Local = Start();
        ASSERT_NE(Local, nullptr);
        ASSERT_TRUE(
            Dispatcher.PumpUntil([&] { return Local->Server->State() == tsRunning; }, 20000));
        ASSERT_TRUE(WaitForMonitor(*Local));
        ASSERT_TRUE(Local->Monitor->GetEnabled());
        ASSERT_TRUE(Registration().has_value());

        auto Held = std::make_unique<TFileLock>(StoreFile + ".lock", std::chrono::seconds(5));
        if (SwitchingOffAlready) {
            Status = 64;
            ASSERT_TRUE(
                Dispatcher.PumpUntil([&] { return Local->Server->State() == tsStopped; }, 20000));
            Shell->CheckSystems();
        }
        const auto Began = std::chrono::steady_clock::now();
        Shell->Shutdown();
        const auto Blocked = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - Began);
        std::cout << "shutdown held the main thread " << Blocked.count() << " ms\n";
        // The store's lock waits for seconds; the shutdown's wait is far below.
        EXPECT_LT(Blocked, std::chrono::seconds(1));
        EXPECT_EQ(Shell->LocalSystem(), nullptr);
        EXPECT_TRUE(Shell->Systems().empty());
        EXPECT_TRUE(Registration().has_value()) << "the store was locked throughout";

        Held.reset();
        EXPECT_TRUE(
            Dispatcher.PumpUntil([] { return TLocalMonitorSwitch::FreeAbandoned(); }, 20000));
        EXPECT_FALSE(Registration().has_value());
    }
}

// The store's lock is held by another writer from before the start, so the
// monitor's first switch-on (the feed's registration) cannot finish: every
// step the main thread takes meanwhile returns at once, the system is listed
// as connecting, and removing it or shutting down goes on without waiting.
// Once the store is free the background work ends cleanly and leaves no
// registration behind.
TEST_F(LocalSystemTest, TheFirstStartNeverHoldsTheMainThreadOnALockedStore) {
    enum class TEnd { Remove, Shutdown };
    for (const TEnd End : {TEnd::Remove, TEnd::Shutdown}) {
        SCOPED_TRACE(End == TEnd::Remove ? "remove" : "shutdown");
        Shell.reset();
        ASSERT_TRUE(TLocalMonitorSwitch::FreeAbandoned());
        auto Held = std::make_unique<TFileLock>(StoreFile + ".lock", std::chrono::seconds(5));
        std::vector<std::chrono::microseconds> Steps;
        const auto Timed = [&Steps](const auto& Step) {
            const auto Began = std::chrono::steady_clock::now();
            Step();
            Steps.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - Began));
        };

        TPortSystem* Local = nullptr;
        Timed([&] { Local = Start(); });
        ASSERT_NE(Local, nullptr);
        for (int I = 0; I < 50; ++I)
            Timed([&] {
                Dispatcher.ProcessPending();
                Shell->CheckSystems();
            });
        // Still waiting for the store: the checks did not take the switch up.
        EXPECT_EQ(Local->LinkState, TLinkState::Connecting);
        EXPECT_EQ(Shell->PortRecordCount(), 0u);
        EXPECT_TRUE(Shell->LocalSwitchesRunning());
        if (End == TEnd::Remove) {
            Timed([&] { Shell->RemoveSystem(*Local); });
            EXPECT_EQ(Shell->LocalSystem(), nullptr);
            EXPECT_TRUE(Shell->Systems().empty());
            Timed([&] { Shell->CheckSystems(); });
        } else {
            Timed([&] { Shell->Shutdown(); });
            EXPECT_EQ(Shell->LocalSystem(), nullptr);
        }

        std::vector<std::chrono::microseconds> Sorted = Steps;
        std::sort(Sorted.begin(), Sorted.end());
        const auto P99 = Sorted[(Sorted.size() * 99) / 100 - 1];
        std::cout << "main-thread steps: " << Sorted.size() << ", p99 " << P99.count() / 1000
                  << " ms, max " << Sorted.back().count() / 1000 << " ms\n";
        // The store's lock waits for seconds; no step comes near that.
        EXPECT_LT(Sorted.back(), std::chrono::seconds(1));

        Held.reset();
        if (End == TEnd::Remove)
            EXPECT_TRUE(Dispatcher.PumpUntil(
                [&] {
                    Shell->CheckSystems();
                    return !Shell->LocalSwitchesRunning();
                },
                20000));
        else
            EXPECT_TRUE(
                Dispatcher.PumpUntil([] { return TLocalMonitorSwitch::FreeAbandoned(); }, 20000));
        EXPECT_FALSE(Registration().has_value());
    }
}

} // namespace
} // namespace tessaline::test
