// The calls view offscreen, fed through its table, whose steady clock the
// test moves by hand.
#include "views/CallsView.h"

#include "support/HistoryEvents.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tessaline {
namespace {

constexpr int64_t T0 = 1'765'000'000'000;

// A calls table whose clock the test moves by hand, a view over it, and a tester on each of the
// view's two models.
class CallsViewTest : public ::testing::Test {
public: // the cases of a table reach them too
    void SetUp() override {
        View = std::make_unique<TfrmCalls>(Table);
        // Shown is the sorted and filtered model the grid displays; Model, checked just below, is
        // the model it draws from.
        Tester = std::make_unique<QAbstractItemModelTester>(
            &View->Shown(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        SourceTester = std::make_unique<QAbstractItemModelTester>(
            &View->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // An event that the monitor took in at Arrived (0: now).
    void Event(THistoryEvent Event, int64_t Arrived = 0) {
        // An Arrived of 0 falls back to the current clock, so 0 cannot itself be passed as an
        // arrival time.
        Table.AddEvent(std::move(Event), Arrived ? Arrived : Steady.load());
    }
    // The clock counts nanoseconds: Wait(1'000) moves it on 1'000'000'000, one second.
    void Wait(int64_t Ms) { Steady += Ms * 1'000'000; }
    void NewCall(const std::string& System, const std::string& Port, int64_t At,
                 const std::string& Calling, const std::string& Dialed = "200") {
        Event(test::NewCallEvent(System, Port, At, Calling, Dialed));
    }
    void EndCall(const std::string& System, const std::string& Port, int64_t At) {
        Event(test::CallEndEvent(System, Port, At));
    }
    // One column of the rows shown, top to bottom.
    std::vector<std::string> Column(int Column) {
        // Flushes first, so calls added since the last flush are in the rows read.
        View->Model().Flush();
        std::vector<std::string> Texts;
        const auto& Shown = View->Shown();
        for (int Row = 0; Row < Shown.rowCount(); ++Row)
            Texts.push_back(Shown.index(Row, Column).data().toString().toStdString());
        return Texts;
    }
    void SortBy(int Column, Qt::SortOrder Order) { View->Grid().sortByColumn(Column, Order); }

    // Starts far from zero, so an arrival read from it is never the 0 that Event takes for now.
    std::atomic<int64_t> Steady{5'000'000'000'000}; // nanoseconds
    // Declared after Steady, so Steady is built before the table whose clock reads it.
    TCallsTable Table{100, [this] { return Steady.load(); }};
    // Declared after the table, so the view is destroyed before the table it shows.
    std::unique_ptr<TfrmCalls> View;
    std::unique_ptr<QAbstractItemModelTester> Tester;
    std::unique_ptr<QAbstractItemModelTester> SourceTester;
};

using TTexts = std::vector<std::string>;

TEST_F(CallsViewTest, RowsAppearAtTheFlushNewestFirstWithEveryColumn) {
    NewCall("Local", "Port 2", T0, "555-1234");
    THistoryEvent State;
    State.System = "Local";
    State.Port = "Port 2";
    State.UtcMs = T0 + 100;
    State.Kind = pmkConversation;
    State.Text = "State - Greeting!Main";
    // Rows are built only at a flush, so these conversation events are applied to the call on Port
    // 2 before its row exists.
    Event(State);
    State.Text = "Prompt Name - /p/hello.wav";
    Event(State);
    EXPECT_EQ(View->Shown().rowCount(), 0); // not flushed yet
    NewCall("Branch", "Port 10", T0 + 1000, "777", "300");
    // Unsorted, the rows come newest first: Port 10 started at T0 + 1000, after Port 2.
    EXPECT_EQ(Column(TCallsModel::colPort), (TTexts{"Port 10", "Port 2"}));
    const auto Text = [&](int Row, int Column) {
        return View->Shown().index(Row, Column).data().toString().toStdString();
    };
    EXPECT_EQ(Text(1, TCallsModel::colSystem), "Local");
    EXPECT_EQ(Text(1, TCallsModel::colCalling), "555-1234");
    EXPECT_EQ(Text(1, TCallsModel::colDialed), "200");
    EXPECT_EQ(Text(1, TCallsModel::colForwarded), "");
    // With no reason given, this call shows reason 2.
    EXPECT_EQ(Text(1, TCallsModel::colReason), "2");
    // The last state shown is "Greeting", not the whole text "State - Greeting!Main".
    EXPECT_EQ(Text(1, TCallsModel::colLastState), "Greeting");
    // Prompts counts one for the one prompt event.
    EXPECT_EQ(Text(1, TCallsModel::colPrompts), "1");
    EXPECT_EQ(Text(1, TCallsModel::colEnd), "Active");
    // The start shows as a date and time with the 19 characters of this pattern; only the length
    // is checked.
    EXPECT_EQ(Text(1, TCallsModel::colStart).size(), std::string("yyyy-mm-dd hh:nn:ss").size());
    EndCall("Local", "Port 2", T0 + 65'000);
    View->Model().Flush();
    EXPECT_EQ(Text(1, TCallsModel::colEnd), "Ended");
    // The call ended 65'000 ms after it started: 1 minute 5 seconds, written m:ss.
    EXPECT_EQ(Text(1, TCallsModel::colDuration), "1:05");
    // Shown calls over all calls: with no filter, 2 of 2.
    EXPECT_EQ(View->CountLabel().text().toStdString(), "2 of 2 calls");
}

TEST_F(CallsViewTest, DurationOfAnOpenCallCountsOnFromItsSystemsLatestEventAndSortsLive) {
    NewCall("Local", "Port 1", T0, "1");
    NewCall("Local", "Port 2", T0 + 10'000, "2");
    EndCall("Local", "Port 2", T0 + 70'000); // 60 s
    SortBy(TCallsModel::colDuration, Qt::DescendingOrder);
    // The system's latest event says the open call has gone on 70 s so far.
    EXPECT_EQ(Column(TCallsModel::colDuration), (TTexts{"1:10", "1:00"}));
    // 3'655 s of idle on top of the open call's 70 s gives 3'725 s, shown as 1:02:05 in h:mm:ss.
    Wait(3'655'000); // idle since: the open call counts on, the ended one does not
    // Tick updates the live durations; the descending sort then keeps the open call on top.
    View->Model().Tick();
    EXPECT_EQ(Column(TCallsModel::colDuration), (TTexts{"1:02:05", "1:00"}));
    EXPECT_EQ(Column(TCallsModel::colCalling), (TTexts{"1", "2"}));
    // A negative duration shows as zero.
    EXPECT_EQ(TCallsModel::DurationText(-5).toStdString(), "0:00");
}

TEST_F(CallsViewTest, ALateDeliveredShortCallShowsItsRealDuration) {
    // Took is when the monitor took the start in; the event is handed to the table five minutes
    // later with that time.
    const int64_t Took = Steady;
    Wait(300'000); // the system's events reach the table five minutes late
    Event(test::NewCallEvent("Late", "Port 1", T0, "1"), Took);
    EXPECT_EQ(Column(TCallsModel::colDuration), (TTexts{"0:00"}));
    Wait(60'000);
    View->Model().Tick();
    // A minute passes on the clock and Tick runs, yet the open call still shows 0:00.
    EXPECT_EQ(Column(TCallsModel::colDuration), (TTexts{"0:00"})); // not stretched by the wait
    EXPECT_EQ(Column(TCallsModel::colEnd), (TTexts{"Active"}));
    // The end is taken in 2'500'000'000 ns, 2.5 s, after the start, matching the 2'500 ms between
    // the two event times.
    Event(test::CallEndEvent("Late", "Port 1", T0 + 2'500), Took + 2'500'000'000);
    // 2'500 ms shows as 0:02, whole seconds only.
    EXPECT_EQ(Column(TCallsModel::colDuration), (TTexts{"0:02"}));
    EXPECT_EQ(Column(TCallsModel::colEnd), (TTexts{"Ended"}));
    const std::vector<THistoryCall> Shown = View->ShownCalls();
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].DurationMs(), 2'500);
}

TEST_F(CallsViewTest, ACallThatEndedIsNeverActiveHoweverItEnded) {
    using TEnd = std::function<void(CallsViewTest&, const std::string& System)>;
    struct TCase {
        const char* System;
        // Each way ends the call on Port 1 5 s after it started, so every case expects 0:05.
        TEnd End; // ends the system's call on Port 1 at T0 + 5 s
        const char* EndText;
        // Only "By next call" keeps an active call: the new call on Port 1 ends the old one and
        // stays open itself.
        TTexts ActiveAfter; // the calling numbers of its active calls then
    };
    const TCase Cases[] = {
        {"By end",
         [](CallsViewTest& T, const std::string& S) { T.EndCall(S, "Port 1", T0 + 5'000); },
         "Ended",
         {}},
        {"By next call",
         [](CallsViewTest& T, const std::string& S) { T.NewCall(S, "Port 1", T0 + 5'000, "2"); },
         "Next call",
         {"2"}},
        {"By stop",
         [](CallsViewTest& T, const std::string& S) {
             T.Event(test::HistoryEvent(S, "Port 1", T0 + 5'000, pmkConversation, "Bye"));
             // The last event comes first, at T0 + 5 s; the stop then ends the open call there, as
             // Interrupted.
             T.Table.RecordSystemStopped(S);
         },
         "Interrupted",
         {}},
    };
    // Ascending start puts the call ended at T0 first, where at(0) reads it.
    SortBy(TCallsModel::colStart, Qt::AscendingOrder);
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.System);
        // The system filter narrows the rows to this case's system, so calls left from earlier
        // cases do not show.
        View->SystemBox().setText(QString::fromLatin1(Case.System));
        View->ActiveBox().setChecked(true);
        NewCall(Case.System, "Port 1", T0, "1");
        EXPECT_EQ(Column(TCallsModel::colCalling), (TTexts{"1"}));
        Case.End(*this, Case.System);
        // Ten idle minutes and a Tick must neither bring the ended call back among the active ones
        // nor lengthen its 0:05.
        Wait(600'000); // the system idle ten minutes since
        View->Model().Tick();
        EXPECT_EQ(Column(TCallsModel::colCalling), Case.ActiveAfter);
        View->ActiveBox().setChecked(false);
        EXPECT_EQ(Column(TCallsModel::colEnd).at(0), Case.EndText);
        EXPECT_EQ(Column(TCallsModel::colDuration).at(0), "0:05");
        // The call taken from the view's rows must also carry an end, not Open.
        EXPECT_NE(View->ShownCalls().at(0).HowEnded, THistoryCallEnd::Open);
    }
}

TEST_F(CallsViewTest, RowsLeavingFromTheMiddleKeepTheModelAndItsViewsConsistent) {
    // Six calls at most, against 24 made across the loops, so calls leave all the way through.
    Table.SetMaxCalls(6);
    // A quiet system's calls stay while a busy one's oldest leave from
    // between them, under each sorting and with a filter.
    const std::pair<int, Qt::SortOrder> Sorts[] = {{TCallsModel::colStart, Qt::AscendingOrder},
                                                   {TCallsModel::colDuration, Qt::DescendingOrder},
                                                   {TCallsModel::colSystem, Qt::AscendingOrder}};
    // Made numbers the busy calls across all sorts and rounds, keeping their start times and
    // calling numbers distinct.
    int Made = 0;
    for (const auto& [SortColumn, Order] : Sorts) {
        SortBy(SortColumn, Order);
        for (int Round = 0; Round < 4; ++Round) {
            // Four quiet calls per sort, alternating between two ports.
            NewCall("Quiet", "Port " + std::to_string(Made % 2), T0 + Made * 1000,
                    "q" + std::to_string(Made));
            for (int I = 0; I < 5; ++I, ++Made) {
                // Busy calls cycle over three ports; the extra millisecond keeps each start apart
                // from the quiet call made with the same Made.
                NewCall("Busy", "Port " + std::to_string(I % 3), T0 + Made * 1000 + 1,
                        "b" + std::to_string(Made));
                if (I == 2)
                    View->Model().Flush(); // some leave, some join, some change
            }
            View->Model().Flush();
            // On odd rounds only numbers containing "q", the quiet calls, pass the filter; on even
            // rounds the filter is cleared.
            View->NumberBox().setText(Round % 2 ? QStringLiteral("q") : QString());
            View->Model().Tick();
            // The model's rows are the table's, in order.
            const std::vector<THistoryCall> Rows = Table.Rows();
            // The source model must hold exactly the table's rows, in the table's order and with
            // the same end, whatever the sort or filter.
            ASSERT_EQ(View->Model().rowCount(), int(Rows.size()));
            for (int Row = 0; Row < View->Model().rowCount(); ++Row) {
                EXPECT_EQ(View->Model().CallAt(Row)->Id, Rows[size_t(Row)].Id);
                EXPECT_EQ(View->Model().CallAt(Row)->HowEnded, Rows[size_t(Row)].HowEnded);
            }
        }
    }
    // The quiet system keeps its share: the busy one cannot push its calls out.
    std::vector<std::string> Systems;
    for (const THistoryCall& Call : Table.Rows())
        Systems.push_back(Call.System);
    // Of the six calls kept, at least two are the quiet system's.
    EXPECT_GE(std::count(Systems.begin(), Systems.end(), "Quiet"), 2);
    EXPECT_EQ(View->Model().rowCount(), 6);
}

TEST_F(CallsViewTest, SortsEveryKindOfColumnBothWays) {
    // The ports 9, 10 and 100, and the calling numbers 4, 30 and 200, sort in number order in the
    // cases below, where text order would put 10 and 100 before 9.
    NewCall("b", "Port 10", T0 + 2, "30");
    NewCall("A", "Port 9", T0 + 1, "4");
    NewCall("c", "Port 100", T0 + 3, "200");
    struct TCase {
        int Column;
        Qt::SortOrder Order;
        TTexts Ports;
    };
    const TCase Cases[] = {
        {TCallsModel::colPort, Qt::AscendingOrder, {"Port 9", "Port 10", "Port 100"}},
        {TCallsModel::colPort, Qt::DescendingOrder, {"Port 100", "Port 10", "Port 9"}},
        {TCallsModel::colSystem, Qt::AscendingOrder, {"Port 9", "Port 10", "Port 100"}},
        {TCallsModel::colStart, Qt::AscendingOrder, {"Port 9", "Port 10", "Port 100"}},
        {TCallsModel::colStart, Qt::DescendingOrder, {"Port 100", "Port 10", "Port 9"}},
        {TCallsModel::colCalling, Qt::AscendingOrder, {"Port 9", "Port 10", "Port 100"}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Column);
        SortBy(Case.Column, Case.Order);
        EXPECT_EQ(Column(TCallsModel::colPort), Case.Ports);
    }
}

TEST_F(CallsViewTest, FiltersByNumberSystemPortAndActivityAsCallsChange) {
    NewCall("Local", "Port 1", T0, "555-1234", "200");
    NewCall("Local", "Port 2", T0 + 1, "999", "555");
    NewCall("Branch", "Port 1", T0 + 2, "42", "300");
    SortBy(TCallsModel::colStart, Qt::AscendingOrder);
    const auto Calling = [&] { return Column(TCallsModel::colCalling); };
    View->NumberBox().setText(QStringLiteral("555"));
    // "555" matches the calling number of the first call and the dialed number of the second.
    EXPECT_EQ(Calling(), (TTexts{"555-1234", "999"}));
    // "local" finds the system "Local" in either case, and "2" matches "Port 2".
    View->SystemBox().setText(QStringLiteral("local"));
    View->PortBox().setText(QStringLiteral("2"));
    EXPECT_EQ(Calling(), (TTexts{"999"}));
    View->NumberBox().clear();
    View->SystemBox().clear();
    View->PortBox().clear();
    View->ActiveBox().setChecked(true);
    // All three calls are still open, so the active filter keeps them all.
    EXPECT_EQ(Calling(), (TTexts{"555-1234", "999", "42"}));
    // A call that ends leaves the active ones at the next flush; a new one joins.
    EndCall("Local", "Port 2", T0 + 5);
    NewCall("Branch", "Port 3", T0 + 6, "7");
    // Reading the column flushes: the ended call on Port 2 leaves the active rows and the new call
    // on Port 3 joins them.
    EXPECT_EQ(Calling(), (TTexts{"555-1234", "42", "7"}));
    // Three active calls shown out of the table's four.
    EXPECT_EQ(View->CountLabel().text().toStdString(), "3 of 4 calls");
    EXPECT_EQ(View->ShownCalls().size(), 3u);
    // ShownCalls follows the displayed order, so the newest start is last.
    EXPECT_EQ(View->ShownCalls()[2].CallingNumber, "7");
}

TEST_F(CallsViewTest, BoundedTableDropsRowsFromTheViewToo) {
    Table.SetMaxCalls(2);
    NewCall("Local", "Port 1", T0, "1");
    NewCall("Local", "Port 2", T0 + 1, "2");
    // A flush: the model now holds calls 1 and 2.
    Column(0);
    NewCall("Local", "Port 3", T0 + 2, "3");
    NewCall("Local", "Port 4", T0 + 3, "4");
    // Between two flushes the view keeps the rows it had, as they were.
    ASSERT_NE(View->Model().CallAt(0), nullptr);
    EXPECT_EQ(View->Model().CallAt(0)->CallingNumber, "1");
    // Only two rows are in the model, so row 2 is no call.
    EXPECT_EQ(View->Model().CallAt(2), nullptr);
    SortBy(TCallsModel::colStart, Qt::AscendingOrder);
    // Reading the column flushes; the table kept only the two newest calls.
    EXPECT_EQ(Column(TCallsModel::colCalling), (TTexts{"3", "4"}));
}

TEST_F(CallsViewTest, ActivatingARowAsksForThatCallsTrace) {
    NewCall("Local", "Port 1", T0, "1");
    NewCall("Local", "Port 2", T0 + 1, "2");
    SortBy(TCallsModel::colStart, Qt::AscendingOrder);
    Column(0);
    std::vector<std::string> Asked;
    View->OnOpenCall = [&](const THistoryCall& Call) { Asked.push_back(Call.Port); };
    // Row 1 of the ascending rows is the call on Port 2; activating it hands that call to
    // OnOpenCall.
    View->Grid().setCurrentIndex(View->Shown().index(1, 0));
    Q_EMIT View->Grid().activated(View->Grid().currentIndex());
    EXPECT_EQ(Asked, (std::vector<std::string>{"Port 2"}));
    // The focused call follows the grid's current row.
    ASSERT_NE(View->FocusedCall(), nullptr);
    EXPECT_EQ(View->FocusedCall()->CallingNumber, "2");
}

// Closed in its window, the view takes nothing in while calls come and go; a
// second view on its own table, shown and fed the same calls, flushes by its
// timers meanwhile. Shown again, the hidden one takes every change in at
// once, in one flush.
TEST_F(CallsViewTest, AViewHiddenInItsWindowTakesNoChangesUntilShownThenAllInOneFlush) {
    QWidget Window;
    View->setParent(&Window);
    // The guard is declared after Window, so it runs first and takes the view back out before the
    // window's destructor can delete it; the fixture's pointer then deletes it once.
    const auto Unparent = qScopeGuard([this] { View->setParent(nullptr); }); // the fixture's
    Window.show();
    View->hide();
    // A second table on the same hand-moved clock, fed the same events, shows what a visible view
    // does meanwhile.
    TCallsTable SeenTable{100, [this] { return Steady.load(); }};
    TfrmCalls Seen(SeenTable, &Window);
    Seen.show();
    QSignalSpy Inserted(&View->Model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy Changed(&View->Model(), &QAbstractItemModel::dataChanged);
    const auto Both = [&](const THistoryEvent& Event) {
        Table.AddEvent(Event, Steady.load());
        SeenTable.AddEvent(Event, Steady.load());
    };
    // Waits up to 20 s, pumping events, until the visible view's timer has flushed the given
    // number of rows.
    const auto SeenRows = [&](int Rows) {
        const QDeadlineTimer Deadline(20000);
        while (Seen.Model().rowCount() != Rows && !Deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return Seen.Model().rowCount() == Rows;
    };
    for (int Call = 0; Call < 3; ++Call) {
        const std::string Port = "Port " + std::to_string(Call);
        Both(test::NewCallEvent("Local", Port, T0 + Call * 1000, std::to_string(Call)));
        if (Call == 1)
            Both(test::CallEndEvent("Local", "Port 0", T0 + 1500));
        ASSERT_TRUE(SeenRows(Call + 1));
    }
    EXPECT_EQ(Inserted.count(), 0);
    EXPECT_EQ(Changed.count(), 0);
    EXPECT_EQ(View->Model().rowCount(), 0);

    // Shown again, it takes all three calls in with one rowsInserted.
    View->show();
    EXPECT_EQ(Inserted.count(), 1);
    SortBy(TCallsModel::colStart, Qt::AscendingOrder);
    EXPECT_EQ(Column(TCallsModel::colCalling), (TTexts{"0", "1", "2"}));
    // Only Port 0's call ended; the other two are still open.
    EXPECT_EQ(Column(TCallsModel::colEnd), (TTexts{"Ended", "Active", "Active"}));

    // Closed again after it was seen: the same.
    View->hide();
    Inserted.clear();
    Both(test::NewCallEvent("Local", "Port 3", T0 + 3000, "3"));
    ASSERT_TRUE(SeenRows(4));
    EXPECT_EQ(Inserted.count(), 0);
    // An explicitly hidden child stays hidden when its window is shown again, so nothing is
    // inserted.
    Window.hide(); // the whole window closed: still hidden when it comes back
    Window.show();
    EXPECT_EQ(Inserted.count(), 0);
    // Exported while closed: every call as it is now.
    EXPECT_EQ(View->ShownCalls().size(), 4u);
    View->show();
    EXPECT_EQ(Inserted.count(), 1);
    // The fourth call arrives in one more flush when the view is shown.
    EXPECT_EQ(View->Model().rowCount(), 4);
}

} // namespace
} // namespace tessaline
