// The record and the lag: every event is recorded once, on the generator
// thread, before any listener gets it and whatever the main thread does; a
// window's events that waited longer than the lag limit are not handed out
// but become one gap per port, and the port still ends as they left it.
#include "PortTestSupport.h"
#include "core/PortMonitorBase.h"
#include "platform/HeadlessDispatcher.h"
#include "support/Awaiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace tessaline;
using tessaline::test::TAwaiter;
using Texts = std::vector<std::string>;

namespace {

constexpr int64_t HourNs = int64_t(3600) * 1000000000;

// What the listeners were told, in order, from whichever thread.
struct TJournal {
    std::mutex Lock;
    Texts Recorded;
    Texts Told;
    std::vector<std::thread::id> RecordThreads;

    void Record(const TPortMonitorEvent& E) {
        std::lock_guard Guard(Lock);
        Recorded.push_back(E.Text);
        RecordThreads.push_back(std::this_thread::get_id());
    }
    void Tell(const std::string& Line) {
        std::lock_guard Guard(Lock);
        Told.push_back(Line);
    }
    size_t RecordCount() {
        std::lock_guard Guard(Lock);
        return Recorded.size();
    }
    Texts RecordedNow() {
        std::lock_guard Guard(Lock);
        return Recorded;
    }
    Texts ToldNow() {
        std::lock_guard Guard(Lock);
        return Told;
    }
};

void Bind(TCustomPortMonitor& Monitor, TJournal& Journal) {
    Monitor.OnRecord = [&Journal](TCustomPortMonitor*, const TPortMonitorEvent& E) {
        Journal.Record(E);
    };
    Monitor.OnEvent = [&Journal](TCustomPortMonitor*, const TPortMonitorEvent& E) {
        // Recorded before: the record already holds it.
        const Texts Recorded = Journal.RecordedNow();
        const bool Before = std::find(Recorded.begin(), Recorded.end(), E.Text) != Recorded.end();
        Journal.Tell((Before ? "event " : "UNRECORDED event ") + E.Text);
    };
    Monitor.OnGap = [&Journal](TCustomPortMonitor*, TCustomPortItem* Port, uint64_t Count,
                               TDateTime First, TDateTime Last) {
        Journal.Tell("gap " + Port->GetPortName() + " " + std::to_string(Count) + " " +
                     std::to_string(int(First)) + "-" + std::to_string(int(Last)));
    };
    Monitor.OnIdleChanged = [&Journal](TCustomPortMonitor*, TCustomPortItem* Port, bool Idle) {
        Journal.Tell("idle " + Port->GetPortName() + (Idle ? " on" : " off"));
    };
}

void PostAged(TCustomPortMonitor& Monitor, TCustomPortItem* Port, TPortMessageKind Kind,
              const std::string& Text, TDateTime Time, int64_t AgeNs) {
    TPortMonitorEvent Event;
    Event.Kind = Kind;
    Event.Port = Port;
    Event.Text = Text;
    Event.Time = Time;
    Event.Arrived = PortEventClockNs() - AgeNs;
    Monitor.PostEvent(std::move(Event));
}

// The main thread never pumps while the events come: all of them are
// recorded, off the main thread, and each is recorded before it is handed out.
TEST(PortMonitorRecord, EveryEventIsRecordedBeforeItsDeliveryWhateverTheMainThreadDoes) {
    for (const TPortEventDelivery Mode : {pedSynchronized, pedThread}) {
        SCOPED_TRACE(int(Mode));
        THeadlessDispatcher Dispatcher;
        TJournal Journal;
        TCustomPortMonitor Monitor(&Dispatcher);
        auto* Port = Monitor.AddPort(std::make_unique<test::TRecordingPort>("P"));
        Bind(Monitor, Journal);
        std::vector<TPortEventTexts> RecordedTexts;
        Monitor.OnRecord = [&](TCustomPortMonitor*, const TPortMonitorEvent& E) {
            RecordedTexts.push_back(E.Texts); // only the generator thread writes
            Journal.Record(E);
        };
        Monitor.SetDelivery(Mode);
        Texts Posted;
        for (int I = 0; I < 500; ++I) {
            Posted.push_back(I == 0 ? "Prompt Name - /p/./a.wav" : std::to_string(I));
            Monitor.PostPortMessage(Port, pmkApplication, Posted.back(), 0);
        }
        ASSERT_TRUE(test::PollUntil([&] { return Journal.RecordCount() == Posted.size(); }));
        ASSERT_TRUE(
            Dispatcher.PumpUntil([&] { return Journal.ToldNow().size() == Posted.size(); }, 20000));
        EXPECT_EQ(Journal.RecordedNow(), Posted);
        Texts Expected;
        for (const std::string& Text : Posted)
            Expected.push_back("event " + Text);
        EXPECT_EQ(Journal.ToldNow(), Expected);
        for (const std::thread::id Thread : Journal.RecordThreads)
            ASSERT_NE(Thread, std::this_thread::get_id());
        // Recorded with its texts read.
        ASSERT_TRUE(RecordedTexts.at(0).Parsed);
        EXPECT_EQ(RecordedTexts.at(0).PromptName, "/p/a.wav");
    }
}

// A batch cut short goes back in front of the ready events; it is handed out
// later, never recorded again.
TEST(PortMonitorRecord, ABatchCutShortIsNeverRecordedTwice) {
    THeadlessDispatcher Dispatcher;
    TJournal Journal;
    TCustomPortMonitor Monitor(&Dispatcher);
    auto* Port = Monitor.AddPort(std::make_unique<test::TRecordingPort>("P"));
    Bind(Monitor, Journal);
    int Cuts = 3;
    Monitor.OnEvent = [&](TCustomPortMonitor* Sender, const TPortMonitorEvent& E) {
        Journal.Tell(E.Text);
        if (Cuts > 0) { // the batch ends after this event
            --Cuts;
            Sender->SetDelivery(pedNone);
        }
    };
    Monitor.SetDelivery(pedSynchronized);
    Texts Posted;
    for (int I = 0; I < 50; ++I) {
        Posted.push_back(std::to_string(I));
        Monitor.PostPortMessage(Port, pmkApplication, Posted.back(), 0);
    }
    ASSERT_TRUE(test::PollUntil([&] { return Journal.RecordCount() == Posted.size(); }));
    for (int Step = 0; Step < 4; ++Step) {
        Monitor.SetDelivery(pedSynchronized);
        ASSERT_TRUE(Dispatcher.PumpUntil(
            [&] {
                return Monitor.GetDelivery() == pedNone ||
                       Journal.ToldNow().size() == Posted.size();
            },
            20000));
    }
    ASSERT_TRUE(
        Dispatcher.PumpUntil([&] { return Journal.ToldNow().size() == Posted.size(); }, 20000));
    EXPECT_EQ(Journal.ToldNow(), Posted);
    EXPECT_EQ(Journal.RecordedNow(), Posted);
    EXPECT_EQ(Monitor.LagSkippedCount(), 0U);
}

// Events that waited longer than the limit are recorded, not handed out:
// per port one gap (count, first and last time) before the port's next event,
// and the port's texts and idle flag end as those events left them.
TEST(PortMonitorRecord, LateEventsBecomeOneGapPerPortAndThePortEndsAsTheyLeftIt) {
    for (const TPortEventDelivery Mode : {pedSynchronized, pedThread}) {
        SCOPED_TRACE(int(Mode));
        THeadlessDispatcher Dispatcher;
        TJournal Journal;
        TCustomPortMonitor Monitor(&Dispatcher);
        auto* P1 = Monitor.AddPort(std::make_unique<test::TRecordingPort>("P1"));
        auto* P2 = Monitor.AddPort(std::make_unique<test::TRecordingPort>("P2"));
        P2->SetIdle(true);
        Bind(Monitor, Journal);
        Monitor.SetLagLimitMs(60000);
        // Posted while delivery is off, then handed out at once.
        PostAged(Monitor, P1, pmkApplication, "a1", 1, HourNs);
        PostAged(Monitor, P2, pmkConversation, "busy", 2, HourNs);
        PostAged(Monitor, P1, pmkDisplay, "d1", 3, HourNs);
        PostAged(Monitor, P1, pmkApplication, "a2", 4, HourNs);
        PostAged(Monitor, P1, pmkConversation, "Idle", 5, HourNs);
        PostAged(Monitor, P2, pmkConversation, "Idle", 6, 0);
        EXPECT_GE(Monitor.DeliveryLagMs(), 3600000);
        Monitor.SetDelivery(Mode);
        ASSERT_TRUE(Dispatcher.PumpUntil(
            [&] {
                const Texts Told = Journal.ToldNow();
                return std::count_if(Told.begin(), Told.end(), [](const std::string& Line) {
                           return Line.rfind("gap", 0) == 0 || Line.rfind("event", 0) == 0;
                       }) == 3;
            },
            20000));
        const Texts Told = Journal.ToldNow();
        // The ports' gaps in either order, but P2's before its next event,
        // and each with one idle change where the flag changed.
        const auto At = [&](const std::string& Line) {
            return std::find(Told.begin(), Told.end(), Line) - Told.begin();
        };
        const Texts Expected{"idle P1 on",   "gap P1 4 1-5", "idle P2 off",
                             "gap P2 1 2-2", "idle P2 on",   "event Idle"};
        ASSERT_EQ(Told.size(), Expected.size()) << testing::PrintToString(Told);
        for (const std::string& Line : Expected)
            ASSERT_LT(At(Line), std::ptrdiff_t(Told.size())) << Line;
        EXPECT_EQ(At("idle P1 on") + 1, At("gap P1 4 1-5"));
        EXPECT_EQ(At("idle P2 off") + 1, At("gap P2 1 2-2"));
        EXPECT_LT(At("gap P2 1 2-2"), At("idle P2 on"));
        EXPECT_EQ(At("idle P2 on") + 1, At("event Idle"));
        EXPECT_EQ(P1->LastApplicationText.Get(), "a2");
        EXPECT_EQ(P1->LastDisplayText.Get(), "d1");
        EXPECT_EQ(P1->LastConversationText.Get(), "Idle");
        EXPECT_TRUE(P1->GetIdle());
        EXPECT_EQ(P2->LastConversationText.Get(), "Idle");
        EXPECT_TRUE(P2->GetIdle());
        EXPECT_EQ(Monitor.GetIdleCount(), 2);
        EXPECT_EQ(Monitor.LagSkippedCount(), 5U);
        EXPECT_EQ(Monitor.DroppedEventCount(), 0U);
        EXPECT_EQ(Journal.RecordCount(), 6U);
        EXPECT_EQ(Monitor.DeliveryLagMs(), 0);
    }
}

// Late events that come while a batch waits for the main thread come after
// that batch; and events of the batch put back behind such a gap join it in
// front, so the port's state is always that of its newest event.
TEST(PortMonitorRecord, AGapKeepsItsPlaceBehindABatchAndInFrontOfWhatCameLater) {
    THeadlessDispatcher Dispatcher;
    TJournal Journal;
    TCustomPortMonitor Monitor(&Dispatcher);
    auto* Port = Monitor.AddPort(std::make_unique<test::TRecordingPort>("P"));
    Bind(Monitor, Journal);
    bool Cut = true;
    Monitor.OnEvent = [&](TCustomPortMonitor* Sender, const TPortMonitorEvent& E) {
        Journal.Tell("event " + E.Text);
        if (std::exchange(Cut, false))
            Sender->SetDelivery(pedNone); // the batch ends after its first event
    };
    Monitor.SetLagLimitMs(60000);
    PostAged(Monitor, Port, pmkDisplay, "f1", 1, 0);
    PostAged(Monitor, Port, pmkDisplay, "f2", 2, 0);
    PostAged(Monitor, Port, pmkApplication, "f3", 3, 0);
    Monitor.SetDelivery(pedSynchronized);
    // The batch of the three waits for the main thread; then late ones come.
    ASSERT_TRUE(test::PollUntil([&] { return Dispatcher.PendingCount() == 1; }));
    PostAged(Monitor, Port, pmkDisplay, "late", 4, HourNs);
    ASSERT_TRUE(test::PollUntil([&] { return Journal.RecordCount() == 4; }));
    ASSERT_TRUE(Dispatcher.PumpUntil([&] { return Monitor.GetDelivery() == pedNone; }, 20000));
    Monitor.SetDelivery(pedSynchronized);
    ASSERT_TRUE(Dispatcher.PumpUntil([&] { return Journal.ToldNow().size() == 2; }, 20000));
    Dispatcher.ProcessPending(50);
    EXPECT_EQ(Journal.ToldNow(), (Texts{"event f1", "gap P 3 2-4"}));
    EXPECT_EQ(Port->LastDisplayText.Get(), "late");
    EXPECT_EQ(Port->LastApplicationText.Get(), "f3");
    EXPECT_EQ(Monitor.LagSkippedCount(), 3U);
}

// While the main thread is held, what waits for it stays within half the
// queue's bounds: the posted events always find room, so every one is
// recorded and none is dropped; the windows get the rest and one gap.
TEST(PortMonitorRecord, AHeldMainThreadCostsTheWindowsTheirBacklogButNeverTheRecord) {
    THeadlessDispatcher Dispatcher;
    TJournal Journal;
    TCustomPortMonitor Monitor(&Dispatcher);
    auto* Port = Monitor.AddPort(std::make_unique<test::TRecordingPort>("P"));
    Bind(Monitor, Journal);
    Monitor.SetQueueLimit(100);
    Monitor.SetLagLimitMs(60000);
    Monitor.SetDelivery(pedSynchronized);
    uint64_t Gapped = 0;
    Monitor.OnGap = [&](TCustomPortMonitor*, TCustomPortItem*, uint64_t Count, TDateTime,
                        TDateTime) { Gapped += Count; };
    size_t Posted = 0;
    for (int Round = 0; Round < 20; ++Round) {
        for (int I = 0; I < 50; ++I)
            Monitor.PostPortMessage(Port, pmkApplication, std::to_string(Posted++), 0);
        ASSERT_TRUE(test::PollUntil([&] { return Journal.RecordCount() == Posted; }));
        ASSERT_LE(Monitor.QueuedEventCount(), 100U);
    }
    EXPECT_EQ(Monitor.DroppedEventCount(), 0U);
    ASSERT_TRUE(Dispatcher.PumpUntil(
        [&] { return Journal.ToldNow().size() + Gapped == Posted && Monitor.DeliveryLagMs() == 0; },
        20000));
    EXPECT_GT(Gapped, 0U);
    EXPECT_EQ(Monitor.LagSkippedCount(), Gapped);
    EXPECT_EQ(Journal.ToldNow().back(), "event 999");
    EXPECT_EQ(Port->LastApplicationText.Get(), "999");
}

// Whoever waits for the record (a system that stopped) is told after every
// event posted before, or at once when nothing waits.
TEST(PortMonitorRecord, AfterRecordedComesAfterEveryEventPostedBefore) {
    THeadlessDispatcher Dispatcher;
    TJournal Journal;
    TCustomPortMonitor Monitor(&Dispatcher);
    auto* Port = Monitor.AddPort(std::make_unique<test::TRecordingPort>("P"));
    Bind(Monitor, Journal);
    bool AtOnce = false;
    Monitor.AfterRecorded([&] { AtOnce = true; });
    EXPECT_TRUE(AtOnce);
    for (int I = 0; I < 300; ++I)
        Monitor.PostPortMessage(Port, pmkApplication, std::to_string(I), 0);
    Monitor.AfterRecorded([&] {
        TPortMonitorEvent Mark;
        Mark.Text = "stopped";
        Journal.Record(Mark);
    });
    Monitor.SetDelivery(pedSynchronized);
    ASSERT_TRUE(test::PollUntil([&] { return Journal.RecordCount() == 301; }));
    EXPECT_EQ(Journal.RecordedNow().back(), "stopped");
}

} // namespace
