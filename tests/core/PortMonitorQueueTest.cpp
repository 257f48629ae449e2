// The monitor's queue under load: it is bounded, drops beyond its bound are
// counted and reported once per run, and what is queued reaches the main
// thread in batches, each event still handed out on its own and in order.
#include "core/PortMonitorBase.h"
#include "platform/HeadlessDispatcher.h"
#include "support/Awaiter.h"
#include "support/DebugLineCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

using namespace tessaline;
using tessaline::test::TAwaiter;
using Texts = std::vector<std::string>;

namespace {

TEST(PortMonitorQueue, BeyondItsBoundNewEventsAreDroppedCountedAndReportedOnce) {
    test::TDebugLineCapture Debug;
    TAwaiter<Texts> Seen;
    TAwaiter<bool> Released;
    TCustomPortMonitor Monitor;
    auto* Port = Monitor.AddPort(std::make_unique<TCustomPortItem>());
    Monitor.SetQueueLimit(100);
    Monitor.OnEvent = [&](TCustomPortMonitor*, const TPortMonitorEvent& E) {
        Seen.Change([&](Texts& All) { All.push_back(E.Text); });
        if (E.Text == "0") // the listener blocks while the source floods
            Released.Await([](bool R) { return R; });
    };
    Monitor.SetDelivery(pedThread);
    Monitor.PostPortMessage(Port, pmkApplication, "0", 0);
    ASSERT_TRUE(Seen.Await([](const Texts& All) { return All.size() == 1; }));
    for (int I = 1; I < 1000; ++I)
        Monitor.PostPortMessage(Port, pmkApplication, std::to_string(I), 0);
    EXPECT_EQ(Monitor.QueuedEventCount(), 100U);
    EXPECT_EQ(Monitor.DroppedEventCount(), 899U);
    EXPECT_THAT(
        Debug.Lines(),
        testing::ElementsAre("Port monitor queue full at 100 events: new events are dropped"));

    Released.Change([](bool& R) { R = true; });
    ASSERT_TRUE(Seen.Await([](const Texts& All) { return All.size() == 101; }));
    Monitor.PostPortMessage(Port, pmkApplication, "after", 0); // there is room again
    ASSERT_TRUE(Seen.Await([](const Texts& All) { return All.size() == 102; }));
    Texts Expected;
    for (int I = 0; I <= 100; ++I)
        Expected.push_back(std::to_string(I));
    Expected.push_back("after");
    EXPECT_EQ(Seen.Get(), Expected);
    EXPECT_EQ(Monitor.DroppedEventCount(), 899U);
    EXPECT_EQ(Debug.Lines().size(), 1U);
}

TEST(PortMonitorQueue, SynchronisedDeliveryMovesWhatIsQueuedInFewCalls) {
    THeadlessDispatcher Dispatcher;
    Texts Seen;
    TCustomPortMonitor Monitor(&Dispatcher);
    auto* Port = Monitor.AddPort(std::make_unique<TCustomPortItem>());
    const auto Main = std::this_thread::get_id();
    bool OnMain = true;
    Monitor.OnEvent = [&](TCustomPortMonitor*, const TPortMonitorEvent& E) {
        OnMain = OnMain && std::this_thread::get_id() == Main;
        Seen.push_back(E.Text);
    };
    for (int I = 0; I < 1000; ++I)
        Monitor.PostPortMessage(Port, pmkApplication, std::to_string(I), 0);
    Monitor.SetDelivery(pedSynchronized);
    int Calls = 0;
    const bool All = test::PollUntil([&] {
        Calls += Dispatcher.ProcessPending(1);
        return Seen.size() == 1000;
    });
    ASSERT_TRUE(All);
    EXPECT_TRUE(OnMain);
    // 256 events a call, unless a call reached its time limit first.
    EXPECT_LT(Calls, 100);
    for (int I = 0; I < 1000; ++I)
        ASSERT_EQ(Seen[static_cast<size_t>(I)], std::to_string(I));
}

} // namespace
