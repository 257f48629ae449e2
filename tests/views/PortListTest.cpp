// The port list, offscreen, driven through the shell as the main window
// wires it.
#include "PortListTestSupport.h"

#include "settings/ConfigValueText.h"
#include "settings/FormStorages.h"
#include "settings/PortPositionsText.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <set>

namespace tessaline::test {
namespace {

using TLines = std::vector<std::string>;

// Collects the distinct row numbers of the grid's selection. A row selected across all columns
// yields one index per cell, and the set folds them into one entry.
std::set<int> SelectedRows(TfrmPortList& List) {
    std::set<int> Rows;
    for (const QModelIndex& Index : List.Grid().selectionModel()->selectedIndexes())
        Rows.insert(Index.row());
    return Rows;
}

// The expected rows show the order rules: the local system first, the other systems regardless of
// case ("alpha" before "Beta"), and ports with digits compared by value, so "Port 2" comes before
// "Port 10". Under "By Activity" the busy ports come first, then the idle ones. Each group is in
// port name order, and equal names follow the system order. The only ports still busy are those
// that had no event yet.
TEST_F(PortListTest, OrdersBySystemThenNaturalPortNameOrByActivity) {
    TListSystem& Beta = Add("Beta", {"Port 2"});
    TListSystem& Local = Add("Local System", {"Port 2", "Port 10", "Port 1"}, true);
    TListSystem& Alpha = Add("alpha", {"Port 3", " port 1"});
    // The local system first, then the systems by name: ports of two systems
    // never interleave.
    const TLines BySystem = {"Port 1/Local System", "Port 2/Local System", "Port 10/Local System",
                             " port 1/alpha",       "Port 3/alpha",        "Port 2/Beta"};
    // Checked before any event, so this is the order a newly added set of systems gets.
    EXPECT_EQ(Rows(), BySystem);

    // Every port idle but Local's "Port 10" and Beta's "Port 2".
    Dispatch(Local, 0, pmkDisplay, "Idle");
    Dispatch(Local, 2, pmkDisplay, "Idle");
    Dispatch(Alpha, 0, pmkDisplay, "Idle");
    Dispatch(Alpha, 1, pmkDisplay, "Idle");
    // Changing the sort box reorders at once, without waiting for a flush, so the very next line
    // can check the new order.
    List->SortBox().setCurrentIndex(TPortListModel::SortByActivity);
    EXPECT_EQ(Rows(), (TLines{"Port 2/Beta", "Port 10/Local System", "Port 1/Local System",
                              " port 1/alpha", "Port 2/Local System", "Port 3/alpha"}));

    // A port turning idle moves down with its event, at the next flush.
    Dispatch(Beta, 0, pmkDisplay, "Idle");
    // Right after the event nothing has moved yet. The idle change is only marked, and it waits
    // for the list's flush.
    EXPECT_EQ(Rows().front(), "Port 2/Beta");
    // Polls for up to 20 s while processing events, which lets the flush timer fire and move the
    // row.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Rows().front() != "Port 2/Beta"; }, 20000));
    // Beta's "Port 2" now sits among the idle ports, between Local's "Port 2" and alpha's "Port
    // 3", by name and then by system order.
    EXPECT_EQ(Rows(), (TLines{"Port 10/Local System", "Port 1/Local System", " port 1/alpha",
                              "Port 2/Local System", "Port 2/Beta", "Port 3/alpha"}));

    // Going back to system order gives the first layout unchanged, whatever the activity states
    // are now.
    List->SortBox().setCurrentIndex(TPortListModel::SortBySystemPort);
    EXPECT_EQ(Rows(), BySystem);
}

TEST_F(PortListTest, StatusUpdatesRepaintOnlyTheirRowOncePerFlush) {
    TListSystem& Alpha = Add("Alpha", {"Port 1", "Port 2", "Port 3"});
    TPortListModel& Model = List->Model();
    // Flushes first so the changes pending from adding the system do not count against the spies
    // below.
    List->FlushChanges(); // the start-up's own changes
    QSignalSpy Changed(&Model, &QAbstractItemModel::dataChanged);
    QSignalSpy Resets(&Model, &QAbstractItemModel::modelReset);
    QSignalSpy Layouts(&Model, &QAbstractItemModel::layoutChanged);

    // The same check runs under both sort orders. The texts are built from the sort value, so the
    // two passes never show the same status.
    for (const int Sort : {TPortListModel::SortBySystemPort, TPortListModel::SortByActivity}) {
        SCOPED_TRACE(Sort);
        List->SortBox().setCurrentIndex(Sort);
        Changed.clear();
        Layouts.clear();
        // Five updates to one port between flushes must merge into a single repaint.
        for (int I = 0; I < 5; ++I)
            Dispatch(Alpha, 1, pmkDisplay, "Line " + std::to_string(Sort * 10 + I));
        EXPECT_EQ(Changed.count(), 0) << "repaints wait for the flush";
        ASSERT_TRUE(QTest::qWaitFor([&Changed] { return Changed.count() > 0; }, 20000));
        // One dataChanged that covers row 1 from the first to the last column. The texts of the
        // other rows did not change, so they are left out.
        ASSERT_EQ(Changed.count(), 1);
        const auto TopLeft = Changed.at(0).at(0).value<QModelIndex>();
        const auto BottomRight = Changed.at(0).at(1).value<QModelIndex>();
        EXPECT_EQ(TopLeft.row(), 1);
        EXPECT_EQ(BottomRight.row(), 1);
        EXPECT_EQ(TopLeft.column(), 0);
        EXPECT_EQ(BottomRight.column(), TPortListModel::ColumnCount - 1);
        // The row shows the last of the five texts (I = 4), not an earlier one.
        EXPECT_EQ(Model.CellText(1, TPortListModel::colStatus).toStdString(),
                  "Line " + std::to_string(Sort * 10 + 4));
        // A busy port that stays busy does not move anything.
        EXPECT_EQ(Layouts.count(), 0);
        // After the flush nothing remains pending, so no second, empty flush follows.
        EXPECT_FALSE(Model.FlushPending());
    }
    // Resets are never cleared, so switching the sort twice and all the updates must not reset the
    // model.
    EXPECT_EQ(Resets.count(), 0);
}

// A system whose link is not up or whose server stopped: its ports' last
// states are old news, so their Status says why and "By Activity" sorts
// them as idle; all comes back with the link. The rows are repainted once
// when that turns, not with every word of the system.
TEST_F(PortListTest, PortsOfASystemThatIsNotLiveSayWhyUntilItIsLiveAgain) {
    TListSystem& Alpha = Add("Alpha", {"Port 1", "Port 2"});
    TListSystem& Beta = Add("Beta", {"Port 1"});
    Dispatch(Alpha, 0, pmkDisplay, "Playing prompt");
    Dispatch(Alpha, 1, pmkDisplay, "Idle");
    Dispatch(Beta, 0, pmkDisplay, "Recording");
    TPortListModel& Model = List->Model();
    // Flushes so the three statuses above are applied before the spy starts counting.
    List->FlushChanges();
    // Reads the status column in row order. Under system order that is Alpha's "Port 1", Alpha's
    // "Port 2", then Beta's "Port 1".
    const auto Statuses = [&Model] {
        TLines Result;
        for (int Row = 0; Row < Model.rowCount(); ++Row)
            Result.push_back(Model.CellText(Row, TPortListModel::colStatus).toStdString());
        return Result;
    };
    QSignalSpy Changed(&Model, &QAbstractItemModel::dataChanged);

    // Each case changes only Alpha, starting from the state the previous case left. The last case
    // brings the link back, so the ports' own states must have been kept underneath the reason.
    const struct {
        TLinkState Link;
        TTolvaState State;
        const char* Reason;
        TLines Shown;
    } Cases[] = {
        {TLinkState::Up, tsRunning, "", {"Playing prompt", "Idle", "Recording"}},
        {TLinkState::Lost,
         tsUnknown,
         "Connection refused",
         {"Disconnected: Connection refused", "Disconnected: Connection refused", "Recording"}},
        {TLinkState::Lost,
         tsUnknown,
         "The link was lost",
         {"Disconnected: The link was lost", "Disconnected: The link was lost", "Recording"}},
        {TLinkState::Connecting, tsUnknown, "", {"Connecting…", "Connecting…", "Recording"}},
        {TLinkState::Up, tsStopped, "", {"Server stopped", "Server stopped", "Recording"}},
        {TLinkState::Up, tsRunning, "", {"Playing prompt", "Idle", "Recording"}},
    };
    // The first case matches the state the system already has, so it must cause no repaint.
    bool First = true;
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Shown.front());
        Alpha.LinkState = Case.Link;
        Alpha.LastServerState = Case.State;
        Alpha.LinkReason = Case.Reason;
        Changed.clear();
        // Three rounds of notices for both systems per case still give one repaint. Beta never
        // changes, so its row stays out of the range.
        for (int I = 0; I < 3; ++I) {
            List->SystemChanged(Alpha);
            List->SystemChanged(Beta);
        }
        List->FlushChanges();
        EXPECT_EQ(Statuses(), Case.Shown);
        if (First) {
            EXPECT_EQ(Changed.count(), 0) << "a live system's rows show their own states already";
        } else {
            // The two "Lost" cases differ only in their reason, yet the second one still repaints,
            // because the text shown differs.
            ASSERT_EQ(Changed.count(), 1) << "Alpha's rows, once";
            EXPECT_EQ(Changed.at(0).at(0).value<QModelIndex>().row(), 0);
            EXPECT_EQ(Changed.at(0).at(1).value<QModelIndex>().row(), 1);
        }
        First = false;
        // Nothing changed since: nothing repainted.
        Changed.clear();
        // A notice whose state gives the same texts as those shown repaints nothing. The model
        // compares what it would show rather than repainting on every notice.
        List->SystemChanged(Alpha);
        List->FlushChanges();
        EXPECT_EQ(Changed.count(), 0);
    }

    // "By Activity": the busy port of a lost system sorts with the idle ones.
    List->SortBox().setCurrentIndex(TPortListModel::SortByActivity);
    // Alpha is live again, so its "Playing prompt" port and Beta's "Recording" port are busy and
    // come before Alpha's idle "Port 2".
    EXPECT_EQ(Rows(), (TLines{"Port 1/Alpha", "Port 1/Beta", "Port 2/Alpha"}));
    Alpha.LinkState = TLinkState::Lost;
    List->SystemChanged(Alpha);
    List->FlushChanges();
    // With the link lost, Alpha's busy port counts as idle. It drops below Beta's port and sorts
    // by name ahead of Alpha's "Port 2".
    EXPECT_EQ(Rows(), (TLines{"Port 1/Beta", "Port 1/Alpha", "Port 2/Alpha"}));
    Alpha.LinkState = TLinkState::Up;
    List->SystemChanged(Alpha);
    List->FlushChanges();
    // With the link back, the same order as before the loss returns.
    EXPECT_EQ(Rows(), (TLines{"Port 1/Alpha", "Port 1/Beta", "Port 2/Alpha"}));
}

// Ports turning idle and busy between two flushes: "By Activity" sorts once
// per flush, and each run of changed rows is told once.
TEST_F(PortListTest, ManyIdleChangesBetweenFlushesSortOnce) {
    TListSystem& Alpha = Add("Alpha", {"Port 1", "Port 2", "Port 3", "Port 4"});
    List->SortBox().setCurrentIndex(TPortListModel::SortByActivity);
    // Applies the sort and the start-up changes now, so only the 200 events below reach the spies.
    List->FlushChanges();
    TPortListModel& Model = List->Model();
    QSignalSpy Layouts(&Model, &QAbstractItemModel::layoutChanged);
    QSignalSpy Changed(&Model, &QAbstractItemModel::dataChanged);
    // 200 events go round robin over the four ports, and every third one says "Idle". The last
    // events are 196 to "Port 1" ("Busy 196"), 197 to "Port 2" (busy), 198 to "Port 3" ("Idle")
    // and 199 to "Port 4" (busy).
    for (int I = 0; I < 200; ++I)
        Dispatch(Alpha, I % 4, pmkDisplay, I % 3 == 0 ? "Idle" : "Busy " + std::to_string(I));
    EXPECT_EQ(Layouts.count(), 0) << "nothing moves before the flush";
    EXPECT_EQ(Changed.count(), 0);
    // Waits for the timer's flush, which applies the whole batch at once.
    ASSERT_TRUE(QTest::qWaitFor([&Changed] { return Changed.count() > 0; }, 20000));
    // One re-sort for the whole batch, not one per idle or busy change.
    EXPECT_EQ(Layouts.count(), 1);
    // After the sort all four rows changed, and they are contiguous, so one range from row 0 to
    // row 3 covers them.
    ASSERT_EQ(Changed.count(), 1) << "all four rows, one run";
    EXPECT_EQ(Changed.at(0).at(0).value<QModelIndex>().row(), 0);
    EXPECT_EQ(Changed.at(0).at(1).value<QModelIndex>().row(), 3);
    // The last states: only "Port 3" idle (its last event, 198, said so).
    EXPECT_EQ(Rows(), (TLines{"Port 1/Alpha", "Port 2/Alpha", "Port 4/Alpha", "Port 3/Alpha"}));
}

// Closed in its window, the list only marks what changes: no flush is even
// scheduled, whatever the order. Shown again, it sorts and repaints once.
TEST_F(PortListTest, AListHiddenInItsWindowMarksOnlyAndCatchesUpOnceShown) {
    // Parenting the list in a shown window makes hide() mean closed inside a visible window rather
    // than never shown.
    TListSystem& Alpha = Add("Alpha", {"Port 1", "Port 2", "Port 3", "Port 4"});
    QWidget Window;
    List->setParent(&Window);
    // Qt deletes a widget's children with it. Without unparenting, the end of Window would delete
    // the list the fixture still owns and deletes again.
    const auto Unparent = qScopeGuard([this] { List->setParent(nullptr); }); // the fixture's
    Window.show();
    List->SortBox().setCurrentIndex(TPortListModel::SortByActivity);
    // Flushes so the hidden list starts with nothing pending.
    List->FlushChanges();
    List->hide();
    TPortListModel& Model = List->Model();
    QSignalSpy Layouts(&Model, &QAbstractItemModel::layoutChanged);
    QSignalSpy Changed(&Model, &QAbstractItemModel::dataChanged);
    for (int I = 0; I < 200; ++I)
        Dispatch(Alpha, I % 4, pmkDisplay, I % 3 == 0 ? "Idle" : "Busy " + std::to_string(I));
    // While the list is hidden, the 200 events only mark rows and schedule no timer.
    EXPECT_FALSE(Model.FlushPending());
    // Hiding and showing the enclosing window is not enough. The list catches up only when it is
    // shown itself.
    Window.hide();
    Window.show();
    EXPECT_EQ(Layouts.count(), 0);
    EXPECT_EQ(Changed.count(), 0);

    // Showing the list sorts and repaints synchronously, once, with no wait for a timer.
    List->show();
    EXPECT_EQ(Layouts.count(), 1);
    EXPECT_EQ(Changed.count(), 1);
    EXPECT_EQ(Rows(), (TLines{"Port 1/Alpha", "Port 2/Alpha", "Port 4/Alpha", "Port 3/Alpha"}));
    // "Port 1" is now row 0, and its last event was number 196, traced as above.
    EXPECT_EQ(Model.CellText(0, TPortListModel::colStatus).toStdString(), "Busy 196");
    // Seen, it flushes by its timer again.
    Dispatch(Alpha, 0, pmkDisplay, "Busy again");
    // Once visible again, a single event schedules a flush as usual.
    EXPECT_TRUE(Model.FlushPending());
    ASSERT_TRUE(QTest::qWaitFor([&Changed] { return Changed.count() > 1; }, 20000));
}

TEST_F(PortListTest, ReplayFeedsConversationDisplayApplicationStampedNowAndFiltered) {
    // The ports do not ask for application messages.
    Shell->ShowApplication = false;
    TListSystem& Alpha = Add("Alpha", {"Port 1"});
    // The application message is dispatched but must not be replayed, because the shell's
    // ShowApplication is off.
    Dispatch(Alpha, 0, pmkApplication, "Menu 1");
    Dispatch(Alpha, 0, pmkDisplay, "Line 4 busy");
    Dispatch(Alpha, 0, pmkConversation, "State - Greeting");
    TPort& Port = PortOf(Alpha, 0);

    // Before and After bracket the opening. Every replayed event must carry a time from within it,
    // not the time its message first arrived.
    const TDateTime Before = Now();
    Shell->OpenPortWindow(Port, true);
    const TDateTime After = Now();
    TFakeWindow* Window = Host.WindowOf(&Port);
    ASSERT_NE(Window, nullptr);
    // The conversation line comes before the display line, although the display message was
    // dispatched first. The replay goes by kind, not by arrival.
    EXPECT_EQ(Window->Lines, (TLines{"Option 1 on", "Conv State - Greeting", "Disp Line 4 busy"}));
    for (const auto& Event : Window->Events) {
        EXPECT_GE(Event.Time, Before);
        EXPECT_LE(Event.Time, After);
    }

    // With "&Display" unchecked, display texts stay out of the windows, as
    // live display messages do, although "Realtime" still asks for them.
    Shell->ShowDisplay = false;
    Window->Lines.clear();
    // Clearing with replay writes "Clear" and then replays. With display off, only the
    // conversation state comes back.
    List->ClearPortWindows(true);
    EXPECT_EQ(Window->Lines, (TLines{"Clear", "Conv State - Greeting"}));
}

TEST_F(PortListTest, WindowPositionsListTheOpenWindowsInPortOrder) {
    TListSystem& Local = Add("Local System", {"Port 2", "Port 1", "Port 3"}, true);
    // With no window open, the text is empty, not a list of headers.
    EXPECT_EQ(Shell->PortWindowPositionsText(), "");

    Shell->OpenPortWindow(PortOf(Local, 0), false);
    Shell->OpenPortWindow(PortOf(Local, 1), false);
    Host.WindowOf(&PortOf(Local, 0))->setGeometry(10, 20, 300, 200);
    TFakeWindow* Port1 = Host.WindowOf(&PortOf(Local, 1));
    Port1->setGeometry(5, 6, 446, 250);
    Port1->setWindowState(Qt::WindowMinimized);

    // The ports follow the monitor's order ("Port 2" before "Port 1"), not their names. "Port 3"
    // has no window and is left out. Each key is port_system_field, and the lines end in CRLF.
    const std::string Text = Shell->PortWindowPositionsText();
    // State is 1 for the minimized window. X1 and Y1 carry the width and height the host reports,
    // not corner coordinates.
    EXPECT_EQ(Text, "Port 2_Local System_State=0\r\n"
                    "Port 2_Local System_X=10\r\n"
                    "Port 2_Local System_Y=20\r\n"
                    "Port 2_Local System_X1=300\r\n"
                    "Port 2_Local System_Y1=200\r\n"
                    "Port 1_Local System_State=1\r\n"
                    "Port 1_Local System_X=5\r\n"
                    "Port 1_Local System_Y=6\r\n"
                    "Port 1_Local System_X1=446\r\n"
                    "Port 1_Local System_Y1=250\r\n");
    // Start-up reads it back.
    const TPortPositions Read(Text);
    // Reading the text gives back the same state, position and size for the port, and it reports
    // no window for a port that was never written.
    EXPECT_EQ(Read.Position("Port 2_Local System"), (TPortWindowPosition{0, 10, 20, 300, 200}));
    EXPECT_FALSE(Read.HasWindow("Port 3_Local System"));
}

TEST_F(PortListTest, StartSelectedOpensOneWindowPerSelectedPortWithoutOne) {
    TListSystem& Alpha = Add("Alpha", {"Port 1", "Port 2", "Port 3", "Port 4"});
    // Gives "Port 1" a last application text and a last display text, so its new window should
    // receive two replayed events.
    PortOf(Alpha, 0).Item->LastApplicationText = "State - Greeting";
    PortOf(Alpha, 0).Item->LastDisplayText = "Line 1 busy";
    List->show();
    // "Port 2" already has a window. Its lines are cleared so any replay into it would show.
    Shell->OpenPortWindow(PortOf(Alpha, 1), false);
    TFakeWindow* Open = Host.WindowOf(&PortOf(Alpha, 1));
    Open->Lines.clear();
    Host.Captions.clear();
    // Under system order, rows 0 to 2 are "Port 1" to "Port 3". "Port 4" is not selected.
    SelectRows({0, 1, 2});
    ASSERT_TRUE(List->HasSelection());

    List->OpenPortWindows(false);
    // Only the two selected ports without a window get a caption, in row order. There are three
    // windows in all, counting the one already open.
    EXPECT_EQ(Host.Captions, (TLines{"Port: Port 1 (Alpha)", "Port: Port 3 (Alpha)"}));
    EXPECT_EQ(Host.Windows.size(), 3u);
    EXPECT_EQ(PortOf(Alpha, 3).Window, nullptr);
    // Each new window starts with what its port said last (a port that said
    // nothing yet starts empty); the open one is left alone.
    EXPECT_EQ(Host.WindowOf(&PortOf(Alpha, 0))->Events.size(), 2u);
    EXPECT_EQ(Host.WindowOf(&PortOf(Alpha, 2))->Events.size(), 0u);
    EXPECT_TRUE(Open->Lines.empty());
    // The activations of the new windows left the user's selection as it was.
    EXPECT_EQ(SelectedRows(*List), (std::set<int>{0, 1, 2}));

    // "Close Window" only on a row whose port has a window.
    QItemSelectionModel& Selection = *List->Grid().selectionModel();
    // NoUpdate moves the current row without touching the selection. UpdateActions then recomputes
    // the enabled state from the current row.
    Selection.setCurrentIndex(List->Model().index(3, 0), QItemSelectionModel::NoUpdate);
    List->UpdateActions();
    EXPECT_FALSE(List->CloseAction().isEnabled());
    Selection.setCurrentIndex(List->Model().index(0, 0), QItemSelectionModel::NoUpdate);
    List->UpdateActions();
    ASSERT_TRUE(List->CloseAction().isEnabled());
    // The close action acts on the current row's port ("Port 1"), not on the whole selection.
    List->CloseAction().trigger();
    EXPECT_EQ(PortOf(Alpha, 0).Window, nullptr);

    // "Stop Selected" closes the rest of the selection's windows.
    List->DestroyPortWindows(false);
    EXPECT_TRUE(Host.Windows.empty());
    // Three windows were destroyed: "Port 1" by the close action, then "Port 2" and "Port 3" by
    // "Stop Selected".
    EXPECT_EQ(Host.DestroyedWindows, 3);

    // A double click opens the row's window; on an open one it opens nothing.
    Host.Captions.clear();
    QWidget* Rows = List->Grid().viewport();
    const QPoint Row3 = List->Grid().visualRect(List->Model().index(3, 0)).center();
    // Two double clicks on the same row give one caption. The second finds the window already
    // open.
    QTest::mouseDClick(Rows, Qt::LeftButton, {}, Row3);
    QTest::mouseDClick(Rows, Qt::LeftButton, {}, Row3);
    EXPECT_EQ(Host.Captions, (TLines{"Port: Port 4 (Alpha)"}));
    EXPECT_NE(PortOf(Alpha, 3).Window, nullptr);
}

TEST_F(PortListTest, EnterAndSpaceOpenTheSelectedPortsAndEveryCellTellsItsSystem) {
    TListSystem& Alpha = Add("Alpha", {"Port 1", "Port 2"});
    TListSystem& Beta = Add("Beta", {"Port 1"});
    PortOf(Beta, 0).Item->LastDisplayText = "Line 1 busy with a text too long for its cell";
    List->show();
    // Waits until the list is exposed, so the grid can take focus and receive the key clicks.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(List.get()));
    const QModelIndex BetaRow = List->Model().index(2, TPortListModel::colPort);
    // The port cell's tooltip gives "port (system)" and then the port's full last display text, on
    // a second line.
    EXPECT_EQ(List->Model().data(BetaRow, Qt::ToolTipRole).toString().toStdString(),
              "Port 1 (Beta)\nLine 1 busy with a text too long for its cell");

    const struct {
        Qt::Key Key;
        int Row;
        const char* Caption;
    } Cases[] = {{Qt::Key_Return, 0, "Port: Port 1 (Alpha)"},
                 {Qt::Key_Space, 1, "Port: Port 2 (Alpha)"}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Caption);
        Host.Captions.clear();
        List->Grid().setFocus();
        // ClearAndSelect with Rows selects the whole row and makes it current, so the key acts on
        // exactly that port.
        List->Grid().selectionModel()->setCurrentIndex(List->Model().index(Case.Row, 0),
                                                       QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
        QTest::keyClick(&List->Grid(), Case.Key);
        EXPECT_EQ(Host.Captions, TLines{Case.Caption});
    }
    EXPECT_NE(PortOf(Alpha, 0).Window, nullptr);
    EXPECT_NE(PortOf(Alpha, 1).Window, nullptr);
    // Beta's port was never selected when a key was pressed, so it has no window.
    EXPECT_EQ(PortOf(Beta, 0).Window, nullptr);
}

TEST_F(PortListTest, RemovingASystemClosesOnlyItsWindowsAndRows) {
    TListSystem& Alpha = Add("Alpha", {"Port 1", "Port 2"});
    TListSystem& Beta = Add("Beta", {"Port 1"});
    Shell->OpenPortWindow(PortOf(Alpha, 0), false);
    Shell->OpenPortWindow(PortOf(Beta, 0), false);
    TFakeWindow* AlphaWindow = Host.WindowOf(&PortOf(Alpha, 0));
    TFakeWindow* BetaWindow = Host.WindowOf(&PortOf(Beta, 0));
    AlphaWindow->Lines.clear();
    BetaWindow->Lines.clear();

    // Refreshing tells each open window of every system to apply the display settings again.
    Shell->RefreshPortWindows();
    EXPECT_EQ(AlphaWindow->Lines, (TLines{"ApplyDisplaySettings"}));
    EXPECT_EQ(BetaWindow->Lines, (TLines{"ApplyDisplaySettings"}));

    // Removing Alpha destroys only its one window and drops its two rows. Beta's window is still
    // the same object.
    Shell->RemoveSystem(Alpha);
    EXPECT_EQ(Rows(), (TLines{"Port 1/Beta"}));
    EXPECT_EQ(Host.DestroyedWindows, 1);
    EXPECT_EQ(Host.WindowOf(&PortOf(Beta, 0)), BetaWindow);
}

TEST_F(PortListTest, ActiveTraceWindowSelectsItsRowOnlyWhileTheListIsShown) {
    TListSystem& Alpha = Add("Alpha", {"Port 1", "Port 2", "Port 3"});
    // The list is not shown yet, so the shell's request to select row 1 must leave the selection
    // {0, 2} unchanged.
    SelectRows({0, 2});
    Shell->SelectPortInList(Alpha.Monitor->GetPort(1));
    EXPECT_EQ(SelectedRows(*List), (std::set<int>{0, 2}));

    List->show();
    ASSERT_TRUE(List->isVisible());
    // Once shown, the request replaces the selection with row 1 and makes row 1 current.
    Shell->SelectPortInList(Alpha.Monitor->GetPort(1));
    EXPECT_EQ(SelectedRows(*List), (std::set<int>{1}));
    EXPECT_EQ(List->Grid().currentIndex().row(), 1);

    // A new window is active at once: its row is selected.
    Shell->OpenPortWindow(PortOf(Alpha, 2), false);
    EXPECT_EQ(SelectedRows(*List), (std::set<int>{2}));

    // Focusing a row brings its window forward, without the window's
    // activation coming back to narrow the selection being extended.
    TFakeWindow* Window = Host.WindowOf(&PortOf(Alpha, 2));
    // Makes row 0 current first, so the move to row 2 below is a change of the current row.
    List->Grid().selectionModel()->setCurrentIndex(List->Model().index(0, 0),
                                                   QItemSelectionModel::NoUpdate);
    Window->Lines.clear();
    SelectRows({0, 1});
    // Moving the current row to row 2 shows its window. The window's activation calls back into
    // the shell, yet the selection {0, 1} stays.
    List->Grid().selectionModel()->setCurrentIndex(List->Model().index(2, 0),
                                                   QItemSelectionModel::NoUpdate);
    EXPECT_EQ(Window->Lines, (TLines{"Show"}));
    EXPECT_EQ(SelectedRows(*List), (std::set<int>{0, 1}));
    // The shell's SelectingPort is false again once the focus change has returned.
    EXPECT_FALSE(Shell->SelectingPort);

    // The row of a window that became active follows it; the window is not
    // raised again from the list.
    List->Grid().selectionModel()->setCurrentIndex(List->Model().index(0, 0),
                                                   QItemSelectionModel::NoUpdate);
    Window->Lines.clear();
    // An activation that starts at the window reselects its row, and the list does not call
    // ShowWindow back.
    Shell->SelectPortInList(Alpha.Monitor->GetPort(2));
    EXPECT_EQ(SelectedRows(*List), (std::set<int>{2}));
    EXPECT_TRUE(Window->Lines.empty());
}

TEST_F(PortListTest, ColumnLayoutAndOrderSurviveARestart) {
    // An empty configuration gives the defaults.
    EXPECT_TRUE(List->ColumnVisible(TPortListModel::colPort));
    EXPECT_EQ(List->ColumnWidth(TPortListModel::colPort), 70);
    // Shown: ports of the same name on two systems are told apart by it.
    EXPECT_TRUE(List->ColumnVisible(TPortListModel::colSystem));
    EXPECT_EQ(List->ColumnWidth(TPortListModel::colSystem), 100);
    EXPECT_TRUE(List->ColumnVisible(TPortListModel::colStatus));
    EXPECT_EQ(List->ColumnWidth(TPortListModel::colStatus), 200);
    EXPECT_EQ(List->SortBox().currentIndex(), TPortListModel::SortBySystemPort);

    // The user hides Status and System from the header menu, widens
    // Port and orders by activity.
    const QList<QAction*> Entries = List->HeaderMenu().actions();
    ASSERT_EQ(Entries.size(), TPortListModel::ColumnCount);
    EXPECT_EQ(Entries[2]->text().toStdString(), "Status");
    Entries[TPortListModel::colStatus]->trigger();
    Entries[TPortListModel::colSystem]->trigger();
    List->Grid().horizontalHeader()->resizeSection(TPortListModel::colPort, 90);
    List->SortBox().setCurrentIndex(TPortListModel::SortByActivity);

    // A second list built on the same store reads what the first one kept, with no explicit save
    // in between.
    TfrmPortList Again(*Shell, Host, Store);
    EXPECT_FALSE(Again.ColumnVisible(TPortListModel::colStatus));
    // A hidden column still keeps its width of 200, ready for when it is shown again.
    EXPECT_EQ(Again.ColumnWidth(TPortListModel::colStatus), 200);
    EXPECT_FALSE(Again.ColumnVisible(TPortListModel::colSystem));
    EXPECT_EQ(Again.ColumnWidth(TPortListModel::colPort), 90);
    EXPECT_EQ(Again.SortBox().currentIndex(), TPortListModel::SortByActivity);
    EXPECT_EQ(Again.Model().AppliedSort(), TPortListModel::SortByActivity);
    EXPECT_FALSE(Again.HeaderMenu().actions()[TPortListModel::colSystem]->isChecked());
    // Kept encoded with the value's own name as the key string.
    EXPECT_EQ(Store.ReadString("frmPortList\\ACTIVE_SORT", ""),
              EncodeStoredValue("1", "ACTIVE_SORT"));
}

TEST_F(PortListTest, StoredValuesThatMakeNoSenseFallBack) {
    // Each case writes a sort value and a "Port" column width, then builds a list on them.
    const struct {
        const char* Sort;
        const char* Width;
        int ExpectedSort;
        int ExpectedWidth;
    } Cases[] = {
        {"1", "90", TPortListModel::SortByActivity, 90},
        {"x", "abc", TPortListModel::SortBySystemPort, 70},
        {"-1", "0", TPortListModel::SortBySystemPort, 70},
        {"7", "-5", TPortListModel::SortBySystemPort, 70},
        {"", "99999", TPortListModel::SortBySystemPort, 10000},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Sort) + " " + Case.Width);
        // The storage writes into the same store the list reads. Each case overwrites both values
        // and saves before the list is built.
        const auto Storage = CreatePortListStorage(Store);
        Storage->SetStoredValue("ACTIVE_SORT", Case.Sort);
        Storage->SetStoredValue("COL_PORT_SIZE", Case.Width);
        Storage->Save();
        TfrmPortList Restored(*Shell, Host, Store);
        EXPECT_EQ(Restored.SortBox().currentIndex(), Case.ExpectedSort);
        EXPECT_EQ(Restored.Model().AppliedSort(), Case.ExpectedSort);
        EXPECT_EQ(Restored.ColumnWidth(TPortListModel::colPort), Case.ExpectedWidth);
    }
}

TEST_F(PortListTest, ModelKeepsItsContractThroughAddChangeSortAndRemove) {
    // The tester checks every change signal against the item model's rules. Fatal mode aborts at
    // the first breach instead of only logging it.
    QAbstractItemModelTester Tester(&List->Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    TListSystem& Alpha = Add("Alpha", {"Port 10", "Port 2", "Port 1"});
    TListSystem& Local = Add("Local System", {"Port 1", "Port 3"}, true);
    SelectRows({1, 3});
    // Alpha's "Port 2" turns idle and busy again, while Local's "Port 1" stays idle as the only
    // idle port. The selection of rows 1 and 3 is in place while sorting and removal move rows.
    Dispatch(Alpha, 1, pmkDisplay, "Idle");
    Dispatch(Local, 0, pmkDisplay, "Idle");
    List->SortBox().setCurrentIndex(TPortListModel::SortByActivity);
    Dispatch(Alpha, 1, pmkDisplay, "Line 2 busy");
    List->FlushChanges();
    EXPECT_EQ(Rows().back(), "Port 1/Local System") << "idle: listed last";
    // Removing a system takes its rows out while the tester watches.
    Shell->RemoveSystem(Local);
    List->SortBox().setCurrentIndex(TPortListModel::SortBySystemPort);
    EXPECT_EQ(Rows(), (TLines{"Port 1/Alpha", "Port 2/Alpha", "Port 10/Alpha"}));
    // Detaching empties the model, and systems added afterwards do not reach it.
    DetachPortList(*Shell, *List);
    EXPECT_EQ(List->Model().rowCount(), 0);
    Add("Beta", {"Port 1"});
    EXPECT_EQ(List->Model().rowCount(), 0) << "a detached list hears nothing";
}

} // namespace
} // namespace tessaline::test
