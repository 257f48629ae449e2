// The main window's commands on scripted systems (the shell's test systems: a
// plain monitor with recording ports), offscreen: adding systems, the trace
// windows of every port, traces, logging, and what closing keeps.
#include "app/MainActions.h"
#include "app/MainWindow.h"
#include "appcore/ShellTestSupport.h"
#include "settings/TempDataHome.h"
#include "toolclient/ClientBase.h"
#include "toolclient/ScriptedToolServer.h"
#include "toolclient/ToolServerClient.h"
#include "views/AddSystemDialog.h"
#include "views/AudioText.h"
#include "views/PortList.h"
#include "views/PortListModel.h"
#include "views/WaitStack.h"

#include "tests/app/ProcessEventsUntil.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

using namespace tessaline;
using namespace tessaline::test;

namespace {

using A = TMainAction;

using test::ProcessEventsUntil;

// How late the main thread's event loop serves a timer due every 5 ms, from
// its start until Stop (the time since the last tick counts too).
class TLatenessProbe {
public:
    // The timer period in ms; a tick's lateness is how far its gap runs past this.
    static constexpr int IntervalMs = 5;

    // A precise timer keeps Qt from widening the 5 ms period. The clock starts before the timer,
    // so the first tick is measured from construction, where FLast is zero.
    TLatenessProbe() {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(IntervalMs);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Sample(); });
        FClock.start();
        FTimer.start();
    }
    // The last sample covers the time since the final tick, so a freeze just before Stop still
    // counts. Percentile and Max rely on the sort done here, so they must come after Stop; Stop
    // also guarantees at least one sample.
    void Stop() {
        FTimer.stop();
        Sample();
        std::sort(FLateness.begin(), FLateness.end());
    }
    // The index is Share times the count, capped at the last entry. With 200 samples, p50 reads
    // index 100 and p99 reads index 198; a Share of 1.0 reads the maximum.
    double Percentile(double Share) const {
        return FLateness[std::min(FLateness.size() - 1, size_t(Share * double(FLateness.size())))];
    }
    double Max() const { return FLateness.back(); }
    // One line for whoever collects the figures.
    void Report(const std::string& What) const {
        // Prints the figures to standard output and stores p99 as a test property named after
        // What, so it appears in the test report.
        std::cout << "[lateness] " << What << ": samples=" << FLateness.size()
                  << " p50=" << Percentile(0.5) << "ms p99=" << Percentile(0.99)
                  << "ms max=" << Max() << "ms\n";
        ::testing::Test::RecordProperty("p99_ms_" + What, std::to_string(Percentile(0.99)));
    }

private:
    // Lateness is the gap since the previous sample less the interval, never below zero: a 12 ms
    // gap counts 7 ms and a 3 ms gap counts 0.
    void Sample() {
        const qint64 Now = FClock.nsecsElapsed();
        FLateness.push_back(std::max(0.0, double(Now - FLast) / 1e6 - IntervalMs));
        FLast = Now;
    }
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLast = 0;
    std::vector<double> FLateness;
};

// A frozen event loop is late by a whole request's time-out (seconds); one
// that runs is late by a scheduling slice. The bound lies far from both, so
// it tells a freeze and never a slow machine.
constexpr double FrozenMs = 1000;

// Fixture for the main window's commands. Unlike the calls tests, each test runs startup itself,
// so settings can be changed first. Message boxes are kept with their icons, so the kind of box
// can be checked.
class MainCommandsTest : public ::testing::Test {
protected:
    MainCommandsTest() {
        // Factory is not owned: the window keeps the factory, and the pointer is set when the
        // window makes it.
        Window = std::make_unique<TfrmPortMonitor>([this](TMainThreadDispatcher& Dispatcher) {
            auto Made = std::make_unique<TScriptedFactory>(Dispatcher);
            Made->FeedAvailable = false;
            Factory = Made.get();
            return Made;
        });
        Window->MessageSink = [this](QMessageBox::Icon Icon, const QString& Text) {
            Messages.push_back({Icon, Text.toStdString()});
        };
    }

    TMainActionState State() { return Window->ActionState(); }
    int TraceWindows() { return int(Window->MdiArea()->subWindowList().size()); }
    // Walks every port of every open system and keeps those the shell has a record of with a
    // window open. This is how tests see whether the shell has forgotten a port.
    std::vector<TPort*> PortsWithWindows() {
        std::vector<TPort*> Ports;
        for (TPortSystem* System : Window->Shell().Systems())
            for (int I = 0; I < System->Monitor->GetPortCount(); ++I)
                if (TPort* Port = Window->Shell().FindPort(System->Monitor->GetPort(I));
                    Port && Port->Window)
                    Ports.push_back(Port);
        return Ports;
    }

    // Declared first, so it outlives the window.
    TTempDataHome Home;
    TScriptedFactory* Factory = nullptr;
    std::unique_ptr<TfrmPortMonitor> Window;
    std::vector<std::pair<QMessageBox::Icon, std::string>> Messages;
};

// "LOCAL system" differs from "Local System" only in letter case, yet it is refused with a warning
// and no second system is made.
TEST_F(MainCommandsTest, AddSystemRefusesANameAlreadyOpenLetterCaseIgnored) {
    Window->StartupStep();
    ASSERT_NE(Window->Shell().LocalSystem(), nullptr);
    ASSERT_TRUE(Messages.empty());
    TAddSystemEntry Entry;
    Entry.Name = "LOCAL system";
    Entry.Host = "127.0.0.1";
    Entry.Port = 1;
    EXPECT_FALSE(Window->AddSystemEntered(Entry));
    ASSERT_EQ(Messages.size(), 1U);
    EXPECT_EQ(Messages[0].first, QMessageBox::Warning);
    EXPECT_EQ(Messages[0].second, "A system with this name already exists.");
    EXPECT_EQ(Window->Shell().Systems().size(), 1U);
    // The local system is open, so it cannot be added again.
    Window->UpdateActions();
    // With the local system already open, its add action is off, while adding another system stays
    // on.
    EXPECT_FALSE(Window->Actions().Action(A::SystemAddLocal)->isEnabled());
    EXPECT_TRUE(Window->Actions().Action(A::SystemAdd)->isEnabled());
}

TEST_F(MainCommandsTest, StartAllStopAllAndClearAllActOnEveryPortWithReplay) {
    Window->StartupStep();
    auto& Local = static_cast<TScriptedSystem&>(*Window->Shell().LocalSystem());
    // Port 0 is given last conversation and application texts before any window opens.
    Local.Scripted().Port(0).LastConversationText = "Main Menu - Welcome!Greeting";
    Local.Scripted().Port(0).LastApplicationText = "Appl text";
    // One trace window per port; the local system has two.
    Window->Actions().Action(A::PortsStartAll)->trigger();
    EXPECT_EQ(TraceWindows(), 2);
    ASSERT_EQ(PortsWithWindows().size(), 2U);
    QStringList Captions;
    for (QMdiSubWindow* Sub : Window->MdiArea()->subWindowList())
        Captions << Sub->widget()->windowTitle();
    // Sorted so the check does not depend on the order the windows were made.
    Captions.sort();
    EXPECT_EQ(Captions.join(u','),
              QStringLiteral("Port: Port 1 (Local System),Port: Port 2 (Local System)"));
    // Starting again opens nothing more.
    Window->Actions().Action(A::PortsStartAll)->trigger();
    EXPECT_EQ(TraceWindows(), 2);
    Window->UpdateActions();
    EXPECT_TRUE(Window->Actions().Action(A::WindowTileHorizontal)->isEnabled());
    EXPECT_TRUE(Window->Actions().Action(A::EditSelectAll)->isEnabled());
    // The port list has rows.
    EXPECT_TRUE(Window->Actions().Action(A::PortsStart)->isEnabled());

    // Clearing empties the windows but leaves them open.
    Window->Actions().Action(A::PortsClearAll)->trigger();
    EXPECT_EQ(TraceWindows(), 2);

    // Stopping closes every window and the shell forgets them, which also turns the window and
    // edit commands off.
    Window->Actions().Action(A::PortsStopAll)->trigger();
    EXPECT_EQ(TraceWindows(), 0);
    EXPECT_TRUE(PortsWithWindows().empty());
    Window->UpdateActions();
    EXPECT_FALSE(Window->Actions().Action(A::WindowCascade)->isEnabled());
    EXPECT_FALSE(Window->Actions().Action(A::EditSelectAll)->isEnabled());
    EXPECT_TRUE(Messages.empty());
}

TEST_F(MainCommandsTest, TheSelectedCommandsActOnTheSelectedRowsOfThePortList) {
    Window->StartupStep();
    TfrmPortList& List = *Window->PortList();
    // The model's rows are counted only after FlushChanges.
    List.FlushChanges();
    ASSERT_EQ(List.Model().rowCount(), 2);
    // Row 1 is Port 2, the only window opened, cleared and then closed.
    List.Grid().selectRow(1);
    Window->Actions().Action(A::PortsStart)->trigger();
    ASSERT_EQ(TraceWindows(), 1);
    EXPECT_EQ(Window->MdiArea()->subWindowList().front()->widget()->windowTitle(),
              QStringLiteral("Port: Port 2 (Local System)"));
    Window->Actions().Action(A::PortClear)->trigger();
    EXPECT_EQ(TraceWindows(), 1);
    Window->Actions().Action(A::PortsStop)->trigger();
    EXPECT_EQ(TraceWindows(), 0);
    EXPECT_TRUE(Messages.empty());
}

TEST_F(MainCommandsTest, MessageKindCommandsReachEveryPortAndRealtimeKeepsDisplay) {
    Window->StartupStep();
    auto& Local = static_cast<TScriptedSystem&>(*Window->Shell().LocalSystem());
    // Each port's message kinds as a byte, compared against values built from TPortMessageKinds.
    auto Kinds = [&](int Port) { return Local.Scripted().Port(Port).GetMessageKinds().ToByte(); };
    EXPECT_EQ(Kinds(0), 0x0F);
    // Turns application and display messages off. Display stays asked for below because Realtime
    // is on.
    Window->Actions().Action(A::SettingsApplication)->trigger();
    Window->Actions().Action(A::SettingsDisplay)->trigger();
    EXPECT_FALSE(Window->Actions().Checked(A::SettingsApplication));
    // "Realtime" is on: display messages are still asked for.
    for (int Port : {0, 1})
        EXPECT_EQ(Kinds(Port), TPortMessageKinds({pmkDisplay, pmkConversation, pmkCall}).ToByte());
    // With Realtime off, applying the kinds again drops display messages, as port 1 shows.
    Window->Catalogue().Realtime->SetBoolean(false);
    // The button re-applies without toggling anything.
    Window->Actions().RealTimeDisplay()->trigger();
    EXPECT_FALSE(Window->Actions().Checked(A::SettingsDisplay));
    EXPECT_EQ(Kinds(1), TPortMessageKinds({pmkConversation, pmkCall}).ToByte());
    EXPECT_TRUE(Messages.empty());
}

TEST_F(MainCommandsTest, APromptUpdateShowsItsProgressAndClosesItsBox) {
    Window->StartupStep();
    Window->show();
    // The scan starts only once the wait window is up and painted: a local
    // scan blocks this thread until it ends.
    TPortSystem* Local = Window->Shell().LocalSystem();
    ASSERT_NE(Local, nullptr);
    // Paint events of the wait window, counted application-wide from before
    // it exists.
    struct TPaintCounter : QObject {
        int Paints = 0;
        // Counts paints on any widget whose top-level window is a wait window; it is installed
        // application-wide so paints of a window made later are seen.
        bool eventFilter(QObject* Watched, QEvent* Event) override {
            if (Event->type() == QEvent::Paint)
                if (auto* Widget = qobject_cast<QWidget*>(Watched);
                    Widget && dynamic_cast<TfrmUtilWait*>(Widget->window()))
                    ++Paints;
            return QObject::eventFilter(Watched, Event);
        }
    } Counter;
    // Installed before the update starts, since the wait window does not yet exist.
    qApp->installEventFilter(&Counter);
    int PaintsAtScanStart = 0;
    TWaitStack& Stack = Window->WaitStack();
    // Runs inside the scan on this thread, so each check sees the state the scan starts in.
    Local->PromptScanner->OnScanStart = [&](TPromptScannerBase&) {
        PaintsAtScanStart = Counter.Paints;
        ASSERT_NE(Stack.Window(), nullptr);
        EXPECT_TRUE(Stack.Window()->isVisible());
        EXPECT_EQ(Stack.Window()->ActionLabel()->text(),
                  QStringLiteral("Updating prompt text for Local System..."));
        EXPECT_FALSE(Window->isEnabled()); // no command runs into the scan
        // Progress reaches the top entry, capped at its count.
        Window->SetWaitProgress(Window->Shell().WaitId(), 12, 10);
        EXPECT_EQ(Stack.Window()->ProgressBar()->maximum(), 10);
        EXPECT_EQ(Stack.Window()->ProgressBar()->value(), 10);
    };
    // Returns only after the local scan has ended, so the checks that follow see the wait closed.
    Window->Shell().UpdatePrompts(*Local);
    qApp->removeEventFilter(&Counter);
    EXPECT_GT(PaintsAtScanStart, 0);
    // -1 means no wait is open.
    EXPECT_EQ(Window->Shell().WaitId(), -1);
    EXPECT_EQ(Stack.Window(), nullptr);
    EXPECT_TRUE(Window->isEnabled());
    // Closing or stepping an id no longer open is not an error for the shell.
    Window->CloseWaitDialog(12345);
    Window->SetWaitProgress(12345, 1, 2);
    EXPECT_TRUE(Messages.empty());
}

TEST_F(MainCommandsTest, ARemotePromptUpdateLeavesTheWindowRunningAndEndsAtCancel) {
    TScriptedToolServer Server;
    // The server holds its table back until the test ends.
    TAwaiter<bool> Released;
    Server.Answer("Tolva.PromptScanner.Update",
                  [&](TScriptedToolServer& S, const TReceivedPacket& Request) {
                      // The server's handler blocks on Released, for up to an hour, before it
                      // answers the update.
                      Released.Await([](bool Free) { return Free; }, std::chrono::hours(1));
                      S.DefaultAnswer(Request);
                  });
    // Releases the handler when the test ends. It is declared after Server, so it is destroyed
    // first and the handler returns before the server goes.
    struct TRelease {
        TAwaiter<bool>& Released;
        ~TRelease() {
            Released.Change([](bool& Free) { Free = true; });
        }
    } Release{Released};
    Window->Catalogue().AutoLoad->SetInteger(0);
    Window->StartupStep();
    Window->show();
    TAddSystemEntry Entry;
    Entry.Name = "Held";
    Entry.Host = "127.0.0.1";
    Entry.Port = Server.Port();
    Entry.UserName = "operator";
    Entry.Password = "pw";
    ASSERT_TRUE(Window->AddSystemEntered(Entry));
    TPortSystem* Remote = Window->Shell().FindSystem("Held");
    ASSERT_NE(Remote, nullptr);

    // Measures event-loop lateness from before the update until the wait ends.
    TLatenessProbe Probe;
    bool TimerFired = false;
    // Fires only if the event loop runs while the update is pending.
    QTimer::singleShot(20, [&] { TimerFired = true; });
    Window->Shell().UpdatePrompts(*Remote);
    // Back at once, with the wait window up, while the server holds the table.
    TWaitStack& Stack = Window->WaitStack();
    ASSERT_NE(Stack.Window(), nullptr);
    EXPECT_EQ(Stack.Window()->ActionLabel()->text(),
              QStringLiteral("Updating prompt text for Held..."));
    // The server has the request and is holding it.
    ASSERT_TRUE(Server.AwaitReceived("Tolva.PromptScanner.Update"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return TimerFired; }));
    EXPECT_TRUE(Window->Shell().PromptUpdateRunning(*Remote));
    EXPECT_TRUE(Stack.Window()->isVisible());

    // Cancelling ends only the wait; the server still holds its answer.
    Stack.Window()->CancelButton()->click();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Stack.Window() == nullptr; }));
    Probe.Stop();
    // Every gap stayed under FrozenMs, so the loop never froze during the update or its cancel.
    EXPECT_LT(Probe.Max(), FrozenMs);
    EXPECT_FALSE(Window->Shell().PromptUpdateRunning(*Remote));
    // The scanner's table was never replaced.
    EXPECT_FALSE(Remote->PromptScanner->Scanned) << "the table stays as it was";
    EXPECT_EQ(Window->Shell().WaitId(), -1);
    EXPECT_TRUE(Window->isEnabled());
    EXPECT_TRUE(Messages.empty());
    // Only the wait ended: the link is up.
    EXPECT_TRUE(Remote->Client->LinkAlive());
}

TEST_F(MainCommandsTest,
       AHundredRemotePortsChangeKindsOnAServerThatStoppedAnsweringAndTheWindowRuns) {
    TScriptedToolServer Server;
    // The scripted server lists 100 ports.
    Server.Script([](TToolServerScript& S) {
        for (int I = 1; I <= 100; ++I)
            S.Ports.push_back("P" + std::to_string(I));
    });
    Window->StartupStep();
    TAddSystemEntry Entry;
    Entry.Name = "Silent";
    Entry.Host = "127.0.0.1";
    Entry.Port = Server.Port();
    Entry.UserName = "operator";
    Entry.Password = "pw";
    ASSERT_TRUE(Window->AddSystemEntered(Entry));
    TPortSystem* Remote = Window->Shell().FindSystem("Silent");
    ASSERT_NE(Remote, nullptr);
    ASSERT_EQ(Remote->Monitor->GetPortCount(), 100);
    // Waits until the commands sent while adding the system are done, so the silent answer applies
    // only to the kinds change.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Remote->Monitor->SourceCommandsBusy(); }));
    // From now on the server gives port requests to Silent, so each one times out.
    Server.Answer("Tolva.PortMonitor.Port", Silent);
    // Each request times out after two seconds, twice FrozenMs.
    Remote->Client->ClientBase().SetDefaultTimeout(2000);

    TLatenessProbe Probe;
    // Turns conversation messages on for every port; each request then times out on the server.
    Window->Actions().Action(A::SettingsConversation)->trigger();
    const QString Told = QStringLiteral(
        "Silent: message kinds not applied to 100 port(s): Timed out waiting for response");
    // One hint sums up the failure for all 100 ports. On a timeout, the first port's state is
    // printed.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Window->HintPanel()->text() == Told; }))
        << Window->HintPanel()->text().toStdString() << " enabled "
        << Remote->Monitor->GetPort(0)->GetEnabled() << " busy "
        << Remote->Monitor->SourceCommandsBusy() << " names " << Server.ReceivedNames().size()
        << " kinds " << int(Remote->Monitor->GetPort(0)->GetMessageKinds().ToByte());
    Probe.Stop();
    Probe.Report("kinds_of_100_ports_on_a_silent_server");
    // Although 100 requests each take two seconds to fail, the loop is never late by FrozenMs.
    EXPECT_LT(Probe.Max(), FrozenMs);
    EXPECT_TRUE(Messages.empty()) << Messages.front().second;
    // The last port still does not have conversation messages on.
    EXPECT_FALSE(Remote->Monitor->GetPort(99)->GetMessageKinds().Contains(pmkConversation));
}

TEST_F(MainCommandsTest, TraceWindowsShowTheirPromptsInTheAudioTextView) {
    Window->StartupStep();
    TfrmAudioText* View = Window->AudioTextView();
    ASSERT_NE(View, nullptr);
    // The audio text view sits in its own dock.
    EXPECT_EQ(Window->Dock(TDockPanel::AudioText)->widget(), View);
    TPortWindowSource Remote;
    Remote.IsLocal = false;
    Remote.SystemName = "Lab";
    // A remote prompt fills the fields but cannot be played, and one warning says so.
    Window->ShowPrompt(Remote, "C:\\Prompts\\bye.wav", "Goodbye", true);
    EXPECT_EQ(View->FileField()->text(), QStringLiteral("C:\\Prompts\\bye.wav"));
    EXPECT_EQ(View->TextField()->text(), QStringLiteral("Goodbye"));
    EXPECT_FALSE(View->PlayAction()->isEnabled());
    ASSERT_EQ(Messages.size(), 1U);
    EXPECT_EQ(Messages[0].first, QMessageBox::Warning);
    EXPECT_EQ(Messages[0].second, "Only local audio file can be played; not remote ones.");
    TPortWindowSource Local;
    Local.IsLocal = true;
    // A local prompt enables Play without another box.
    Window->ShowPrompt(Local, "/prompts/welcome.wav", "Welcome", false);
    EXPECT_TRUE(View->PlayAction()->isEnabled());
    EXPECT_EQ(Messages.size(), 1U);
}

TEST_F(MainCommandsTest, ClosingTheWindowOfAPortLetsTheShellForgetIt) {
    Window->StartupStep();
    Window->StartPortsCommand(true);
    ASSERT_EQ(TraceWindows(), 2);
    // Deleting the sub-window closes it as a user would; the shell then keeps a window for one
    // port only.
    delete Window->MdiArea()->subWindowList().front();
    EXPECT_EQ(PortsWithWindows().size(), 1U);
    // The window left stays reachable through its port.
    PortsWithWindows().front()->Window->ShowWindow();
}

TEST_F(MainCommandsTest, TracesLoggingAndTheirMessages) {
    Window->StartupStep();
    // The switches are written in the background; the message follows.
    Window->Actions().Action(A::SettingTracesEnable)->trigger();
    // The switch is written in the background, so the test waits for the message.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Messages.size() == 1; }));
    // "UseText" on: the traces stay on.
    Window->UpdateActions();
    // With UseText on, disabling traces is off; turning UseText off enables it.
    EXPECT_FALSE(Window->Actions().Action(A::SettingsTracesDisable)->isEnabled());
    Window->Catalogue().UseText->SetBoolean(false);
    Window->UpdateActions();
    EXPECT_TRUE(Window->Actions().Action(A::SettingsTracesDisable)->isEnabled());
    Window->Actions().Action(A::SettingsTracesDisable)->trigger();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Messages.size() == 2; }));

    Window->Actions().Action(A::PortsLog)->trigger();
    EXPECT_TRUE(Window->Actions().Checked(A::PortsLog));
    EXPECT_TRUE(Window->Shell().LogChecked());
    const std::string LogName = Window->Shell().LogFile().FileName();
    // Turning logging on creates the log file at once.
    EXPECT_TRUE(std::filesystem::exists(LogName));

    // Logging says where in the status bar, not in a box, and its panel
    // stays while the file is written.
    ASSERT_EQ(Messages.size(), 2U);
    // Both messages are compared verbatim, and both are Information boxes.
    EXPECT_EQ(Messages[0].second, "VuvazuZadezo to Monitor diagnostics have been enabled.");
    EXPECT_EQ(Messages[1].second, "VuvazuZadezo to Monitor diagnostics have been disabled.");
    for (const auto& Message : Messages)
        EXPECT_EQ(Message.first, QMessageBox::Information);
    EXPECT_EQ(Window->HintPanel()->text().toStdString(), "Logging trace output to: " + LogName);
    EXPECT_FALSE(Window->LogPanel()->isHidden());
    // The panel's tooltip holds the full path, while its text holds only the file name.
    EXPECT_EQ(Window->LogPanel()->toolTip().toStdString(), LogName);
    EXPECT_NE(Window->LogPanel()->text().toStdString().find(
                  std::filesystem::path(LogName).filename().string()),
              std::string::npos);

    // Turning logging off hides the panel and shows no box.
    Window->Actions().Action(A::PortsLog)->trigger();
    EXPECT_FALSE(Window->Actions().Checked(A::PortsLog));
    EXPECT_FALSE(Window->Shell().LogChecked());
    EXPECT_TRUE(Window->LogPanel()->isHidden());
    EXPECT_EQ(Messages.size(), 2U);
}

TEST_F(MainCommandsTest, ALogFolderThatCannotBeMadeLeavesLoggingOff) {
    Window->StartupStep();
    // A plain file sits where the log folder's parent should be, so the folder cannot be made.
    const std::string Blocker = Home.Path() + "/not-a-folder";
    tessaline::WriteWholeFile(Blocker, "x");
    Window->Catalogue().LogFilePath->SetString(Blocker + "/Logs");
    Window->Actions().Action(A::PortsLog)->trigger();
    // Logging stays unchecked and one Critical box is shown.
    EXPECT_FALSE(Window->Actions().Checked(A::PortsLog));
    ASSERT_EQ(Messages.size(), 1U);
    EXPECT_EQ(Messages[0].first, QMessageBox::Critical);
}

TEST_F(MainCommandsTest, ClosingKeepsThePositionsOfOpenWindowsButNeverTheLocalSystem) {
    Window->StartupStep();
    Window->StartPortsCommand(true);
    QMdiSubWindow* First = Window->MdiArea()->subWindowList().front();
    // A known geometry to look for in the stored positions.
    First->setGeometry(10, 20, 300, 200);
    Window->close();
    // The local system is never stored as open.
    EXPECT_EQ(Window->Storage().StoredValue("OpenSystems"), "");
    const std::string Positions = Window->Storage().StoredValue("PortPos");
    // Each window's entries are keyed by port and system name, with CRLF line endings; this
    // geometry shows up as X=10 and X1=300.
    EXPECT_NE(Positions.find("_Local System_State=0\r\n"), std::string::npos);
    EXPECT_NE(Positions.find("_X=10\r\n"), std::string::npos);
    EXPECT_NE(Positions.find("_X1=300\r\n"), std::string::npos);
    // The next window uses the same Home, so it reads what this one stored.
    Window.reset();

    // The next start reopens them where they were.
    Window = std::make_unique<TfrmPortMonitor>([](TMainThreadDispatcher& Dispatcher) {
        auto Made = std::make_unique<TScriptedFactory>(Dispatcher);
        Made->FeedAvailable = false;
        return Made;
    });
    Window->StartupStep();
    // Both windows reopen even though no open system was stored, and one is placed at the
    // rectangle set above.
    EXPECT_EQ(TraceWindows(), 2);
    bool Placed = false;
    for (QMdiSubWindow* Sub : Window->MdiArea()->subWindowList())
        Placed = Placed || Sub->geometry() == QRect(10, 20, 300, 200);
    EXPECT_TRUE(Placed);
}

// The status bar names a system that is behind, and a link that is down,
// with what the system list says of them; the dropped-events panel counts.
TEST_F(MainCommandsTest, StatusBarNamesTheSystemFurthestBehindAndLinksThatAreDown) {
    Window->StartupStep();
    TPortSystem& Local = *Window->Shell().LocalSystem();
    // The link is up and the server running, so only BehindMs and the link state change the panel
    // below.
    Local.LinkState = TLinkState::Up;
    Local.LastServerState = tsRunning;
    // 900 ms says nothing, while 4200 ms says "Behind 4 s". A lost link shows its reason instead
    // of how far behind the system is, and the last case shows the panel clearing again.
    const struct {
        int64_t BehindMs;
        TLinkState Link;
        const char* Panel;
    } Cases[] = {
        {0, TLinkState::Up, ""},
        {900, TLinkState::Up, ""},
        {4200, TLinkState::Up, "Local System: Behind 4 s"},
        {4200, TLinkState::Lost, "Local System: Disconnected: gone"},
        {0, TLinkState::Up, ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Panel);
        Local.BehindMs = Case.BehindMs;
        Local.LinkState = Case.Link;
        Local.LinkReason = "gone";
        // The panel is worked out again only when the window is told the link status changed.
        Window->LinkStatusChanged(Local);
        EXPECT_EQ(Window->LinkPanel()->text().toStdString(), Case.Panel);
        // The panel is visible exactly when its text is not empty.
        EXPECT_EQ(Window->LinkPanel()->isVisibleTo(Window.get()), *Case.Panel != 0);
    }
    EXPECT_EQ(Window->DroppedPanel()->text().toStdString(), "Dropped events: 0")
        << "nothing skipped: nothing more said";
}

} // namespace
