// Where a shown trace window's lines are: the Message column fills the window,
// the view follows the newest line, and it holds still while the operator
// reads (paused, or an older call opened).
#include "PortWindowTestSupport.h"

#include "app/HistoryTraceWindow.h"

#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using namespace tessaline;
using namespace tessaline::test;

namespace {

// A window of the default size, shown, with calls kept apart.
struct TShownWindow {
    explicit TShownWindow(bool SeparateCalls = true) {
        F.Host.Settings.SeparateCalls = SeparateCalls;
        W.ApplyDisplaySettings();
        W.resize(W.sizeHint());
        W.show();
        QApplication::processEvents();
    }

    // Count lines under the current call, then a flush and a layout.
    void Feed(int Count, const std::string& Text = "line") {
        for (int I = 0; I < Count; ++I)
            W.AddEvent(F.Message(pmkApplication, Text + " " + std::to_string(I)));
        W.FlushPendingLines();
        QApplication::processEvents();
    }
    void Call(int Trunk, int Lines) {
        W.AddEvent(F.NewCall(Trunk));
        Feed(Lines);
    }

    const TTraceNode* TopNode() { return W.Model().NodeOf(Tree().indexAt(QPoint(0, 0))); }
    QModelIndex CallIndex(int Row) { return W.Model().index(Row, 0); }
    QTreeView& Tree() { return W.Tree(); }
    QScrollBar& Bar() { return *Tree().verticalScrollBar(); }
    bool InView(const QModelIndex& Index) {
        return Tree().viewport()->rect().intersects(Tree().visualRect(Index));
    }

    TTraceFixture F;
    TfrmPort& W = F.Open();
};

TEST(PortWindowScroll, MessageColumnFillsTheWindowAndScrollsOnlyForAWiderMessage) {
    TShownWindow S(false);
    S.Feed(3);
    QTreeView& Tree = S.Tree();
    const QHeaderView& Header = *Tree.header();
    const auto RightEdge = [&] {
        return Header.sectionViewportPosition(TPortTraceModel::ColMessage) +
               Header.sectionSize(TPortTraceModel::ColMessage);
    };
    for (const int Width : {446, 900, 300}) {
        SCOPED_TRACE(Width);
        S.W.resize(Width, 250);
        QApplication::processEvents();
        EXPECT_EQ(RightEdge(), Tree.viewport()->width());
        EXPECT_EQ(Tree.horizontalScrollBar()->maximum(), 0);
    }
    const std::string Long(150, 'W');
    S.Feed(1, Long);
    const int Needed = Tree.fontMetrics().horizontalAdvance(QString::fromStdString(Long + " 0"));
    EXPECT_GT(Header.sectionSize(TPortTraceModel::ColMessage), Needed);
    EXPECT_GT(Tree.horizontalScrollBar()->maximum(), 0);
    // A window wider than the message: filled again, no scroll bar.
    S.W.resize(Needed + 400, 250);
    QApplication::processEvents();
    EXPECT_EQ(RightEdge(), Tree.viewport()->width());
    EXPECT_EQ(Tree.horizontalScrollBar()->maximum(), 0);
}

TEST(PortWindowScroll, PausedTheTopRowStaysWhileCallsArriveAndTheOperatorFolds) {
    TShownWindow S;
    S.Call(1, 60);
    S.Bar().setValue(20); // reading inside the first call
    S.F.Host.Paused = true;
    const TTraceNode* Top = S.TopNode();
    ASSERT_NE(Top, nullptr);

    // A new call would fold the first one: not while paused.
    S.Call(2, 10);
    EXPECT_EQ(S.TopNode(), Top);
    EXPECT_EQ(S.Bar().value(), 20);
    EXPECT_TRUE(S.Tree().isExpanded(S.CallIndex(0)));

    // The operator folds the call in progress: as its lines keep coming it
    // stays folded, and the rows stay where they are.
    const QModelIndex Second = S.CallIndex(1);
    S.Tree().collapse(Second);
    QApplication::processEvents();
    S.Feed(30);
    EXPECT_FALSE(S.Tree().isExpanded(Second));
    EXPECT_EQ(S.TopNode(), Top);
    EXPECT_EQ(S.Bar().value(), 20);

    // Following again: the first call is folded after all, the newest line shown.
    S.F.Host.Paused = false;
    S.Bar().setValue(S.Bar().maximum());
    S.Feed(5);
    EXPECT_FALSE(S.Tree().isExpanded(S.CallIndex(0)));
    EXPECT_TRUE(S.Tree().isExpanded(Second));
    EXPECT_EQ(S.Bar().value(), S.Bar().maximum());
    EXPECT_TRUE(S.InView(S.W.Model().index(S.W.Model().rowCount(Second) - 1, 0, Second)));
}

TEST(PortWindowScroll, AnOlderCallOpenedWhileFollowingStaysInView) {
    TShownWindow S;
    for (int Trunk = 1; Trunk <= 3; ++Trunk)
        S.Call(Trunk, 2);
    // Everything fits: the view is at its bottom and follows the newest line.
    ASSERT_EQ(S.Bar().maximum(), 0);
    const QModelIndex Older = S.CallIndex(0);
    ASSERT_FALSE(S.Tree().isExpanded(Older));

    // Opened by the operator, the older call is read: lines that arrive no
    // longer scroll it away.
    S.Tree().expand(Older);
    S.Feed(40);
    EXPECT_TRUE(S.InView(Older));
    EXPECT_TRUE(S.InView(S.W.Model().index(1, 0, Older)));
    EXPECT_GT(S.Bar().maximum(), 0);
    EXPECT_EQ(S.Bar().value(), 0);

    // Scrolled back to the bottom, the window follows again.
    S.Bar().setValue(S.Bar().maximum());
    S.Feed(20);
    EXPECT_EQ(S.Bar().value(), S.Bar().maximum());
    EXPECT_FALSE(S.InView(Older));
}

// A row brought into view, whatever brings it there, moves the view up or
// down only: with a message wider than the window, the columns stay where
// the operator scrolled them, in the live and in the read-only window.
void ExpectNoSidewaysScroll(QWidget& Window, QTreeView& Tree, const TPortTraceModel& Model) {
    QScrollBar& Sideways = *Tree.horizontalScrollBar();
    QScrollBar& Upright = *Tree.verticalScrollBar();
    // The message cells of the lines, in the order they are shown.
    std::vector<QModelIndex> Cells;
    Model.ForEachShown([&](const TTraceNode&, const QModelIndex& Index) {
        Cells.push_back(Index.siblingAtColumn(TPortTraceModel::ColMessage));
    });
    ASSERT_GT(Cells.size(), 10u);
    // A height at which the lowest line in view is cut off: a click on it
    // brings it into view (the view does so a moment after the click).
    const auto CutLine = [&] {
        const int Bottom = Tree.viewport()->height() - 1;
        const QModelIndex Index = Tree.indexAt(QPoint(10, Bottom));
        return Tree.visualRect(Index).bottom() > Bottom ? Index : QModelIndex();
    };
    Upright.setValue(0);
    for (int Height = 250; Height < 300 && !CutLine().isValid(); ++Height) {
        Window.resize(446, Height);
        QApplication::processEvents();
    }
    ASSERT_GT(Sideways.maximum(), 0);
    ASSERT_GT(Upright.maximum(), 0);
    const QModelIndex Cut = CutLine().siblingAtColumn(TPortTraceModel::ColMessage);
    ASSERT_TRUE(Cut.isValid());
    const QModelIndex Third = Cells[2];
    const QModelIndex Fourth = Cells[3];
    const QModelIndex Last = Cells.back();
    struct TCase {
        const char* Name;
        QModelIndex Current; // the line that becomes current
        std::function<void()> Act;
    };
    const TCase Cases[] = {
        {"click on the message of a line cut off", Cut,
         [&] {
             QTest::mouseClick(Tree.viewport(), Qt::LeftButton, {},
                               QPoint(Tree.viewport()->width() / 2, Tree.viewport()->height() - 1));
             EXPECT_TRUE(QTest::qWaitFor([&] { return Upright.value() > 0; }, 10000));
         }},
        {"current index on a message cell out of view", Last, [&] { Tree.setCurrentIndex(Last); }},
        {"key down", Fourth,
         [&] {
             Tree.setCurrentIndex(Third);
             QTest::keyClick(&Tree, Qt::Key_Down);
         }},
        {"scrolled to the line", Last,
         [&] {
             Tree.setCurrentIndex(Last);
             Tree.scrollTo(Last, QAbstractItemView::PositionAtCenter);
         }},
    };
    for (const TCase& Case : Cases) {
        for (const int Left : {0, Sideways.maximum() / 3}) {
            SCOPED_TRACE(std::string(Case.Name) + ", left at " + std::to_string(Left));
            Tree.setCurrentIndex({});
            Upright.setValue(0);
            Sideways.setValue(Left);
            QApplication::processEvents();
            Case.Act();
            QApplication::processEvents();
            EXPECT_EQ(Tree.currentIndex(), Case.Current);
            EXPECT_EQ(Sideways.value(), Left);
            // Up or down, the line is brought into view as before.
            const QRect Row = Tree.visualRect(Tree.currentIndex());
            EXPECT_GE(Row.top(), 0);
            EXPECT_LE(Row.bottom(), Tree.viewport()->height());
        }
    }
    // The operator's own sideways key still moves it.
    Tree.setCurrentIndex(Third);
    Sideways.setValue(0);
    QTest::keyClick(&Tree, Qt::Key_Right);
    EXPECT_GT(Sideways.value(), 0);
}

TEST(PortWindowScroll, TheViewMovesSidewaysOnlyWhenTheOperatorMovesIt) {
    const std::string Long = "Prompt " + std::string(300, 'W');
    {
        SCOPED_TRACE("live window");
        TShownWindow S(false);
        S.Feed(5);
        S.Feed(1, Long);
        S.Feed(40);
        ExpectNoSidewaysScroll(S.W, S.Tree(), S.W.Model());
    }
    {
        SCOPED_TRACE("history window");
        TTraceFixture F;
        std::vector<THistoryEvent> Recorded;
        for (int I = 0; I < 45; ++I)
            Recorded.push_back(HistoryEventFromPortEvent(
                "Local", F.Message(pmkApplication, I == 5 ? Long : "line " + std::to_string(I)),
                ""));
        THistoryCall Call;
        Call.System = "Local";
        Call.Port = "Port 1";
        TfrmHistoryTrace Past(Call, Recorded, TTraceLineOptions{}, true);
        Past.show();
        QApplication::processEvents();
        ExpectNoSidewaysScroll(Past, Past.Tree(), Past.Model());
    }
}

// The header is measured once, not at every batch of lines, yet it still
// reads as a stock header with the same columns and font would.
TEST(PortWindowScroll, TheHeaderMeasuresAsAStockOneThroughLinesFontAndColumns) {
    TShownWindow S;
    QHeaderView& Header = *S.Tree().header();
    QHeaderView Stock(Qt::Horizontal);
    Stock.setModel(&S.W.Model());
    Stock.setSectionHidden(TPortTraceModel::ColTree, true);
    const auto Same = [&] {
        Stock.setFont(Header.font());
        EXPECT_EQ(Header.sizeHint(), Stock.sizeHint());
    };
    Same();
    const QSize Before = Header.sizeHint();
    S.Call(1, 30);
    EXPECT_EQ(Header.sizeHint(), Before);
    QFont Big = Header.font();
    Big.setPointSize(Big.pointSize() * 3);
    Header.setFont(Big);
    EXPECT_GT(Header.sizeHint().height(), Before.height());
    Same();
    S.Tree().setColumnHidden(TPortTraceModel::ColTime, true);
    Stock.setSectionHidden(TPortTraceModel::ColTime, true);
    Same();
}

TEST(PortWindowScroll, AppliedSettingsLeaveTheCallsAsTheyAre) {
    for (const bool Paused : {false, true}) {
        SCOPED_TRACE(Paused ? "paused" : "following");
        TShownWindow S;
        for (int Trunk = 1; Trunk <= 3; ++Trunk)
            S.Call(Trunk, 3);
        // The operator opens the first call and folds none.
        S.Tree().expand(S.CallIndex(0));
        S.F.Host.Paused = Paused;
        // Two calls in one batch: while paused, the third call's fold waits.
        S.W.AddEvent(S.F.NewCall(4));
        S.W.AddEvent(S.F.Message(pmkApplication, "in the fourth"));
        S.W.AddEvent(S.F.NewCall(5));
        S.Feed(2);
        const std::vector<bool> Open = {true, false, Paused, Paused, true};
        const auto ExpectOpen = [&] {
            for (int Row = 0; Row < 5; ++Row)
                EXPECT_EQ(S.Tree().isExpanded(S.CallIndex(Row)), Open[size_t(Row)]) << Row;
        };
        ExpectOpen();
        // The preferences' OK (a skin, the highlight rules) and a change of
        // language apply the settings again: no call is folded or opened.
        S.W.ApplyDisplaySettings();
        S.W.Retranslate();
        QApplication::processEvents();
        ExpectOpen();
        S.Feed(1);
        ExpectOpen();
    }
}

TEST(PortWindowScroll, ACallOptionChangeFoldsOrOpensEveryCall) {
    TShownWindow S;
    for (int Trunk = 1; Trunk <= 3; ++Trunk)
        S.Call(Trunk, 2);
    S.Tree().expand(S.CallIndex(0));
    S.F.Host.Settings.SeparateCalls = false;
    S.W.ApplyDisplaySettings();
    for (int Row = 0; Row < 3; ++Row)
        EXPECT_TRUE(S.Tree().isExpanded(S.CallIndex(Row))) << Row;
    S.F.Host.Settings.SeparateCalls = true;
    S.W.ApplyDisplaySettings();
    EXPECT_FALSE(S.Tree().isExpanded(S.CallIndex(0)));
    EXPECT_FALSE(S.Tree().isExpanded(S.CallIndex(1)));
    EXPECT_TRUE(S.Tree().isExpanded(S.CallIndex(2)));
}

} // namespace
