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

// The queue is bounded in bytes as well: a few huge texts cannot take what
// many small events would, and the bytes come back as events leave.
TEST(PortMonitorQueue, BeyondItsByteBoundNewEventsAreDroppedAndCounted) {
    test::TDebugLineCapture Debug;
    TCustomPortMonitor Monitor; // no delivery: everything stays queued
    auto* Port = Monitor.AddPort(std::make_unique<TCustomPortItem>());
    const std::string Text(10000, 'x'); // below the cut
    TPortMonitorEvent Sized;
    Sized.Text = Text;
    const size_t Bytes = PortMonitorEventBytes(Sized);
    Monitor.SetQueueByteLimit(10 * Bytes);
    for (int I = 0; I < 25; ++I)
        Monitor.PostPortMessage(Port, pmkApplication, Text, 0);
    EXPECT_EQ(Monitor.QueuedEventCount(), 10U);
    EXPECT_EQ(Monitor.QueuedEventBytes(), 10 * Bytes);
    EXPECT_EQ(Monitor.DroppedEventCount(), 15U);
    EXPECT_THAT(Debug.Lines(),
                testing::ElementsAre(testing::HasSubstr("bytes: new events are dropped")));
    Monitor.PostPortMessage(Port, pmkApplication, "", 0); // full: even a small one is dropped
    EXPECT_EQ(Monitor.DroppedEventCount(), 16U);

    TPortMonitorEvent Event;
    for (int I = 0; I < 10; ++I)
        ASSERT_TRUE(Monitor.PopEvent(Event));
    EXPECT_EQ(Monitor.QueuedEventBytes(), 0U);
    // One event always fits into an empty queue, however large.
    Monitor.SetQueueByteLimit(1);
    Monitor.PostPortMessage(Port, pmkApplication, Text, 0);
    EXPECT_EQ(Monitor.QueuedEventCount(), 1U);
}

// A batch cut short goes back in front of the queue with its bytes: the
// count stays that of the events queued, whether the batch took the whole
// queue or only its first BatchLimit events.
TEST(PortMonitorQueue, TheQueuedBytesFollowTheEventsThroughABatchPutBack) {
    THeadlessDispatcher Dispatcher;
    TCustomPortMonitor Monitor(&Dispatcher);
    auto* Port = Monitor.AddPort(std::make_unique<TCustomPortItem>());
    TPortMonitorEvent Sized;
    Sized.Text = "x";
    const size_t Bytes = PortMonitorEventBytes(Sized);
    size_t Seen = 0;
    bool CutShort = true;
    Monitor.OnEvent = [&](TCustomPortMonitor* Sender, const TPortMonitorEvent&) {
        ++Seen;
        if (CutShort) // the batch ends after this event
            Sender->SetDelivery(pedNone);
    };
    const auto Deliver = [&](size_t SeenAtEnd, size_t QueuedAtEnd) {
        Monitor.SetDelivery(pedSynchronized);
        return test::PollUntil([&] {
            Dispatcher.ProcessPending(1);
            return Seen == SeenAtEnd && Monitor.QueuedEventCount() == QueuedAtEnd;
        });
    };
    for (const size_t Queued : {TCustomPortMonitor::BatchLimit + 100, size_t{50}}) {
        SCOPED_TRACE(Queued);
        Seen = 0;
        CutShort = true;
        for (size_t I = 0; I < Queued; ++I)
            Monitor.PostPortMessage(Port, pmkApplication, "x", 0);
        ASSERT_EQ(Monitor.QueuedEventBytes(), Queued * Bytes);
        ASSERT_TRUE(Deliver(1, Queued - 1));
        EXPECT_EQ(Monitor.QueuedEventBytes(), (Queued - 1) * Bytes);
        CutShort = false;
        ASSERT_TRUE(Deliver(Queued, 0));
        EXPECT_EQ(Monitor.QueuedEventBytes(), 0U);
        Monitor.SetDelivery(pedNone);
    }
}

// Events lost by a source before they were posted count with the queue's drops.
TEST(PortMonitorQueue, DropsOfTheSourceAddToTheDroppedCount) {
    TCustomPortMonitor Monitor;
    Monitor.CountDroppedEvents(7);
    Monitor.CountDroppedEvents(5);
    EXPECT_EQ(Monitor.DroppedEventCount(), 12U);
}

TEST(PortMonitorQueue, OverlongTextsAreCutVisiblyWhenPosted) {
    TCustomPortMonitor Monitor;
    auto* Port = Monitor.AddPort(std::make_unique<TCustomPortItem>());
    const std::string Fits(MaxEventTextSize, 'a');
    // An "é" (two bytes) across the cut is not split.
    const std::string Accented = std::string(MaxEventTextSize - 1, 'a') + "\xC3\xA9" + "bc";
    const std::string Ellipsis = "\xE2\x80\xA6";
    const struct {
        const char* Name;
        std::string Text;
        std::string Expected;
    } Cases[] = {
        {"fits", Fits, Fits},
        {"one byte over", Fits + "b", Fits + Ellipsis + " (1 bytes cut)"},
        {"64 MiB", std::string(64 << 20, 'z'),
         std::string(MaxEventTextSize, 'z') + Ellipsis + " (" +
             std::to_string((64 << 20) - MaxEventTextSize) + " bytes cut)"},
        {"a character across the cut", Accented,
         std::string(MaxEventTextSize - 1, 'a') + Ellipsis + " (4 bytes cut)"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Monitor.PostPortMessage(Port, pmkDisplay, Case.Text, 0);
        TPortMonitorEvent Event;
        ASSERT_TRUE(Monitor.PopEvent(Event));
        EXPECT_EQ(Event.Text, Case.Expected);
    }
    const std::string Long(MaxEventTextSize + 10, '5');
    Monitor.PostNewCall(Port, 1, Long, Long, Long, 0, 0, 0);
    TPortMonitorEvent Call;
    ASSERT_TRUE(Monitor.PopEvent(Call));
    for (const std::string* Number :
         {&Call.DialedNumber, &Call.CallingNumber, &Call.ForwardedNumber})
        EXPECT_EQ(*Number, std::string(MaxEventTextSize, '5') + Ellipsis + " (10 bytes cut)");
}

} // namespace
