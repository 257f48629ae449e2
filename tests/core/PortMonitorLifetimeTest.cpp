// The monitor's lock order and the lifetime of removed ports: a removed port is
// never touched again by the monitor, switching never deadlocks with delivery,
// and walks over the ports see every port while others are removed.
#include "PortTestSupport.h"
#include "core/PortMonitorBase.h"
#include "platform/HeadlessDispatcher.h"
#include "support/Awaiter.h"
#include "support/DeadlockProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tessaline;
using namespace std::chrono_literals;
using tessaline::test::TAwaiter;
using Texts = std::vector<std::string>;

namespace {

TEST(PortMonitorLifetime, ARemovedPortLosesItsQueuedEventsAndItsPendingDelivery) {
    THeadlessDispatcher Dispatcher;
    TAwaiter<Texts> Seen;
    TCustomPortMonitor Monitor(&Dispatcher);
    auto* Doomed = Monitor.AddPort(std::make_unique<TCustomPortItem>());
    auto* Kept = Monitor.AddPort(std::make_unique<TCustomPortItem>());
    Monitor.OnEvent = [&](TCustomPortMonitor*, const TPortMonitorEvent& E) {
        Seen.Change([&](Texts& All) { All.push_back(E.Port->GetPortName() + E.Text); });
    };
    Kept->SetPortName("kept ");
    Monitor.SetDelivery(pedSynchronized);
    Monitor.PostPortMessage(Doomed, pmkConversation, "in delivery", 0);
    for (const char* Text : {"queued 1", "queued 2"})
        Monitor.PostPortMessage(Doomed, pmkConversation, Text, 0);
    Monitor.PostPortMessage(Kept, pmkConversation, "after", 0);
    // The generator thread now waits for the main thread with what was queued.
    ASSERT_TRUE(test::PollUntil([&] { return Dispatcher.PendingCount() == 1; }));

    Monitor.RemovePort(Doomed).reset(); // freed: nothing may reach it any more
    EXPECT_TRUE(Dispatcher.PumpUntil([&] { return !Seen.Get().empty(); }, 20000));
    EXPECT_EQ(Seen.Get(), Texts{"kept after"});
}

TEST(PortMonitorLifetime, AListenerMayRemoveAndFreeThePortBeingDelivered) {
    THeadlessDispatcher Dispatcher;
    TAwaiter<Texts> Seen;
    TCustomPortMonitor Monitor(&Dispatcher);
    auto* Port = Monitor.AddPort(std::make_unique<TCustomPortItem>());
    Monitor.OnEvent = [&](TCustomPortMonitor* Sender, const TPortMonitorEvent& E) {
        Seen.Change([&](Texts& All) { All.push_back(E.Text); });
        Sender->RemovePort(E.Port).reset();
    };
    // A prompt text makes the monitor parse the port's text after OnEvent.
    Monitor.OnPrompt = [&](TCustomPortItem*, const std::string&) {
        Seen.Change([](Texts& All) { All.push_back("prompt"); });
    };
    Monitor.SetDelivery(pedSynchronized);
    Monitor.PostPortMessage(Port, pmkConversation, "Prompt Name - a.wav", 0);
    Monitor.PostPortMessage(Port, pmkConversation, "dropped with the port", 0);
    EXPECT_TRUE(Dispatcher.PumpUntil([&] { return !Seen.Get().empty(); }, 20000));
    Dispatcher.ProcessPending(50);
    EXPECT_EQ(Seen.Get(), Texts{"Prompt Name - a.wav"});
    EXPECT_EQ(Monitor.QueuedEventCount(), 0U);
}

// On the generator thread (pedThread) the listener runs on another thread than
// the one removing the port: the removal waits for that delivery to end.
TEST(PortMonitorLifetime, RemovingWaitsForADeliveryRunningOnAnotherThread) {
    struct TStage {
        bool InListener = false;
        bool Removed = false;
    };
    TAwaiter<TStage> Stage;
    TCustomPortMonitor Monitor;
    auto* Port = Monitor.AddPort(std::make_unique<TCustomPortItem>());
    bool RemovedWhileInListener = true;
    Monitor.OnEvent = [&](TCustomPortMonitor*, const TPortMonitorEvent&) {
        Stage.Change([](TStage& S) { S.InListener = true; });
        // Stays long enough for a removal that does not wait to finish and free.
        RemovedWhileInListener = Stage.Await([](const TStage& S) { return S.Removed; }, 300ms);
    };
    Monitor.OnPrompt = [](TCustomPortItem* P, const std::string&) { P->SetPortName("touched"); };
    Monitor.SetDelivery(pedThread);
    Monitor.PostPortMessage(Port, pmkConversation, "Prompt Name - a.wav", 0);
    ASSERT_TRUE(Stage.Await([](const TStage& S) { return S.InListener; }));
    std::thread Remover([&] {
        Monitor.RemovePort(Port).reset();
        Stage.Change([](TStage& S) { S.Removed = true; });
    });
    Remover.join();
    EXPECT_FALSE(RemovedWhileInListener);
}

// Stopped switches the port's message kinds under the port's own lock, while
// pedThread deliveries take the port lock and then the monitor's through SetIdle.
// The last texts are left alone: they belong to the delivering thread.
class TKindSwitchingPort : public TCustomPortItem {
public:
    void Started() override {}
    void Stopped() override {
        Lock();
        SetMessageKinds({});
        Unlock();
    }
};

TEST(PortMonitorLifetime, SwitchingTheMonitorNeverDeadlocksWithDelivery) {
    TCustomPortMonitor Monitor;
    auto* Port = Monitor.AddPort(std::make_unique<TKindSwitchingPort>());
    std::atomic<int> Delivered{0};
    Monitor.OnEvent = [&](TCustomPortMonitor*, const TPortMonitorEvent&) { ++Delivered; };
    Monitor.SetDelivery(pedThread);
    std::atomic<bool> Posting{true};
    std::thread Source([&] {
        for (int I = 0; Posting; ++I)
            if (Monitor.QueuedEventCount() < 1000)
                Monitor.PostPortMessage(Port, pmkApplication, I % 2 ? "Idle" : "Busy", 0);
            else
                std::this_thread::yield();
    });
    test::RunWithDeadlockProbe("SetEnabled racing pedThread delivery", [&] {
        // Switch while deliveries go on, until enough of them ran alongside.
        const int Before = Delivered;
        for (int I = 0; I < 3000 || Delivered - Before < 3000; ++I) {
            Monitor.SetEnabled(true);
            Monitor.SetEnabled(false);
        }
    });
    Posting = false;
    Source.join();
}

TEST(PortMonitorLifetime, FindingAPortSeesEveryPortWhileOthersComeAndGo) {
    TCustomPortMonitor Monitor;
    for (const char* Name : {"P1", "P2", "P3", "P4"})
        Monitor.AddPort(std::make_unique<test::TRecordingPort>(Name));
    // The ports in front of P4 keep moving behind it, so P4's index keeps changing.
    TCustomPortItem* Target = Monitor.FindPort("P4");
    std::atomic<bool> Running{true};
    std::thread Churn([&] {
        while (Running) {
            TCustomPortItem* First = Monitor.GetPort(0);
            if (First == Target)
                First = Monitor.GetPort(1);
            Monitor.AddPort(Monitor.RemovePort(First));
        }
    });
    int Missed = 0;
    std::string Failure;
    for (int I = 0; I < 20000 && Failure.empty(); ++I) {
        try {
            if (Monitor.FindPort("P4") != Target)
                ++Missed;
            const TPortMessageKinds Kinds =
                I % 2 ? TPortMessageKinds{pmkDisplay} : TPortMessageKinds{};
            Monitor.SetAllMessageKinds(Kinds);
            if (Target->GetMessageKinds() != Kinds)
                ++Missed;
        } catch (const Exception& E) {
            Failure = E.Message();
        }
    }
    Running = false;
    Churn.join();
    EXPECT_EQ(Failure, "");
    EXPECT_EQ(Missed, 0);
}

} // namespace
