// Where a shown trace window's lines are: the Message column fills the window,
// the view follows the newest line, and it holds still while the operator
// reads (paused, or an older call opened).
#include "PortWindowTestSupport.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>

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

} // namespace
