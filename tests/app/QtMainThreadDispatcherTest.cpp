/*
 * Tests of TQtMainThreadDispatcher with monitors set to pedSynchronized delivery. Events posted
 * from worker threads reach OnEvent only on the main thread and in posting order, a monitor
 * destroyed with deliveries still queued gets no further calls, and a listener that throws does
 * not stop later deliveries. TMonitored pairs a monitor and its one port with a record of what was
 * posted, and each test drives the event loop through ProcessEventsUntil.
 */
#include "app/QtMainThreadDispatcher.h"
#include "core/PortMonitorBase.h"

#include "tests/app/ProcessEventsUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tessaline;

namespace {

using test::ProcessEventsUntil;

// One monitor with its posting record: every post is appended to Posted under
// the same lock, so Posted is the queue's own order.
struct TMonitored {
    explicit TMonitored(TMainThreadDispatcher* Dispatcher) : Monitor(Dispatcher) {
        Port = Monitor.AddPort(std::make_unique<TCustomPortItem>());
    }
    void Post(const std::string& Text) {
        // Posting and recording happen under one lock, so two threads cannot interleave between
        // them and Posted keeps the queue's order.
        std::lock_guard Guard(PostLock);
        Monitor.PostPortMessage(Port, pmkApplication, Text, 0);
        Posted.push_back(Text);
    }
    TCustomPortMonitor Monitor;
    TCustomPortItem* Port;
    std::mutex PostLock;
    std::vector<std::string> Posted;
    std::vector<std::string> Delivered; // main thread only
};

TEST(QtMainThreadDispatcher, FourSourcesTwoMonitorsEveryEventOnTheMainThreadInPostingOrder) {
    TQtMainThreadDispatcher Dispatcher;
    constexpr int PerThread = 500;
    TMonitored A(&Dispatcher), B(&Dispatcher);
    const auto Main = std::this_thread::get_id();
    std::atomic<int> OffMain{0};
    for (TMonitored* M : {&A, &B}) {
        // OffMain is atomic because a wrongly placed call would come from a source thread, not
        // from the main one.
        M->Monitor.OnEvent = [M, Main, &OffMain](TCustomPortMonitor*, const TPortMonitorEvent& E) {
            if (std::this_thread::get_id() != Main)
                ++OffMain;
            M->Delivered.push_back(E.Text);
        };
        M->Monitor.SetDelivery(pedSynchronized);
    }
    std::vector<std::thread> Sources;
    for (int T = 0; T < 4; ++T)
        Sources.emplace_back([&, T] {
            for (int I = 0; I < PerThread; ++I) {
                const std::string Text = std::to_string(T) + ":" + std::to_string(I);
                (I % 2 ? A : B).Post(Text);
            }
        });
    // The main thread runs the event loop while the sources still post, waiting for 4 × 500 = 2000
    // deliveries.
    const bool AllArrived = ProcessEventsUntil(
        [&] { return A.Delivered.size() + B.Delivered.size() == 4 * PerThread; });
    // The threads are joined before ASSERT_TRUE can return early, so none still uses A or B when
    // they are destroyed.
    for (auto& S : Sources)
        S.join();
    ASSERT_TRUE(AllArrived);
    EXPECT_EQ(OffMain, 0);
    EXPECT_EQ(A.Delivered, A.Posted);
    EXPECT_EQ(B.Delivered, B.Posted);
}

TEST(QtMainThreadDispatcher, DestroyingAMonitorWithADeliveryPendingIsSafe) {
    TQtMainThreadDispatcher Dispatcher;
    std::atomic<bool> Called{false};
    for (int Round = 0; Round < 20; ++Round) {
        auto M = std::make_unique<TMonitored>(&Dispatcher);
        M->Monitor.OnEvent = [&](TCustomPortMonitor*, const TPortMonitorEvent&) { Called = true; };
        M->Monitor.SetDelivery(pedSynchronized);
        M->Post("pending");
        M->Post("still queued");
        // Once the first event is taken, its delivery waits for this thread,
        // which destroys the monitor instead of running the event loop.
        while (M->Monitor.QueuedEventCount() == 2)
            std::this_thread::yield();
        M.reset();
        // The queued call of the destroyed monitor must now be skipped.
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(Called);
}

TEST(QtMainThreadDispatcher, AListenerExceptionReachesTheGeneratorAndDeliveryGoesOn) {
    TQtMainThreadDispatcher Dispatcher;
    TMonitored M(&Dispatcher);
    M.Monitor.OnEvent = [&](TCustomPortMonitor*, const TPortMonitorEvent& E) {
        M.Delivered.push_back(E.Text);
        // Every call throws, so the test passes only if "b" and "c" are still delivered after "a"
        // threw.
        throw Exception("listener failed");
    };
    M.Monitor.SetDelivery(pedSynchronized);
    for (const char* Text : {"a", "b", "c"})
        M.Post(Text);
    ASSERT_TRUE(ProcessEventsUntil([&] { return M.Delivered.size() == 3; }));
    EXPECT_EQ(M.Delivered, M.Posted);
}

} // namespace
