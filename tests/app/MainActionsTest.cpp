// The main window's commands as the user meets them: captions, hints,
// short-cuts, icons and check marks, the message kinds, the menus and the
// toolbar (the enabling rules themselves: tests/appcore/MainActionRulesTest.cpp).
#include "app/MainActions.h"
#include "app/ActionIcons.h"
#include "app/MainTileLayout.h"
#include "app/MainTranslate.h"
#include "app/MainWindow.h"
#include "settings/TempDataHome.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusTipEvent>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace tessaline;

namespace {

// One row per main-window action, compared field by field against the QAction found by its object
// name.
struct TExpectedAction {
    const char* Name;
    const char* Caption;
    const char* ToolTip;
    const char* StatusTip;
    const char* ShortCut;
    // Icon is the index of the action's icon, or -1 when the action has none.
    int Icon;
    int Mark; // -1 no check mark, 0 unchecked, 1 checked
};

// Typed from the system's own texts, typos included.
const TExpectedAction Expected[] = {
    {"actPortsStart", "Start Selected", "Start selected ports", "Start selected ports", "", 0, -1},
    {"actPortsStartAll", "Start All", "Start all ports", "Start all ports", "", 1, -1},
    {"actPortsStop", "Stop Selected", "Stop selected ports", "Stop selected ports", "", 2, -1},
    {"actPortsStopAll", "Stop All", "Stop all ports", "Stop all ports", "", 3, -1},
    {"actPortClear", "Clear Selected", "Clear selected ports", "Clear selected ports", "", 7, -1},
    {"actPortsClearAll", "Clear All", "Clear all ports", "Clear all ports", "", 8, -1},
    {"actPortsPauseAutoScroll", "Pause autoscroll", "Pause auto scroll on all windows",
     "Pause auto scroll on all windows", "", 4, 0},
    {"actPortsLog", "&Log all active", "Toggle logging of all active ports to a log file",
     "Toggle logging of all active ports to a log file", "", 5, 0},
    {"actFileExit", "E&xit", "Exit the application", "Exit the application", "Alt+F4", -1, -1},
    {"actSettingsApplication", "&Application", "Application Toggle",
     "Toggle the display of Application messages", "", -1, 1},
    {"actSettingsDisplay", "&Display", "Settings Toggle",
     "Toggle the display of the Display messages", "", -1, 1},
    {"actSettingsConversation", "&Conversation", "Conversations Toggle",
     "Toggle the display of Conversation messages", "", -1, 1},
    {"actSettingsIncomingCallInfo", "Incoming Call Information", "Incoming Call Information",
     "Showing incoming call information, such as caller ID, called, etc.", "", -1, 1},
    {"actSettingTracesEnable", "Enable Traces", "Enable Traces",
     "Enable the Tolva diagnostics that provide port monitor information", "", -1, -1},
    {"actSettingsTracesDisable", "Disable Traces", "Disable Traces",
     "Disable the traces the provide port monitor information", "", -1, -1},
    {"actSettingsGlobal", "Preferences...", "Preferences",
     "Display the current preferences and settings", "", 22, -1},
    {"actWindowCascade", "&Cascade", "Cascade", "Cascade", "", 16, -1},
    {"actWindowTileHorizontal", "Tile &Horizontally", "Tile Horizontal", "Tile Horizontal", "", 17,
     -1},
    {"actWindowTileVertical", "&Tile Vertically", "Tile Vertical", "Tile Vertical", "", 18, -1},
    {"actViewSystemWindow", "&System View", "System Window", "Show the system window", "", -1, 1},
    {"actViewPortsBar", "&Port View", "Toggle the display of the ports window",
     "Toggle the display of the ports window", "", -1, 1},
    {"actViewRealtimeUsage", "&Realtime Usage View", "", "", "", -1, 1},
    {"actViewAudioText", "&Audio/Text View", "Audio/Text Bar",
     "Toggle the display of the audio and text bar", "", -1, 0},
    {"actViewHistory", "&History", "History", "Search the recorded calls and events", "", -1, -1},
    {"actViewCalls", "&Calls", "Calls", "Show every call of every system as it happens", "", -1,
     -1},
    {"actSystemExportTrace", "Export &Trace...", "Export Trace",
     "Write the lines of the active trace window to a CSV or JSON Lines file", "", -1, -1},
    {"actSystemExportCall", "Export &Call...", "Export Call",
     "Write the lines of the focused call of the active trace window to a CSV or JSON Lines file",
     "", -1, -1},
    {"actSystemExportCalls", "Export Call&s...", "Export Calls",
     "Write the calls the calls view shows to a CSV or JSON Lines file", "", -1, -1},
    {"actEditCopy", "Copy", "Copy", "Copy selected lines to the clipboard", "Ctrl+C", 21, -1},
    {"actEditSelectAll", "Select All", "", "", "Ctrl+A", -1, -1},
    {"actSystemAdd", "&Add System", "Add System", "Add another voice mail system to the display",
     "", -1, -1},
    {"actSystemAddLocal", "Add &Local System", "Add Local System",
     "Add the local voice mail system, if installed", "", -1, -1},
    {"actHelpAbout", "&About", "", "", "", -1, -1},
    {"actHelpHelp", "&Help File", "", "", "F1", -1, -1},
};

// Builds QStrings from the UTF-8 literals of the tables and expectations.
QString Q(const char* Text) {
    return QString::fromUtf8(Text);
}

// Each test of this fixture creates a TTempDataHome before the test body builds its main window,
// so it lasts as long as that window.
class MainWindowTest : public ::testing::Test {
protected:
    TTempDataHome Home;
};

TEST_F(MainWindowTest, EveryActionHasItsCaptionHintsShortCutIconAndInitialCheckMark) {
    TfrmPortMonitor Window;
    // The table must have exactly MainActionCount rows, so a new action fails here until it gets a
    // row.
    ASSERT_EQ(std::size(Expected), MainActionCount);
    for (const TExpectedAction& E : Expected) {
        SCOPED_TRACE(E.Name);
        auto* Action = Window.findChild<QAction*>(Q(E.Name));
        ASSERT_NE(Action, nullptr);
        EXPECT_EQ(Action->text(), Q(E.Caption));
        // An empty ToolTip in the table means the caption with '&' removed. For example, "&About"
        // expects "About" and "Select All" stays "Select All".
        EXPECT_EQ(Action->toolTip(),
                  Q(E.ToolTip).isEmpty() ? Action->text().remove(u'&') : Q(E.ToolTip));
        EXPECT_EQ(Action->statusTip(), Q(E.StatusTip));
        // An empty ShortCut string becomes an empty QKeySequence, so the action must have no
        // short-cut.
        EXPECT_EQ(Action->shortcut(), QKeySequence(Q(E.ShortCut)));
        // Mark -1 requires the action to be not checkable and unchecked, 0 checkable and
        // unchecked, 1 checkable and checked.
        EXPECT_EQ(Action->isCheckable(), E.Mark >= 0);
        EXPECT_EQ(Action->isChecked(), E.Mark == 1);
        // An icon index of 0 or more requires both a non-null icon on the action and an icon for
        // that index in the icon set.
        EXPECT_EQ(!Action->icon().isNull(), E.Icon >= 0);
        if (E.Icon >= 0) {
            EXPECT_TRUE(HasActionIcon(E.Icon));
        }
    }
    // Logging always starts off, whatever was saved.
    EXPECT_FALSE(Window.Actions().Checked(TMainAction::PortsLog));
}

TEST_F(MainWindowTest, MenusAndToolbarPointToTheActionsInTheirOrder) {
    TfrmPortMonitor Window;
    // Names each entry: a separator as "-", a submenu or an unnamed action by its text (as "&Tolva
    // traces" is), and any other action by its object name (as "btnRealTimeDisplay" is).
    auto Entries = [](const QList<QAction*>& Actions) {
        QStringList Names;
        for (const QAction* Action : Actions)
            Names << (Action->isSeparator()            ? QStringLiteral("-")
                      : Action->menu()                 ? Action->text()
                      : Action->objectName().isEmpty() ? Action->text()
                                                       : Action->objectName());
        return Names.join(u' ');
    };
    QStringList Titles;
    for (const QAction* Menu : Window.menuBar()->actions())
        Titles << Menu->text();
    EXPECT_EQ(Titles.join(u','), Q("&System,&Edit,&Ports,&View,&Settings,&Window,&Help"));
    // In the checked title order, index 0 is System, 2 Ports, 4 Settings and 5 Window.
    const QList<QAction*> Menus = Window.menuBar()->actions();
    EXPECT_EQ(Entries(Menus[0]->menu()->actions()),
              Q("actSystemAdd actSystemAddLocal - actSettingsGlobal - actSystemExportTrace "
                "actSystemExportCall actSystemExportCalls - actFileExit"));
    EXPECT_EQ(Menus[0]->statusTip(), Q("System Menu"));
    EXPECT_EQ(Entries(Menus[2]->menu()->actions()),
              Q("actPortsStart actPortsStop actPortClear - actPortsStartAll actPortsStopAll "
                "actPortsClearAll actPortsPauseAutoScroll actPortsLog"));
    EXPECT_EQ(Menus[2]->statusTip(), Q("Ports Menu"));
    EXPECT_EQ(Entries(Menus[4]->menu()->actions()),
              Q("actSettingsApplication actSettingsDisplay actSettingsConversation "
                "actSettingsIncomingCallInfo - &Tolva traces"));
    EXPECT_EQ(Entries(Menus[5]->menu()->actions()),
              Q("actWindowCascade actWindowTileHorizontal actWindowTileVertical -"));
    EXPECT_EQ(Entries(Window.ToolBar()->actions()),
              Q("actPortsStart actPortsStartAll actPortsStop actPortsStopAll - "
                "actPortsPauseAutoScroll actPortsLog btnRealTimeDisplay actSettingsGlobal - "
                "actPortClear actPortsClearAll - actWindowCascade actWindowTileHorizontal "
                "actWindowTileVertical"));
    // The toolbar's real-time button is reached through its own accessor. It is not in the
    // Expected table, so its texts and its lack of a check mark are checked here.
    QAction* RealTime = Window.Actions().RealTimeDisplay();
    EXPECT_EQ(RealTime->text(), Q("&Real Time Display"));
    EXPECT_EQ(RealTime->toolTip(), Q("Toggle Real Time Display"));
    EXPECT_EQ(RealTime->statusTip(), Q("Toggle the display of the Real Time Display"));
    EXPECT_FALSE(RealTime->isCheckable());
    // The hint panel on the status bar has a fixed width of 300 pixels.
    EXPECT_EQ(Window.HintPanel()->width(), 300);
}

TEST_F(MainWindowTest, LongHintsGoToTheHintPanel) {
    TfrmPortMonitor Window;
    QStatusTipEvent Tip(Window.Actions().Action(TMainAction::EditCopy)->statusTip());
    // A status-tip event sent to the main window puts the long hint in the hint panel. The
    // dropped-events panel still shows its starting count of 0.
    QCoreApplication::sendEvent(&Window, &Tip);
    EXPECT_EQ(Window.HintPanel()->text(), Q("Copy selected lines to the clipboard"));
    EXPECT_EQ(Window.DroppedPanel()->text(), Q("Dropped events: 0"));
}

TEST_F(MainWindowTest, WindowCommandsFollowTheChildWindowsAndEditCommandsNeedATraceWindow) {
    TfrmPortMonitor Window;
    QAction* Cascade = Window.Actions().Action(TMainAction::WindowCascade);
    QAction* Copy = Window.Actions().Action(TMainAction::EditCopy);
    QAction* SelectAll = Window.Actions().Action(TMainAction::EditSelectAll);
    // With no child windows, both the window commands and copying are disabled.
    Window.UpdateActions();
    EXPECT_FALSE(Cascade->isEnabled());
    EXPECT_FALSE(Copy->isEnabled());
    // A child window that is not a trace window: the window commands apply,
    // copying does not.
    QMdiSubWindow* Child = Window.MdiArea()->addSubWindow(new QWidget);
    Child->show();
    Window.MdiArea()->setActiveSubWindow(Child);
    Window.UpdateActions();
    EXPECT_TRUE(Cascade->isEnabled());
    EXPECT_FALSE(Copy->isEnabled());
    EXPECT_FALSE(SelectAll->isEnabled());
    // The Window menu lists the open child windows after its separator.
    Child->setWindowTitle(Q("Port: 1 (A)"));
    QMenu* WindowMenu = Window.menuBar()->actions()[5]->menu();
    // Emitted twice to check that the list of windows is rebuilt each time the menu opens: the
    // count stays at 5, three commands, the separator and one window entry, instead of growing.
    Q_EMIT WindowMenu->aboutToShow();
    Q_EMIT WindowMenu->aboutToShow();
    ASSERT_EQ(WindowMenu->actions().size(), 5);
    // Window entries are numbered with an accelerator before the child's title, as "&1 Port: 1
    // (A)".
    EXPECT_EQ(WindowMenu->actions().back()->text(), Q("&1 Port: 1 (A)"));
    // Deleting the last child window and updating disables Cascade again.
    delete Child;
    Window.UpdateActions();
    EXPECT_FALSE(Cascade->isEnabled());
}

// A hint splits at its first '|': the left part is the short hint and the rest is the long hint,
// so "a|b|c" gives "b|c". With no bar, both parts are the whole text.
TEST(MainActions, HintsSplitAtTheFirstBar) {
    EXPECT_EQ(ShortHint("Copy|Copy selected lines"), "Copy");
    EXPECT_EQ(LongHint("Copy|Copy selected lines"), "Copy selected lines");
    EXPECT_EQ(ShortHint("Cascade"), "Cascade");
    EXPECT_EQ(LongHint("Cascade"), "Cascade");
    EXPECT_EQ(LongHint("a|b|c"), "b|c");
    EXPECT_EQ(ShortHint(""), "");
}

// Horizontal tiling of 5 windows in a 600 by 400 area uses two columns of 300. The first column
// holds 2 tiles of 200, and the second holds 3 tiles of heights 133, 133 and 134, the last taking
// the remainder 400 - 266. A count of 0 or an empty area gives no tiles.
TEST(MainTileLayout, TilesCoverTheAreaWithoutOverlap) {
    const QRect Area(0, 0, 600, 400);
    const struct {
        int Count;
        TTileDirection Direction;
        std::vector<QRect> Rects;
    } Cases[] = {
        {1, TTileDirection::Horizontal, {QRect(0, 0, 600, 400)}},
        {2, TTileDirection::Horizontal, {QRect(0, 0, 600, 200), QRect(0, 200, 600, 200)}},
        {2, TTileDirection::Vertical, {QRect(0, 0, 300, 400), QRect(300, 0, 300, 400)}},
        {5,
         TTileDirection::Horizontal,
         {QRect(0, 0, 300, 200), QRect(0, 200, 300, 200), QRect(300, 0, 300, 133),
          QRect(300, 133, 300, 133), QRect(300, 266, 300, 134)}},
        {0, TTileDirection::Vertical, {}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Count);
        EXPECT_EQ(TileRects(C.Count, Area, C.Direction), C.Rects);
    }
    EXPECT_TRUE(TileRects(3, QRect(), TTileDirection::Horizontal).empty());
}

TEST(MainTranslate, ATranslationWithOtherConversionsIsNotUsed) {
    // The translator keeps the "%s (%s)" conversions for the port title but changes "[%s]" to
    // "[%d]". TrFormat uses the first translation and falls back to the source text for the
    // second.
    SetTranslator([](const char* Source) -> std::string {
        const std::string Text = Source;
        if (Text == "Port: %s (%s)")
            return "Anschluss: %s (%s)";
        if (Text == "Unable to connect to remote system [%s]")
            return "Keine Verbindung zu [%d]"; // would read a text as a number
        return Text;
    });
    EXPECT_EQ(TrFormat("Port: %s (%s)", std::string("Port 1"), std::string("A")),
              Q("Anschluss: Port 1 (A)"));
    EXPECT_EQ(TrFormat("Unable to connect to remote system [%s]", std::string("B")),
              Q("Unable to connect to remote system [B]"));
    // Clearing the translator makes Tr return its source text unchanged.
    SetTranslator({});
    EXPECT_EQ(Tr("E&xit"), Q("E&xit"));
    // Data text that is not UTF-8 is shown as Latin-1, not lost.
    EXPECT_EQ(DisplayText("M\xfcller"), QString::fromLatin1("M\xfcller"));
}

} // namespace
