// The shell with scripted systems: the event route, the system check's stop
// and restart lines, dropped-event marks, restoring windows, removing
// systems, start-up of the local system, and events still on their way at
// shutdown.
#include "ShellTestSupport.h"

#include "appcore/MessageKindChoice.h"
#include "appcore/ShellTexts.h"
#include "settings/PortPositionsText.h"

namespace tessaline::test {
namespace {

using Lines = std::vector<std::string>;

// Three events from two ports: only port 1's window gets lines, prefixed by their kind, while the
// port-list change fires once per event in the order posted, also for port 2 that has no window.
TEST_F(ShellTest, EventsReachTheirPortsWindowAndThePortListInOrder) {
    TScriptedSystem& System = Add("Alpha");
    TPort& First = PortOf(System, 0);
    TFakeWindow& Window = Open(First);
    // The caption is set once, when the window is made, from the port's name and its system's
    // name.
    EXPECT_EQ(Host.Captions, Lines{"Port: Port 1 (Alpha)"});
    std::vector<std::string> Changed;
    Views.OnPortChanged = [&](TPort& Port) { Changed.push_back(Port.Item->GetPortName()); };

    Post(System, 0, pmkApplication, "a");
    Post(System, 1, pmkConversation, "elsewhere");
    Post(System, 0, pmkConversation, "b");
    // Events reach windows and views only through dispatcher work, which PumpUntil runs on the
    // test thread until the condition holds.
    ASSERT_TRUE(PumpUntil([&] { return Changed.size() == 3; }));
    EXPECT_EQ(Window.Lines, (Lines{"Appl a", "Conv b"}));
    EXPECT_EQ(Changed, (Lines{"Port 1", "Port 2", "Port 1"}));

    // Opening again only brings the window forward.
    Shell->OpenPortWindow(First, true);
    EXPECT_EQ(Window.Lines.back(), "Show");
    EXPECT_EQ(Host.Captions.size(), 1u);
}

TEST(MessageKindChoice, TheCheckMarksChooseTheKindsAndRealtimeKeepsDisplay) {
    const struct {
        bool Appl, Disp, Conv, Call, Realtime;
        uint8_t Kinds;
    } Cases[] = {
        {true, true, true, true, false, 0x0F},    {false, false, false, false, false, 0x00},
        {false, false, false, false, true, 0x02}, {true, false, true, false, false, 0x05},
        {false, false, false, true, true, 0x0A},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Kinds);
        // Each row is compared as the packed byte form, so it fixes exactly which kinds the set
        // holds; the two all-false rows differ only by Realtime and expect different bytes.
        EXPECT_EQ(MessageKindsOf(C.Appl, C.Disp, C.Conv, C.Call, C.Realtime).ToByte(), C.Kinds);
    }
}

TEST_F(ShellTest, ObserversMayLeaveWhileToldAndEitherTheShellOrTheObserverMayGoFirst) {
    Lines Told;
    TCallbackObserver First, Second;
    auto Gone = std::make_unique<TCallbackObserver>();
    // Second is removed during the first notification and is never told, not even of Alpha; Gone,
    // destroyed while registered, is skipped as well.
    First.OnSystemAdded = [&](TPortSystem& S) {
        Told.push_back("first " + S.Name);
        Shell->RemoveObserver(Second); // while being told
    };
    Second.OnSystemAdded = [&](TPortSystem& S) { Told.push_back("second " + S.Name); };
    Shell->AddObserver(First);
    Shell->AddObserver(Second);
    Shell->AddObserver(*Gone);
    // Destroying the observer takes it out of the shell's list itself, so the shell must not call
    // into it afterwards.
    Gone.reset(); // leaves by itself
    Add("Alpha");
    Add("Beta");
    EXPECT_EQ(Told, (Lines{"first Alpha", "first Beta"}));

    // Every event reaches the observers, window or not, before PortChanged.
    Lines Events;
    // Each event is given to the observers before the port's change notice, shown by the order
    // "Port 2 a" then "changed Port 2".
    First.OnPortEvent = [&](TPort& P, const TPortMonitorEvent& E) {
        Events.push_back(P.Item->GetPortName() + " " + E.Text);
    };
    First.OnPortChanged = [&](TPort& P) { Events.push_back("changed " + P.Item->GetPortName()); };
    // FindSystem returns the base type; the cast holds because Add made a scripted system.
    Post(*static_cast<TScriptedSystem*>(Shell->FindSystem("Alpha")), 1, pmkApplication, "a");
    ASSERT_TRUE(PumpUntil([&] { return Events.size() == 2; }));
    EXPECT_EQ(Events, (Lines{"Port 2 a", "changed Port 2"}));

    auto Shortlived = std::make_unique<TCallbackObserver>();
    Shell->AddObserver(*Shortlived);
    Views.Clear();
    Shell.reset();
    // The shell was destroyed first, so the observer's destructor must find nothing to leave.
    Shortlived.reset(); // the shell went first: nothing to leave
}

TEST_F(ShellTest, AnEventOfAPortWithoutARecordIsIgnored) {
    Add("Alpha");
    int Changes = 0;
    Views.OnPortChanged = [&](TPort&) { ++Changes; };
    Views.OnSystemChanged = [&](TPortSystem&) { ++Changes; };
    // A port object the shell has no record for, used to see that neither an event nor an idle
    // change for it refreshes any view.
    TRecordingPort Stranger("Port 9");
    TPortMonitorEvent Event;
    Event.Port = &Stranger;
    Event.Text = "Idle";
    Shell->PortEvent(nullptr, Event);
    Shell->PortIdleChanged(nullptr, &Stranger, true);
    EXPECT_EQ(Changes, 0);
}

// With the application and display kinds off but Realtime on, the chosen kinds are {Display,
// Conversation, Call}: realtime brings display back.
TEST_F(ShellTest, PortsStartWithTheChosenKindsAndSkipAPortThatFails) {
    Shell->ShowApplication = false;
    Settings.Realtime->SetBoolean(true);
    Shell->ShowDisplay = false;
    auto Owned = std::make_unique<TScriptedSystem>(Dispatcher, "Alpha", 3);
    // Port 2 fails to start; it still gets a record and the chosen kinds but stays disabled, while
    // ports 1 and 3 are enabled.
    Owned->Scripted().Port(1).FailStarted = true;
    std::vector<std::string> Added;
    Views.OnAddPort = [&](TPort& Port) { Added.push_back(Port.Item->GetPortName()); };
    TPortSystem& System = Shell->AddSystem(std::move(Owned));

    EXPECT_EQ(Added, (Lines{"Port 1", "Port 2", "Port 3"}));
    EXPECT_EQ(Shell->PortRecordCount(), 3u);
    const TPortMessageKinds Expected{pmkDisplay, pmkConversation, pmkCall};
    EXPECT_EQ(Shell->ChosenMessageKinds(), Expected);
    for (int I = 0; I < 3; ++I) {
        SCOPED_TRACE(I);
        EXPECT_EQ(System.Monitor->GetPort(I)->GetMessageKinds(), Expected);
        EXPECT_EQ(System.Monitor->GetPort(I)->GetEnabled(), I != 1);
    }
}

// The system is kept even though its server cannot be reached while adding; its monitor stays off
// until a check sees the server running.
TEST_F(ShellTest, AnUnreachableServerLeavesTheMonitorOffUntilTheCheckSeesItRunning) {
    auto Owned = std::make_unique<TScriptedSystem>(Dispatcher, "Alpha");
    TScriptedSystem& System = *Owned;
    System.Scripted().Unreachable = true;
    System.ScriptedServer().SetState(tsUnknown);
    Shell->AddSystem(std::move(Owned));
    EXPECT_FALSE(System.Monitor->GetEnabled());
    EXPECT_EQ(Shell->Systems().size(), 1u);

    System.Scripted().Unreachable = false;
    System.ScriptedServer().SetState(tsRunning);
    Shell->CheckSystems();
    EXPECT_TRUE(System.Monitor->GetEnabled());
    EXPECT_EQ(System.LastServerState, tsRunning);
    // Both default ports have records, made when the system was added even though the monitor was
    // off.
    EXPECT_EQ(Shell->PortRecordCount(), 2u);
}

TEST_F(ShellTest, TheCheckWritesStopAndRestartLinesAndReEnablesThePorts) {
    TScriptedSystem& System = Add("Alpha");
    TScriptedSystem& Other = Add("Beta");
    TFakeWindow& Window = Open(PortOf(System, 0));
    TFakeWindow& OtherWindow = Open(PortOf(Other, 0));
    int SystemRows = 0;
    Views.OnSystemChanged = [&](TPortSystem&) { ++SystemRows; };

    // The first check records each running server and refreshes both system rows without writing
    // any window line.
    Shell->CheckSystems(); // both seen running: recorded only
    EXPECT_TRUE(Window.Lines.empty());
    EXPECT_EQ(SystemRows, 2);

    System.ScriptedServer().SetState(tsStopped);
    Shell->CheckSystems();
    EXPECT_FALSE(System.Monitor->GetEnabled());
    EXPECT_EQ(Window.Lines, Lines{"Stopped"});
    // A repeated state neither writes a line nor refreshes the row: the row count goes 2, 3
    // (stopped), 3, 4 (starting), 5 (running).
    Shell->CheckSystems(); // no change, no second line
    EXPECT_EQ(Window.Lines, Lines{"Stopped"});

    System.ScriptedServer().SetState(tsStarting);
    Shell->CheckSystems();
    // Starting is not running, so the monitor stays off and no restart line is written yet.
    EXPECT_FALSE(System.Monitor->GetEnabled());

    // Changed before the restart, so the check below shows the kinds being chosen again at restart
    // rather than kept from before.
    Shell->ShowConversation = false;
    System.ScriptedServer().SetState(tsRunning);
    Shell->CheckSystems();
    EXPECT_TRUE(System.Monitor->GetEnabled());
    EXPECT_EQ(Window.Lines, (Lines{"Stopped", "Restarted"}));
    EXPECT_EQ(System.Monitor->GetPort(0)->GetMessageKinds(), Shell->ChosenMessageKinds());
    EXPECT_TRUE(OtherWindow.Lines.empty());
    EXPECT_EQ(SystemRows, 5);

    // The observers hear of it after the windows have their lines.
    std::vector<std::string> Told;
    // The observers read the window's last line when told, which shows the stop and restart lines
    // are written before observers hear of the change.
    Views.OnSystemStopped = [&](TPortSystem& S) {
        Told.push_back("stopped " + S.Name + " " + Window.Lines.back());
    };
    Views.OnSystemStarted = [&](TPortSystem& S) {
        Told.push_back("started " + S.Name + " " + Window.Lines.back());
    };
    System.ScriptedServer().SetState(tsStopped);
    Shell->CheckSystems();
    System.ScriptedServer().SetState(tsRunning);
    Shell->CheckSystems();
    EXPECT_EQ(Told, (Lines{"stopped Alpha Stopped", "started Alpha Restarted"}));
    EXPECT_EQ(Window.Lines, (Lines{"Stopped", "Restarted", "Stopped", "Restarted"}));
}

TEST_F(ShellTest, AServerThatVanishesIsMarkedAsStoppedAndRecoversWhenItIsBack) {
    TScriptedSystem& System = Add("Alpha");
    TFakeWindow& Window = Open(PortOf(System, 0));
    Shell->CheckSystems(); // seen running

    // A server that is no longer seen after running is handled like a stop: monitor off, a
    // "Stopped" line, and a link change with its reason.
    System.ScriptedServer().SetState(tsUnknown); // its components left the bus
    Shell->CheckSystems();
    EXPECT_FALSE(System.Monitor->GetEnabled());
    EXPECT_EQ(Window.Lines, Lines{"Stopped"});
    EXPECT_EQ(Host.LinkChanges, Lines{"Alpha: Disconnected: The server left the bus"});
    // The system is already marked as stopped, so only the link text changes, to the bare name
    // with an empty status.
    System.ScriptedServer().SetState(tsStopped); // already marked: no second line
    Shell->CheckSystems();
    EXPECT_EQ(Window.Lines, Lines{"Stopped"});
    EXPECT_EQ(Host.LinkChanges.back(), "Alpha: ") << "back on the bus, stopped";

    System.ScriptedServer().SetState(tsRunning);
    Shell->CheckSystems();
    EXPECT_TRUE(System.Monitor->GetEnabled());
    EXPECT_EQ(Window.Lines, (Lines{"Stopped", "Restarted"}));
}

// The events go to port 2, which has no window, yet the drop mark reaches both open windows of the
// same system and none of Beta's.
TEST_F(ShellTest, DroppedEventsAreMarkedInEveryOpenWindowOfTheSystem) {
    TScriptedSystem& System = Add("Alpha", 3);
    TScriptedSystem& Other = Add("Beta");
    TFakeWindow& First = Open(PortOf(System, 0));
    TFakeWindow& Second = Open(PortOf(System, 2));
    TFakeWindow& OtherWindow = Open(PortOf(Other, 0));
    // Held back, so the queue fills and stays full.
    System.Monitor->SetDelivery(pedNone);
    System.Monitor->SetQueueLimit(2);
    // With delivery off and a limit of two, five posts drop 5 − 2 = 3 events.
    for (int I = 0; I < 5; ++I)
        Post(System, 1, pmkApplication, "flood");
    Shell->CheckSystems();
    EXPECT_EQ(First.Lines, Lines{"Dropped 3"});
    EXPECT_EQ(Second.Lines, Lines{"Dropped 3"});
    EXPECT_TRUE(OtherWindow.Lines.empty());
    EXPECT_EQ(Shell->DroppedEventTotal(), 3u);

    Shell->CheckSystems(); // nothing new
    Post(System, 1, pmkApplication, "flood");
    Post(System, 1, pmkApplication, "flood");
    // A check with nothing new writes no mark; two more posts into the still full queue drop both,
    // giving "Dropped 2" and a total of 3 + 2 = 5.
    Shell->CheckSystems();
    EXPECT_EQ(First.Lines, (Lines{"Dropped 3", "Dropped 2"}));
    EXPECT_EQ(Shell->DroppedEventTotal(), 5u);

    // The total keeps what removed systems dropped.
    Shell->RemoveSystem(System);
    EXPECT_EQ(Shell->DroppedEventTotal(), 5u);
}

TEST_F(ShellTest, RestoringWindowsSkipsOnlyTheOneWhoseValuesAreNotNumbers) {
    TScriptedSystem& System = Add("Alpha", 3);
    // Port 2's block is written by hand so that its X value is "ten" while its other keys are
    // valid; Beta's block is ignored because only Alpha is restored.
    const std::string Text =
        PortWindowPositionText(PortWindowPrefix("Port 1", "Alpha"), {0, 10, 20, 300, 200}) +
        "Port 2_Alpha_State=2\r\nPort 2_Alpha_X=ten\r\nPort 2_Alpha_Y=1\r\n"
        "Port 2_Alpha_X1=1\r\nPort 2_Alpha_Y1=1\r\n" +
        PortWindowPositionText(PortWindowPrefix("Port 3", "Alpha"), {2, 1, 2, 3, 4}) +
        PortWindowPositionText(PortWindowPrefix("Port 1", "Beta"), {0, 1, 1, 1, 1});
    std::vector<std::string> Replayed;
    Views.OnPortChanged = [&](TPort& Port) { Replayed.push_back(Port.Item->GetPortName()); };
    Shell->RestorePortWindows(System, Text);

    // Restored windows are reported in the order of the text, and only for ports whose values all
    // read as numbers.
    EXPECT_EQ(Replayed, (Lines{"Port 1", "Port 3"}));
    EXPECT_NE(PortOf(System, 0).Window, nullptr);
    EXPECT_EQ(PortOf(System, 1).Window, nullptr);
    EXPECT_NE(PortOf(System, 2).Window, nullptr);
    EXPECT_EQ(Host.Placements[&PortOf(System, 0)], (TPortWindowPosition{0, 10, 20, 300, 200}));
    EXPECT_EQ(Host.Placements[&PortOf(System, 2)], (TPortWindowPosition{2, 1, 2, 3, 4}));
}

TEST_F(ShellTest, RemovingASystemClosesItsWindowsAndForgetsItsPorts) {
    TScriptedSystem& Local = Add("Local System");
    TScriptedSystem& Other = Add("Beta");
    Open(PortOf(Local, 0));
    Open(PortOf(Other, 1));
    std::vector<std::string> Calls;
    Views.OnSystemRemoved = [&](TPortSystem& S) {
        // DestroyedWindows is already 1 when the row is removed, so the system's windows are
        // closed first, then its ports are forgotten.
        Calls.push_back("removed " + S.Name + " windows " + std::to_string(Host.DestroyedWindows));
    };
    Views.OnSystemForgotten = [&](TPortSystem& S) { Calls.push_back("forget " + S.Name); };

    // The lookup ignores letter case.
    EXPECT_EQ(Shell->FindSystem("BETA"), &Other);
    Shell->RemoveSystem(Other);
    EXPECT_EQ(Calls, (Lines{"removed Beta windows 1", "forget Beta"}));
    EXPECT_EQ(Host.DestroyedWindows, 1);
    EXPECT_EQ(Shell->FindSystem("Beta"), nullptr);
    EXPECT_EQ(Shell->Systems(), std::vector<TPortSystem*>{&Local});
    EXPECT_EQ(Shell->PortRecordCount(), 2u);
    // The other system keeps its window and its two port records.
    EXPECT_NE(PortOf(Local, 0).Window, nullptr);
}

TEST_F(ShellTest, AFailureWhileAddingTakesTheSystemOutOfEverythingItReached) {
    std::vector<std::string> Calls;
    Views.OnAddPort = [&](TPort& P) { Calls.push_back("port " + P.Item->GetPortName()); };
    // The view throws after both ports were added, so the shell has to undo every step it had
    // taken for the system.
    Views.OnSystemAdded = [&](TPortSystem&) { throw Exception("the view failed"); };
    Views.OnSystemRemoved = [&](TPortSystem& S) { Calls.push_back("row " + S.Name); };
    Views.OnSystemForgotten = [&](TPortSystem& S) { Calls.push_back("ports " + S.Name); };
    EXPECT_THROW(Add("Alpha"), Exception);
    // The undo removes the system's row, then forgets its ports, and the exception still reaches
    // the caller.
    EXPECT_EQ(Calls, (Lines{"port Port 1", "port Port 2", "row Alpha", "ports Alpha"}));
    EXPECT_TRUE(Shell->Systems().empty());
    EXPECT_EQ(Shell->PortRecordCount(), 0u);
}

TEST_F(ShellTest, StartUpTakesTheUDPKindWhenTheFeedIsOfferedAndFailsSilently) {
    struct TCase {
        bool FeedAvailable;
        bool LocalFails;
        int UDP;
        int Callbacks;
    };
    // The UDP kind is tried only when the feed is offered, otherwise the callback kind; a failing
    // local system changes neither count and raises no warning.
    const TCase Cases[] = {
        {true, false, 1, 0}, {false, false, 0, 1}, {true, true, 1, 0}, {false, true, 0, 1}};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.FeedAvailable << Case.LocalFails);
        // Each row builds its own host, factory and shell so the creation counts start at zero.
        TRecordingHost CaseHost;
        auto OwnedFactory = std::make_unique<TScriptedFactory>(Dispatcher);
        TScriptedFactory& CaseFactory = *OwnedFactory;
        CaseFactory.FeedAvailable = Case.FeedAvailable;
        CaseFactory.LocalFails = Case.LocalFails;
        TPortMonitorShell CaseShell(Settings, CaseHost, std::move(OwnedFactory));
        CaseHost.Shell = &CaseShell;
        CaseShell.Startup("", "");
        EXPECT_EQ(CaseFactory.UDPCreations, Case.UDP);
        EXPECT_EQ(CaseFactory.CallbackCreations, Case.Callbacks);
        EXPECT_TRUE(CaseHost.Warnings.empty());
        if (Case.LocalFails) {
            EXPECT_EQ(CaseShell.LocalSystem(), nullptr);
            EXPECT_TRUE(CaseShell.Systems().empty());
        } else {
            ASSERT_NE(CaseShell.LocalSystem(), nullptr);
            EXPECT_TRUE(CaseShell.LocalSystem()->IsLocal);
            EXPECT_EQ(CaseShell.Systems(), std::vector<TPortSystem*>{CaseShell.LocalSystem()});
            // The local system is not listed in the open-systems text.
            EXPECT_EQ(CaseShell.OpenSystemsText(), "");
        }
    }
}

// Only Port 2 of the local system has a position in the text, so only it gets a window, placed at
// the stored values.
TEST_F(ShellTest, StartUpRestoresTheWindowsOfEverySystemAndAppliesTheKinds) {
    Shell->ShowApplication = false;
    Shell->Startup(
        "", PortWindowPositionText(PortWindowPrefix("Port 2", "Local System"), {1, 5, 6, 7, 8}));
    TScriptedSystem& Local = static_cast<TScriptedSystem&>(*Shell->LocalSystem());
    EXPECT_EQ(PortOf(Local, 0).Window, nullptr);
    ASSERT_NE(PortOf(Local, 1).Window, nullptr);
    EXPECT_EQ(Host.Placements[&PortOf(Local, 1)], (TPortWindowPosition{1, 5, 6, 7, 8}));
    // ShowApplication, set before start-up, reaches the local system's ports.
    EXPECT_FALSE(Local.Monitor->GetPort(0)->GetMessageKinds().Contains(pmkApplication));

    // The local system can be removed and added again by the command.
    Shell->RemoveSystem(Local);
    EXPECT_EQ(Shell->LocalSystem(), nullptr);
    TPortSystem& Again = Shell->AddLocalSystem();
    EXPECT_EQ(Shell->LocalSystem(), &Again);
    // A second AddLocalSystem returns the one already open instead of adding another.
    EXPECT_EQ(&Shell->AddLocalSystem(), &Again);
}

TEST_F(ShellTest, TheLocalCommandFallsBackToCallbacksWhenTheUDPKindFails) {
    struct TFailingUDP : TScriptedFactory {
        using TScriptedFactory::TScriptedFactory;
        // Creating the UDP kind always throws here; AddLocalSystem still ends with a local system
        // and the exception does not leave it.
        std::unique_ptr<TPortSystem> CreateLocalUDP() override {
            throw Exception("no UDP port free");
        }
    };
    TRecordingHost CaseHost;
    TPortMonitorShell CaseShell(Settings, CaseHost, std::make_unique<TFailingUDP>(Dispatcher));
    CaseHost.Shell = &CaseShell;
    EXPECT_TRUE(CaseShell.AddLocalSystem().IsLocal);
    EXPECT_NE(CaseShell.LocalSystem(), nullptr);
}

TEST_F(ShellTest, EventsStillOnTheirWayAtShutdownTouchNothing) {
    TScriptedSystem& System = Add("Alpha");
    Open(PortOf(System, 0));
    Shell->LogCommand(true);
    for (int I = 0; I < 50; ++I)
        Post(System, 0, pmkApplication, "late");
    // The generator has handed a batch to the main thread, which does not
    // run it before the shell goes.
    ASSERT_TRUE(PollUntil([&] { return Dispatcher.PendingCount() > 0; }));
    Shell.reset();
    // Destroying the shell closes the open window.
    EXPECT_EQ(Host.DestroyedWindows, 1);
    // Running the queued batch after the shell is gone must not make or touch any window.
    Dispatcher.ProcessPending();
    EXPECT_TRUE(Host.Windows.empty());
}

TEST_F(ShellTest, IdleChangesRefreshTheSystemRowButLeaveTheChartToItsTick) {
    // The chart samples on its own clock: a port turning busy or idle only
    // refreshes its system's row.
    TScriptedSystem& System = Add("Alpha");
    std::vector<std::string> Calls;
    Views.OnSystemChanged = [&](TPortSystem& S) { Calls.push_back("row " + S.Name); };
    // Any usage sample would show up here, so its absence shows idle changes do not feed the
    // chart.
    Views.OnAddUsageSample = [&](TPortSystem* S, TDateTime) {
        Calls.push_back(S ? "sample " + S->Name : "sample all");
    };
    // Idle, Busy, Idle on port 2 make three idle changes, each refreshing the row once.
    Post(System, 1, pmkDisplay, "Idle");
    Post(System, 1, pmkDisplay, "Busy");
    Post(System, 1, pmkDisplay, "Idle");
    ASSERT_TRUE(PumpUntil([&] { return Calls.size() >= 3; }));
    Post(System, 0, pmkDisplay, "Busy"); // no idle change: the last word
    bool Last = false;
    // Port 1's last event is posted after the others, so seeing its change means every earlier
    // event has been handled before the calls are compared.
    Views.OnPortChanged = [&](TPort& Port) { Last |= Port.Item == System.Monitor->GetPort(0); };
    ASSERT_TRUE(PumpUntil([&] { return Last; }));
    EXPECT_EQ(Calls, (Lines{"row Alpha", "row Alpha", "row Alpha"}));
}

TEST_F(ShellTest, AddingWithAutoLoadScansBehindAWaitDialog) {
    struct TWaitHost : TRecordingHost {
        // The id returned here must come back to CloseWaitDialog, so the scan is shown and ended
        // behind the same dialog.
        int OpenWaitDialog(const std::string& Message,
                           const std::function<void()>& /*Cancel*/) override {
            Waits.push_back("open " + Message);
            return 7;
        }
        void CloseWaitDialog(int Id) override { Waits.push_back("close " + std::to_string(Id)); }
        std::vector<std::string> Waits;
    } WaitHost;
    // With AutoLoad set, adding a system scans its prompts before AddSystem returns.
    Settings.AutoLoad->SetInteger(1);
    TPortMonitorShell CaseShell(Settings, WaitHost, std::make_unique<TScriptedFactory>(Dispatcher));
    WaitHost.Shell = &CaseShell;
    auto Owned = std::make_unique<TScriptedSystem>(Dispatcher, "Alpha");
    // The scan is pointed at the fixture's temporary folder.
    Owned->PromptScanner->Folder = Folder.Path();
    TPortSystem& System = CaseShell.AddSystem(std::move(Owned));
    EXPECT_EQ(WaitHost.Waits, (Lines{"open Updating prompt text for Alpha...", "close 7"}));
    EXPECT_TRUE(System.PromptScanner->Scanned);
    // After the dialog is closed the shell holds no wait id, shown as -1.
    EXPECT_EQ(CaseShell.WaitId(), -1);
}

TEST_F(ShellTest, MessagesPassThroughTheTranslatorAndNamesStayAsTheyAre) {
    // Only the caption format is translated; every other text passes through unchanged.
    SetTextTranslator([](const std::string& Text) {
        return Text == "Port: %s (%s)" ? std::string("Anschluss %s (%s)") : Text;
    });
    TScriptedSystem& System = Add("100% Alpha");
    Open(PortOf(System, 0));
    // The translator is cleared once the caption is made so other texts in the test are not
    // translated.
    SetTextTranslator({});
    // The "%" in the system's name is inserted as it stands and is not read as a format.
    EXPECT_EQ(Host.Captions, Lines{"Anschluss Port 1 (100% Alpha)"});
    // Text put into the first placeholder is not filled again, so the literal "%s" stays and "b"
    // fills the second one.
    EXPECT_EQ(TranslateFill("Port: %s (%s)", "%s", "b"), "Port: %s (b)");
}

} // namespace
} // namespace tessaline::test
