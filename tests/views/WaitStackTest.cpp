// The wait stack offscreen: nested waits with progress for the top one and
// pops in any order, the delayed show, the other windows disabled while a
// wait is open, the width rule, unknown ids, and Cancel taken while the
// caller waits.
#include "views/WaitStack.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace tessaline::test {
namespace {

class WaitStackTest : public ::testing::Test {
protected:
    WaitStackTest() {
        Owner->resize(400, 300);
        Owner->show();
        Other->show();
    }

    QString Shown() const { return Stack.Window()->ActionLabel()->text(); }

    std::unique_ptr<QWidget> Owner = std::make_unique<QWidget>();
    std::unique_ptr<QWidget> Other = std::make_unique<QWidget>();
    TWaitStack Stack;
};

TEST_F(WaitStackTest, NestedWaitsShowTheTopOneAndPopInAnyOrder) {
    // A window disabled for its own reasons stays disabled afterwards.
    auto Disabled = std::make_unique<QWidget>();
    Disabled->setEnabled(false);

    const int First = Stack.WaitPush(Owner.get(), QStringLiteral("Updating A..."), 0, 0, true);
    ASSERT_NE(Stack.Window(), nullptr);
    TfrmUtilWait* Window = Stack.Window();
    EXPECT_TRUE(Window->isVisible());
    EXPECT_TRUE(Window->isModal());
    EXPECT_EQ(Window->WaitLine()->text(), QStringLiteral("Please wait..."));
    EXPECT_EQ(Shown(), QStringLiteral("Updating A..."));
    EXPECT_FALSE(Window->ProgressBar()->isVisible()); // Max 0: no bar
    EXPECT_FALSE(Owner->isEnabled());
    EXPECT_FALSE(Other->isEnabled());
    EXPECT_TRUE(Window->isEnabled());

    const int Second = Stack.WaitPush(Owner.get(), QStringLiteral("Updating B..."), 10, 0, true);
    const int Third = Stack.WaitPush(Owner.get(), QStringLiteral("Updating C..."), 5, 0, true);
    EXPECT_NE(First, Second);
    EXPECT_NE(Second, Third);
    EXPECT_EQ(Stack.Window(), Window); // one window for the whole stack
    EXPECT_EQ(Shown(), QStringLiteral("Updating C..."));
    EXPECT_TRUE(Window->ProgressBar()->isVisible());

    // Progress of an entry below the top is kept, not shown.
    Stack.WaitProgress(Second, 4, 10);
    EXPECT_EQ(Shown(), QStringLiteral("Updating C..."));
    EXPECT_EQ(Window->ProgressBar()->maximum(), 5);
    Stack.WaitProgress(Third, 2, 5);
    EXPECT_EQ(Window->ProgressBar()->value(), 2);
    Stack.WaitProgress(Third, 9, 5); // counted past its end
    EXPECT_EQ(Window->ProgressBar()->value(), 5);

    // Popping an entry below the top changes nothing shown.
    Stack.WaitPop(Second);
    EXPECT_EQ(Shown(), QStringLiteral("Updating C..."));
    EXPECT_EQ(Stack.Count(), 2u);
    // Popping the top shows the one below again, with its own bar.
    Stack.WaitPop(Third);
    EXPECT_EQ(Shown(), QStringLiteral("Updating A..."));
    EXPECT_FALSE(Window->ProgressBar()->isVisible());
    EXPECT_FALSE(Owner->isEnabled());

    Stack.WaitPop(First);
    EXPECT_EQ(Stack.Window(), nullptr);
    EXPECT_EQ(Stack.Count(), 0u);
    EXPECT_TRUE(Owner->isEnabled());
    EXPECT_TRUE(Other->isEnabled());
    EXPECT_FALSE(Disabled->isEnabled());

    // Ids are not reused, and an unknown one is refused with the system's text.
    for (const int Gone : {First, Second, Third}) {
        SCOPED_TRACE(Gone);
        try {
            Stack.WaitPop(Gone);
            ADD_FAILURE() << "popped twice";
        } catch (const EWaitException& Error) {
            EXPECT_EQ(std::string(Error.what()), "WaitID [" + std::to_string(Gone) + "] not found");
        }
        EXPECT_THROW(Stack.WaitProgress(Gone, 1, 2), EWaitException);
    }
    const int Next = Stack.WaitPush(Owner.get(), QStringLiteral("Again"), 0, 0, true);
    EXPECT_GT(Next, Third);
    Stack.WaitPop(Next);
}

TEST_F(WaitStackTest, ADelayedEntryShowsAfterItsTicksUnlessPoppedFirst) {
    const int Id = Stack.WaitPush(Owner.get(), QStringLiteral("Slow"), 0, 3, false);
    TfrmUtilWait* Window = Stack.Window();
    ASSERT_NE(Window, nullptr);
    EXPECT_TRUE(Window->DelayTimer().isActive());
    EXPECT_EQ(Window->DelayTimer().interval(), 1000);
    EXPECT_FALSE(Owner->isEnabled()); // disabled at once, shown later
    for (int Tick = 1; Tick <= 2; ++Tick) {
        Stack.DelayTick();
        EXPECT_FALSE(Window->isVisible()) << Tick;
    }
    Stack.DelayTick();
    EXPECT_TRUE(Window->isVisible());
    EXPECT_EQ(Shown(), QStringLiteral("Slow"));
    Stack.DelayTick(); // stays at 0
    EXPECT_EQ(Window->DelayTicks, 0);
    Stack.WaitPop(Id);

    const int Popped = Stack.WaitPush(Owner.get(), QStringLiteral("Quick"), 0, 3, false);
    Stack.DelayTick();
    Stack.WaitPop(Popped);
    EXPECT_EQ(Stack.Window(), nullptr);
    Stack.DelayTick(); // no window: nothing
    EXPECT_TRUE(Owner->isEnabled());
}

TEST_F(WaitStackTest, ALongTextWidensTheWindowOnTheScreenAndAShortOneNeverNarrowsIt) {
    const int Short = Stack.WaitPush(Owner.get(), QStringLiteral("Short"), 0, 0, true);
    TfrmUtilWait* Window = Stack.Window();
    EXPECT_EQ(Window->width(), TfrmUtilWait::InitialWidth);
    const QString Long(200, QLatin1Char('W'));
    const int Wide = Stack.WaitPush(Owner.get(), Long, 0, 0, true);
    const int TextWidth = Window->ActionLabel()->fontMetrics().horizontalAdvance(Long);
    EXPECT_GT(Window->width(), TextWidth);
    EXPECT_GE(Window->ActionLabel()->width(), TextWidth);
    const QRect Work = Window->screen()->availableGeometry();
    EXPECT_LE(std::abs(Window->x() + Window->width() / 2 - Work.center().x()), 1);
    const int Widened = Window->width();
    Stack.WaitPop(Wide);
    EXPECT_EQ(Shown(), QStringLiteral("Short"));
    EXPECT_EQ(Window->width(), Widened);
    Stack.WaitPop(Short);
}

// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Paint)
            ++Paints;
        return QObject::eventFilter(Watched, Event);
    }
};

TEST_F(WaitStackTest, TheWindowIsPaintedBeforeThePushReturns) {
    // The caller blocks right after the push (a remote prompt update waits
    // for its answer without running the event loop): by then the window and
    // its texts must have been painted, and a progress step paints at once.
    TPaintCounter Counter;
    const int Delayed = Stack.WaitPush(Owner.get(), QStringLiteral("Later"), 0, 5, false);
    TfrmUtilWait* Window = Stack.Window();
    Window->ActionLabel()->installEventFilter(&Counter);
    const int Id =
        Stack.WaitPush(Owner.get(), QStringLiteral("Updating prompt text for R..."), 4, 0, true);
    EXPECT_TRUE(Window->isVisible());
    EXPECT_GE(Counter.Paints, 1);
    Window->ProgressBar()->installEventFilter(&Counter);
    const int Before = Counter.Paints;
    Stack.WaitProgress(Id, 1, 4);
    EXPECT_GT(Counter.Paints, Before);
    Stack.WaitPop(Id);
    Stack.WaitPop(Delayed);
}

TEST_F(WaitStackTest, CancelMarksTheTopEntryAndIsTakenWhileTheCallerWaits) {
    const int First = Stack.WaitPush(Owner.get(), QStringLiteral("Updating A..."), 0, 0, true);
    const int Second = Stack.WaitPush(Owner.get(), QStringLiteral("Updating B..."), 0, 0, true);
    TfrmUtilWait* Window = Stack.Window();
    QPushButton* Cancel = Window->CancelButton();
    ASSERT_TRUE(Cancel->isVisible());
    EXPECT_TRUE(Cancel->isEnabled());
    EXPECT_EQ(Cancel->text(), QStringLiteral("&Cancel"));
    EXPECT_TRUE(Window->rect().contains(Cancel->geometry()));
    // The click waits in the queue while the caller blocks; the caller's
    // service between the slices of its wait takes it. A wait that an event
    // run there begins in turn is not the one the window stands for.
    QMetaObject::invokeMethod(Cancel, &QPushButton::click, Qt::QueuedConnection);
    bool NestedOutermost = true;
    QTimer::singleShot(0, Window, [&] { NestedOutermost = Stack.ServiceWait(); });
    EXPECT_FALSE(Stack.CancelRequested(Second));
    EXPECT_TRUE(Stack.ServiceWait());
    EXPECT_FALSE(NestedOutermost);
    EXPECT_TRUE(Stack.CancelRequested(Second));
    EXPECT_FALSE(Stack.CancelRequested(First));
    Stack.WaitPop(Second);
    EXPECT_FALSE(Stack.CancelRequested(Second)) << "an id no longer on the stack";
    Stack.WaitPop(First);
}

} // namespace
} // namespace tessaline::test
