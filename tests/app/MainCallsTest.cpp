// The calls view in the main window on scripted systems, offscreen: the
// shell's events reach the calls table, a row opens its port's trace window
// at the call or, when that window does not hold it, the call from the call
// history (a real file in the test's data folder) read-only, and the export
// commands write the trace, one call and the calls to files.
#include "app/MainCalls.h"
#include "app/HistoryTraceWindow.h"
#include "app/MainActions.h"
#include "app/MainWindow.h"
#include "app/PortWindow.h"
#include "appcore/ShellTestSupport.h"
#include "history/HistoryRecord.h"
#include "platform/DataFolder.h"
#include "settings/TempDataHome.h"
#include "views/CallsView.h"

#include "tests/app/ProcessEventsUntil.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTreeView>

#include <gtest/gtest.h>

#include <thread>

using namespace tessaline;
using namespace tessaline::test;

namespace {

using A = TMainAction;

using test::ProcessEventsUntil;

// Fixture for the calls view. It builds a main window on scripted systems and keeps the window's
// message boxes and file-name questions in vectors. It also counts events posted against events
// delivered, so each test can wait until the trace windows and the history have caught up before
// it checks anything.
class MainCallsTest : public ::testing::Test {
protected:
    // MessageSink is set before StartupStep, so a box raised during startup is caught too. Local
    // is read only after startup has made the systems, and each test's first assertion stops on a
    // null Local.
    MainCallsTest() {
        // The window makes the factory itself and passes in its main-thread dispatcher; every
        // factory this fixture makes has FeedAvailable off.
        Window = std::make_unique<TfrmPortMonitor>([](TMainThreadDispatcher& Dispatcher) {
            auto Made = std::make_unique<TScriptedFactory>(Dispatcher);
            Made->FeedAvailable = false;
            return Made;
        });
        // No box is shown. Its text is kept, and most tests end by requiring Messages to be empty.
        Window->MessageSink = [this](QMessageBox::Icon, const QString& Text) {
            Messages.push_back(Text.toStdString());
        };
        Window->StartupStep();
        Local = static_cast<TScriptedSystem*>(Window->Shell().LocalSystem());
        // When the calls commands ask for a file name, they get NextFile back and the suggested
        // name is kept for checking. An empty NextFile is how a test cancels, as the last export
        // check shows.
        Window->Calls().AskFileName = [this](const QString&, const QString& Suggested) {
            Suggestions.push_back(Suggested.toStdString());
            return QString::fromStdString(NextFile);
        };
        Window->Shell().AddObserver(Delivered);
    }
    // The destructor body runs before any member is destroyed. Delivered is declared after Window,
    // so it is destroyed first, and the shell must drop it here.
    ~MainCallsTest() override { Window->Shell().RemoveObserver(Delivered); }

    // Counts the port events the main thread has handed to the windows.
    struct TDelivered final : TShellObserver {
        // Called on the main thread once per delivered event, so Count moves only while events are
        // processed.
        void PortEvent(TPort&, const TPortMonitorEvent&) override { ++Count; }
        uint64_t Count = 0;
    };

    TCallsTable& Table() { return Window->Calls().Table(); }
    // Index is zero-based: Port(1) is the port whose calls read "Port 2".
    TCustomPortItem* Port(int Index) { return Local->Monitor->GetPort(Index); }
    // A new call on the port, delivered through the shell.
    void NewCall(int PortIndex, const std::string& Calling, TDateTime Time) {
        // Waits for exactly one more row, so each posted call must add a row. A failing
        // ASSERT_TRUE here ends only this helper, and the test goes on.
        const size_t Before = Table().Count();
        // These fixed fields come back in the exports as trunk 2, dialed 200, forwarded 300,
        // reason 4 and origin 1.
        Local->Monitor->PostNewCall(Port(PortIndex), 2, "200", Calling, "300", 4, 1, Time);
        // Each posted event is counted once, and Posted is what WindowsHaveAll and HistoryHasAll
        // compare against.
        ++Posted;
        ASSERT_TRUE(ProcessEventsUntil([&] { return Table().Count() == Before + 1; }));
    }
    // Unlike NewCall, this does not wait; the caller waits with WindowsHaveAll or HistoryHasAll.
    void Message(int PortIndex, const std::string& Text, TDateTime Time) {
        Local->Monitor->PostPortMessage(Port(PortIndex), pmkConversation, Text, Time);
        ++Posted;
    }
    // Every event posted has reached the trace windows, and the history
    // (stored, none waiting).
    bool WindowsHaveAll() { return Delivered.Count >= Posted; }
    bool HistoryHasAll() {
        const THistoryRecorderStatus Status = Window->History().Status();
        // Written reaching Posted is not enough while Queued is above zero, so events still
        // waiting to be written keep a caller's wait going.
        return Status.Written >= Posted && Status.Queued == 0;
    }
    // Export targets go in the test's data folder, where ReadWholeFile reads them back.
    std::string File(const std::string& Name) { return DataFolder() + "/" + Name; }
    TfrmPort* TraceOf(int PortIndex) {
        TPort* Record = Window->Shell().FindPort(Port(PortIndex));
        // Null when the shell has no record of the port, and also when the record's window is not
        // a live trace window.
        return Record ? dynamic_cast<TfrmPort*>(Record->Window) : nullptr;
    }
    TfrmPort& OpenTrace(int PortIndex) {
        // The port's record is dereferenced without a check, so the port must be one the shell
        // knows.
        Window->Shell().OpenPortWindow(*Window->Shell().FindPort(Port(PortIndex)), true);
        return *TraceOf(PortIndex);
    }
    // The read-only windows of past calls, oldest first.
    std::vector<TfrmHistoryTrace*> HistoryTraces() {
        std::vector<TfrmHistoryTrace*> Traces;
        // Only sub-windows holding a TfrmHistoryTrace count; live TfrmPort windows in the same
        // area are skipped.
        for (QMdiSubWindow* Sub : Window->MdiArea()->subWindowList())
            if (auto* Trace = dynamic_cast<TfrmHistoryTrace*>(Sub->widget()))
                Traces.push_back(Trace);
        return Traces;
    }
    // Waits for the read-only window of one more past call.
    TfrmHistoryTrace* NextHistoryTrace(size_t Before) {
        // Null if no new window came before ProcessEventsUntil gave up. Otherwise the last window
        // in the list is taken as the new one.
        if (!ProcessEventsUntil([&] { return HistoryTraces().size() > Before; }))
            return nullptr;
        return HistoryTraces().back();
    }
    std::string Hint() { return Window->HintPanel()->text().toStdString(); }

    // Declared first, so it is destroyed last, after the window that uses its folder.
    TTempDataHome Home;
    std::unique_ptr<TfrmPortMonitor> Window;
    TScriptedSystem* Local = nullptr;
    std::vector<std::string> Messages;
    std::vector<std::string> Suggestions;
    // The answer given to every file-name question; empty means cancel.
    std::string NextFile;
    TDelivered Delivered;
    uint64_t Posted = 0;
};

TEST_F(MainCallsTest, EveryPortsCallsReachTheViewAndARowOpensItsTraceAtTheCall) {
    ASSERT_NE(Local, nullptr);
    // The calls view is a dock, and its View action shows it.
    Window->Actions().Action(A::ViewCalls)->trigger();
    EXPECT_FALSE(Window->Calls().Dock().isHidden());

    // TDateTime counts days, so 1.0 / 86400 is one second. The export test shows a call at T0 +
    // 1.0 / 86400 exported one second after one at T0.
    const TDateTime T0 = Now();
    // With no trace window open the row still comes, so the table is fed from the shell's events,
    // not from trace windows.
    NewCall(1, "555", T0); // no trace window open
    Message(1, "State - Menu!Main", T0 + 1.0 / 86400);
    // The message "State - Menu!Main" sets the row's LastState to "Menu", which is the text this
    // waits for.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Table().Row(0).LastState == "Menu"; }));
    TfrmCalls& View = Window->Calls().View();
    // Flush runs before Shown() is read, so the row just added is counted.
    View.Model().Flush();
    ASSERT_EQ(View.Shown().rowCount(), 1);
    EXPECT_EQ(View.Shown().index(0, TCallsModel::colSystem).data().toString(),
              QStringLiteral("Local System"));

    // This window opens after the first call, so it holds the 777 and 888 calls but not 555.
    TfrmPort& Trace = OpenTrace(1);
    NewCall(1, "777", T0 + 2.0 / 86400);
    NewCall(1, "888", T0 + 3.0 / 86400);
    ASSERT_TRUE(ProcessEventsUntil([&] { return WindowsHaveAll(); }));
    // The window holding the call shows it; the history is not asked.
    Window->Calls().OpenCall(Table().Row(1));
    // Row(1) is the 777 call. OpenCall focuses its header line in the live window, and the
    // header's start time is checked against the row.
    const TTraceNode* Focused = Trace.Model().NodeOf(Trace.Tree().currentIndex());
    ASSERT_NE(Focused, nullptr);
    EXPECT_EQ(Focused->Line.LineKind, dlkCallHeader);
    // The header's time is local and the row's is UTC milliseconds, so the header time is
    // converted before the compare.
    EXPECT_EQ(LocalDateTimeToUtcMs(Focused->Line.Time), Table().Row(1).StartUtcMs);
    EXPECT_EQ(Hint(), "");

    // A system that is gone, its call in no history: said in the status bar,
    // nothing opens.
    ASSERT_TRUE(ProcessEventsUntil([&] { return HistoryHasAll(); }));
    // A copy of the 555 row with a system name no open system has, so neither the ports nor the
    // history can match it.
    THistoryCall Gone = Table().Row(0);
    Gone.System = "Elsewhere";
    Window->Calls().OpenCall(Gone);
    // Port(1)'s call reads "Port 2", and the system named is the copy's, not the real one.
    const std::string Missing =
        "The port Port 2 of Elsewhere is no longer open. The call history does not hold it either.";
    // The hint comes after the history search, so the test waits for it instead of reading it at
    // once.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Hint() == Missing; })) << Hint();
    EXPECT_TRUE(HistoryTraces().empty());
    EXPECT_TRUE(Messages.empty());
}

TEST_F(MainCallsTest, ACallNoTraceWindowHoldsOpensReadOnlyFromTheHistory) {
    ASSERT_NE(Local, nullptr);
    // Recording is on by default, which is what lets the history answer.
    ASSERT_TRUE(Window->History().Recording());
    const TDateTime T0 = Now();
    // In the first case the port never has a trace window. In the second, the window opens only
    // after its call. So in both cases no live window holds the call.
    const struct {
        const char* Name;
        int Port;
        bool LiveWindow;
    } Cases[] = {
        {"the port has no trace window", 0, false},
        {"its trace window began after the call", 1, true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Row is the index the new call will take, and At offsets each case by Row seconds. The
        // first call starts at T0; the second, with one row already in the table, starts at T0
        // plus one second.
        const size_t Row = Table().Count();
        const TDateTime At = T0 + double(Row) / 86400;
        NewCall(Case.Port, "555", At);
        Message(Case.Port, "State - Menu!Main", At);
        Message(Case.Port, "Goodbye", At);
        ASSERT_TRUE(ProcessEventsUntil([&] { return WindowsHaveAll() && HistoryHasAll(); }));
        // Opening the window here, after the call's events were delivered, gives a window that
        // begins after the call.
        if (Case.LiveWindow)
            OpenTrace(Case.Port);
        const THistoryCall Call = Table().Row(Row);
        const size_t Before = HistoryTraces().size();

        // OpenCall returns before the history answers: the window count is unchanged and the hint
        // says a read is under way.
        Window->Calls().OpenCall(Call);
        // Read on the history's search thread: nothing waits for it.
        EXPECT_EQ(HistoryTraces().size(), Before);
        EXPECT_EQ(Hint(), "Reading the call from the call history...");
        TfrmHistoryTrace* Trace = NextHistoryTrace(Before);
        ASSERT_NE(Trace, nullptr);
        // The window read from the history becomes the active sub-window.
        EXPECT_EQ(Window->MdiArea()->activeSubWindow()->widget(), Trace);
        EXPECT_NE(Trace->windowTitle().indexOf(QString::fromStdString(Call.Port)), -1);
        // The call and both its lines, from the history.
        TPortTraceModel& Model = Trace->Model();
        // The only top-level row is the call header, with both messages below it; child index 1 is
        // the second message posted, "Goodbye".
        ASSERT_EQ(Model.rowCount(), 1);
        const QModelIndex Header = Model.index(0, 0);
        EXPECT_EQ(LocalDateTimeToUtcMs(Model.NodeOf(Header)->Line.Time), Call.StartUtcMs);
        ASSERT_EQ(Model.rowCount(Header), 2);
        EXPECT_EQ(Model.NodeOf(Model.index(1, 0, Header))->Line.Message, "Goodbye");
        // The reading hint is cleared once the window opens.
        EXPECT_EQ(Hint(), "");
        // No live window is opened for it.
        EXPECT_EQ(TraceOf(Case.Port) != nullptr, Case.LiveWindow);
    }
    EXPECT_TRUE(Messages.empty());
}

TEST_F(MainCallsTest, ANewerRequestReplacesOneStillBeingRead) {
    ASSERT_NE(Local, nullptr);
    const TDateTime T0 = Now();
    // Row 0 is the 555 call on Port 1 and row 1 is the 666 call on Port 2; both are in the history
    // before any trace window opens.
    NewCall(0, "555", T0);
    NewCall(1, "666", T0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return WindowsHaveAll() && HistoryHasAll(); }));
    // The window opened now holds the 777 call that follows (row 2) but not rows 0 and 1.
    OpenTrace(1);
    NewCall(1, "777", T0 + 1.0 / 86400);
    ASSERT_TRUE(ProcessEventsUntil([&] { return WindowsHaveAll(); }));

    // Read from the history, then replaced by a call the live window holds:
    // the first never opens.
    Window->Calls().OpenCall(Table().Row(0));
    // The live window shows row 2 at once and the pending read of row 0 is dropped, so no reading
    // hint is left.
    Window->Calls().OpenCall(Table().Row(2));
    EXPECT_EQ(Hint(), "");
    // Read from the history, then replaced by another read: the second opens.
    Window->Calls().OpenCall(Table().Row(0));
    // Two history reads in a row: NextHistoryTrace(0) waits for the first history window to
    // appear.
    Window->Calls().OpenCall(Table().Row(1));
    TfrmHistoryTrace* Trace = NextHistoryTrace(0);
    ASSERT_NE(Trace, nullptr);
    // Answers come in the order asked: the replaced ones would have come first.
    EXPECT_EQ(HistoryTraces().size(), 1u);
    EXPECT_NE(Trace->windowTitle().indexOf(QStringLiteral("Port 2")), -1);
    EXPECT_EQ(Trace->windowTitle().indexOf(QStringLiteral("Port 1")), -1);
    EXPECT_TRUE(Messages.empty());
}

TEST_F(MainCallsTest, WithRecordingOffACallNoTraceWindowHoldsIsSaidSo) {
    ASSERT_NE(Local, nullptr);
    // Turning recording off in the settings takes effect only through ApplyHistorySettings.
    Window->Catalogue().HistoryRecording->SetBoolean(false);
    Window->ApplyHistorySettings();
    ASSERT_FALSE(Window->History().Recording());
    // Port 0 with no window and port 1 with a window opened after its call give two different
    // texts, both ending with recording being off.
    const struct {
        int Port;
        bool LiveWindow;
        std::string Text;
    } Cases[] = {
        {0, false,
         "No trace window of Port 1 holds the call. The call history does not hold it either: "
         "recording is off."},
        {1, true,
         "The trace window of Port 2 no longer holds the call. The call history does not hold "
         "it either: recording is off."},
    };
    const TDateTime T0 = Now();
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        NewCall(Case.Port, "555", T0);
        ASSERT_TRUE(ProcessEventsUntil([&] { return WindowsHaveAll(); }));
        if (Case.LiveWindow)
            OpenTrace(Case.Port);
        // The last row is the call just posted.
        Window->Calls().OpenCall(Table().Row(Table().Count() - 1));
        // The test waits for the text because the hint may come after OpenCall returns; on a
        // timeout the hint shown is printed.
        ASSERT_TRUE(ProcessEventsUntil([&] { return Hint() == Case.Text; })) << Hint();
        EXPECT_TRUE(HistoryTraces().empty());
    }
    EXPECT_TRUE(Messages.empty());
}

TEST_F(MainCallsTest, ExportsWriteTheTraceOneCallAndTheCallsShown) {
    ASSERT_NE(Local, nullptr);
    // With no trace window active, exporting the trace is off, while exporting the calls stays on
    // even with an empty table.
    Window->UpdateActions();
    EXPECT_FALSE(Window->Actions().Action(A::SystemExportTrace)->isEnabled());
    EXPECT_TRUE(Window->Actions().Action(A::SystemExportCalls)->isEnabled());
    // Opens a trace window for each port, so port 0 has one to export before its calls come.
    Window->StartPortsCommand(true);
    // A fixed time, unlike Now(), makes the expected export text fixed; the second call is one
    // second after the first.
    const TDateTime T0 = EncodeDateTime({2026, 12, 12, 20, 15, 3, 127});
    NewCall(0, "555", T0);
    // The text has a comma and double quotes, so the CSV wraps the field in quotes and doubles
    // each inner quote.
    Message(0, "State - Menu, \"main\"", T0);
    NewCall(0, "777", T0 + 1.0 / 86400);
    Message(0, "Bye", T0 + 1.0 / 86400);
    TfrmPort* Trace = TraceOf(0);
    ASSERT_NE(Trace, nullptr);
    // Lines are batched in the window, so each check flushes them first. Four nodes are the two
    // calls with one message each.
    ASSERT_TRUE(ProcessEventsUntil([&] {
        Trace->FlushPendingLines();
        return Trace->Model().NodeCount() >= 4; // two calls with a message each
    }));
    // Export acts on the active trace window, and the next assertion checks that the first
    // sub-window is port 0's.
    Window->MdiArea()->setActiveSubWindow(Window->MdiArea()->subWindowList().front());
    ASSERT_EQ(Window->ActiveTraceWindow(), Trace);
    Window->UpdateActions();
    ASSERT_TRUE(Window->Actions().Action(A::SystemExportTrace)->isEnabled());

    // The trace export writes a header and CRLF lines; message lines leave the call columns empty.
    NextFile = File("trace.csv");
    Window->Actions().Action(A::SystemExportTrace)->trigger();
    EXPECT_EQ(tessaline::ReadWholeFile(NextFile),
              "Time,Port,Kind,Text,Trunk,DialedNumber,CallingNumber,ForwardedNumber,Reason,"
              "Origin,CallEnded\r\n"
              "2026-12-12T20:15:03.127,Port 1,Call,,2,200,555,300,4,1,false\r\n"
              "2026-12-12T20:15:03.127,Port 1,Conv,\"State - Menu, \"\"main\"\"\",,,,,,,\r\n"
              "2026-12-12T20:15:04.127,Port 1,Call,,2,200,777,300,4,1,false\r\n"
              "2026-12-12T20:15:04.127,Port 1,Conv,Bye,,,,,,,\r\n");
    // The suggested name joins the system name, the port name and the extension.
    EXPECT_EQ(Suggestions.back(), "Local System Port 1.csv");

    // No line focused: the current call.
    NextFile = File("call.jsonl");
    // JSON lines with LF endings; the message line carries only Time, Port, Kind and Text.
    Window->Actions().Action(A::SystemExportCall)->trigger();
    EXPECT_EQ(tessaline::ReadWholeFile(NextFile),
              "{\"Time\":\"2026-12-12T20:15:04.127\",\"Port\":\"Port 1\",\"Kind\":\"Call\","
              "\"Text\":\"\",\"Trunk\":2,\"DialedNumber\":\"200\",\"CallingNumber\":\"777\","
              "\"ForwardedNumber\":\"300\",\"Reason\":4,\"Origin\":1,\"CallEnded\":false}\n"
              "{\"Time\":\"2026-12-12T20:15:04.127\",\"Port\":\"Port 1\",\"Kind\":\"Conv\","
              "\"Text\":\"Bye\"}\n");

    // The calls view's rows as shown: only the one with 777.
    TfrmCalls& View = Window->Calls().View();
    // Filtering on 777 leaves one row, and Flush applies the filter before the export reads the
    // rows shown.
    View.NumberBox().setText(QStringLiteral("777"));
    View.Model().Flush();
    NextFile = File("calls.csv");
    Window->Actions().Action(A::SystemExportCalls)->trigger();
    const std::string Calls = tessaline::ReadWholeFile(NextFile);
    EXPECT_EQ(Calls.substr(0, Calls.find("\r\n")),
              "System,Port,Start,End,DurationMs,CallingNumber,DialedNumber,ForwardedNumber,Trunk,"
              "Reason,Origin,LastState,PromptsPlayed,HowEnded");
    EXPECT_NE(Calls.find("\r\nLocal System,Port 1,2026-12-12T20:15:04.127,"), std::string::npos);
    // The row has an empty LastState, PromptsPlayed 0 and HowEnded "open".
    EXPECT_NE(Calls.find(",777,200,300,2,4,1,,0,open\r\n"), std::string::npos);
    // Two newlines: the header and the one row.
    EXPECT_EQ(std::count(Calls.begin(), Calls.end(), '\n'), 2);
    EXPECT_EQ(Window->HintPanel()->text(),
              QStringLiteral("1 records exported to ") + QString::fromStdString(NextFile));

    // A file that cannot be written is said in a box; cancelling writes nothing.
    NextFile = File("missing/calls.csv");
    // The folder does not exist, so the write fails and one box names the file.
    Window->Actions().Action(A::SystemExportCalls)->trigger();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_NE(Messages[0].find("missing/calls.csv"), std::string::npos);
    NextFile.clear();
    // With no file name the export is cancelled and returns false.
    EXPECT_FALSE(Window->Calls().ExportCalls());
}

TEST_F(MainCallsTest, CallsAreRecordedWhileTheMainThreadIsBusyElsewhere) {
    ASSERT_NE(Local, nullptr);
    const TDateTime T0 = EncodeDateTime({2026, 12, 12, 20, 15, 3, 0});
    // Both events are posted before any event processing, with the end 0.8 s after the start.
    Local->Monitor->PostNewCall(Port(0), 2, "200", "555", "300", 4, 1, T0);
    Local->Monitor->PostCallEnded(Port(0), T0 + 0.8 / 86400);
    // The main thread handles none of its events meanwhile: the generator
    // thread records the call, from its start to its end at its own times.
    const QDeadlineTimer Deadline(10'000);
    // The loop only yields the thread and never runs Qt's event loop, so the row must arrive
    // without the main thread. It gives up after 10 s.
    while (!(Table().Count() == 1 && Table().Row(0).HowEnded == THistoryCallEnd::Ended) &&
           !Deadline.hasExpired())
        std::this_thread::yield();
    ASSERT_EQ(Table().Count(), 1u);
    EXPECT_EQ(Table().Row(0).HowEnded, THistoryCallEnd::Ended);
    // 0.8 / 86400 of a day is the 800 ms between start and end.
    EXPECT_EQ(Table().Row(0).DurationMs(), 800);
    TfrmCalls& View = Window->Calls().View();
    View.Model().Flush();
    ASSERT_EQ(View.Shown().rowCount(), 1);
    EXPECT_EQ(View.Shown().index(0, TCallsModel::colEnd).data().toString(),
              QStringLiteral("Ended"));
}

TEST_F(MainCallsTest, TheBoundComesFromTheSettings) {
    EXPECT_EQ(Table().MaxCalls(), 10000u);
    Window->Catalogue().MaxCalls->SetInteger(2);
    // A changed setting reaches the table only through ApplySettings.
    Window->Calls().ApplySettings();
    EXPECT_EQ(Table().MaxCalls(), 2u);
    Window->Catalogue().MaxCalls->SetInteger(-5);
    Window->Calls().ApplySettings();
    // A negative setting gives a bound of one.
    EXPECT_EQ(Table().MaxCalls(), 1u);
}

} // namespace
