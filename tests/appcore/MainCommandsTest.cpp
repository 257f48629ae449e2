// The main window's commands without a window: the message kinds its check
// marks ask for, logging and its panel, the outcome of Add System, the
// periodic check, the start-up and closing steps, the preferences' OK and the
// state the enabling rules look at, on scripted systems and a headless
// dispatcher.
#include "appcore/MainCommands.h"
#include "ShellTestSupport.h"
#include "TraceSystem.h"
#include "settings/ConfigurationStore.h"
#include "settings/FormStorages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaline::test {
namespace {

using A = TMainAction;
using Lines = std::vector<std::string>;

// A monitor whose ports cannot be stopped while Refuse is set.
class TStubbornMonitor : public TScriptedMonitor {
public:
    using TScriptedMonitor::TScriptedMonitor;
    // Only switching off is refused; switching on goes through as in the base, so the monitor
    // starts normally and only a stop attempt throws, with the text the check test later expects
    // in its result message.
    void SetEnabled(bool Value) override {
        if (!Value && Refuse)
            throw Exception("The ports did not stop");
        TScriptedMonitor::SetEnabled(Value);
    }
    // Public and false by default, so the monitor behaves like its base until a test sets it
    // between checks.
    bool Refuse = false;
};

// The base fixture supplies the shell, settings, host, views, dispatcher and temporary folder that
// every test here works on.
class MainCommandsTest : public ShellTest {
protected:
    // Lets a test give the shell a system around a monitor of its own type, such as
    // TStubbornMonitor or TTraceMonitor.
    template <typename TMonitor>
    TMonitorSystem<TMonitor>& AddWith(const std::string& Name, std::unique_ptr<TMonitor> Monitor) {
        // AddSystem hands back a base reference; the cast back to the concrete template type
        // assumes it is the system just made, and lets the test reach the monitor's own members
        // through Scripted().
        return static_cast<TMonitorSystem<TMonitor>&>(
            Shell->AddSystem(std::make_unique<TMonitorSystem<TMonitor>>(Name, std::move(Monitor))));
    }
    TPort& PortAt(TPortSystem& System, int Index) {
        // The shell keeps its own TPort record per monitor port, looked up here by the monitor's
        // port pointer.
        TPort* Port = Shell->FindPort(System.Monitor->GetPort(Index));
        EXPECT_NE(Port, nullptr);
        return *Port;
    }
    // A remote system on this machine; nothing listens on port 1.
    TOpenSystemEntry Entry(const std::string& Name, int32_t Port = 1) {
        TOpenSystemEntry Made;
        Made.Name = Name;
        Made.Host = "127.0.0.1";
        Made.Port = Port;
        Made.UserName = "operator";
        Made.Password = "pw";
        return Made;
    }

    // The ShellTest base is built before this member, so Shell, Settings and Host already exist
    // when the commands are made from them.
    TMainCommands Commands{*Shell, Settings, Host};
};

// For each row, ChosenMessageKinds only computes the set, then ApplyMessageKinds pushes it to the
// shell and to both ports of both systems; with Realtime on, the display kind is kept even when
// its mark is off, e.g. marks {false,false,true,true} give {Display, Conversation, Call} and
// all-false marks give {Display} instead of an empty set.
TEST_F(MainCommandsTest, TheMarksReachEveryPortAndRealtimeKeepsTheDisplayKind) {
    TScriptedSystem& Alpha = Add("Alpha");
    TScriptedSystem& Beta = Add("Beta");
    struct TCase {
        const char* Name;
        TMessageKindMarks Marks;
        bool Realtime;
        TPortMessageKinds Kinds;
    };
    const TCase Cases[] = {
        {"all",
         {true, true, true, true},
         false,
         {pmkApplication, pmkDisplay, pmkConversation, pmkCall}},
        {"no display",
         {true, false, true, true},
         false,
         {pmkApplication, pmkConversation, pmkCall}},
        {"no display, realtime",
         {false, false, true, true},
         true,
         {pmkDisplay, pmkConversation, pmkCall}},
        {"only calls", {false, false, false, true}, false, {pmkCall}},
        {"none", {false, false, false, false}, false, {}},
        {"none, realtime", {false, false, false, false}, true, {pmkDisplay}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Realtime is read from the settings at each call, so it is set before both the computing
        // and the applying call of the row.
        Settings.Realtime->SetBoolean(Case.Realtime);
        EXPECT_EQ(Commands.ChosenMessageKinds(Case.Marks), Case.Kinds);
        Commands.ApplyMessageKinds(Case.Marks);
        EXPECT_EQ(Shell->ChosenMessageKinds(), Case.Kinds);
        // Ports 0 and 1 of both systems are checked, so a set applied to only one system or only
        // one port fails the row.
        for (TScriptedSystem* System : {&Alpha, &Beta})
            for (int Port : {0, 1})
                EXPECT_EQ(System->Scripted().Port(Port).GetMessageKinds(), Case.Kinds);
    }
}

TEST_F(MainCommandsTest, LoggingTogglesAndThePanelNamesTheFileOnlyWhileOneIsWritten) {
    // Blocker is a regular file, so a log folder under it cannot be created.
    const std::string Blocker = Folder.Path() + "/not-a-folder";
    WriteWholeFile(Blocker, "x");
    // The fixture's own log path is kept as a folder known to be writable for the other rows.
    const std::string Writable = Settings.LogFilePath->AsString();
    struct TCase {
        const char* Name;
        std::string LogFolder;
        bool Checked;
        bool Failed;
    };
    // The rows run in order and each LogCommand toggles from the state the previous row left: on,
    // off, a failed attempt to switch on that leaves logging off, then on again.
    const TCase Cases[] = {
        {"switched on", Writable, true, false},
        {"switched off", Writable, false, false},
        {"a folder that cannot be made", Blocker + "/Logs", false, true},
        {"the folder mended", Writable, true, false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Settings.LogFilePath->SetString(Case.LogFolder);
        // Cleared per row so only the status line of this row's command is compared.
        Host.Statuses.clear();
        const TLogCommandResult Result = Commands.LogCommand();
        EXPECT_EQ(Result.Checked, Case.Checked);
        EXPECT_EQ(Result.Failed, Case.Failed);
        // A message comes back only with a failure; a successful toggle in either direction
        // returns none.
        EXPECT_EQ(Result.Message.empty(), !Case.Failed);
        const TLogPanelState Panel = Commands.LogPanel();
        EXPECT_EQ(Panel.Active, Case.Checked);
        if (Case.Checked) {
            EXPECT_EQ(Panel.FileName, Shell->LogFile().FileName());
            EXPECT_TRUE(std::filesystem::exists(Panel.FileName));
            // Said in the status bar, never in a box.
            EXPECT_EQ(Host.Statuses, Lines{"Logging trace output to: " + Panel.FileName});
        } else {
            // While not logging the panel equals its default value, so no stale file name from an
            // earlier row is left in it.
            EXPECT_EQ(Panel, TLogPanelState{});
            EXPECT_TRUE(Host.Statuses.empty());
        }
        // The enabling state, asked with empty window facts, carries the same logging check mark
        // as the command's result.
        EXPECT_EQ(Commands.ActionState({}).LogChecked, Case.Checked);
    }
    // Even the failing row raises no warning: its text comes back in Result.Message for the caller
    // to show.
    EXPECT_TRUE(Host.Warnings.empty());
}

TEST_F(MainCommandsTest, AddSystemSaysWhatIsLeftToShow) {
    // Alpha is the only system and must still be the only one after every row: a refused name, a
    // cancelled wait and a failed connection all leave the list as it was.
    Add("Alpha");
    struct TCase {
        const char* Name;
        TOpenSystemEntry Entry;
        bool Cancel; // the user cancels the wait for the link
        TAddSystemOutcome Outcome;
        Lines Warnings; // told by the shell meanwhile
    };
    const TCase Cases[] = {
        {"a name already open, letter case ignored",
         Entry("ALPHA"),
         false,
         TAddSystemOutcome::NameRefused,
         {"A system with this name already exists."}},
        {"the wait cancelled", Entry("Lab"), true, TAddSystemOutcome::Silent, {}},
        {"no server listening", Entry("Lab"), false, TAddSystemOutcome::Failed, {}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Host.Warnings.clear();
        // Host.Wait stands for the modal wait on the connection; returning false counts as
        // cancelled, otherwise the dispatcher is pumped until the attempt reports that it
        // finished.
        Host.Wait = [&](const std::function<bool()>& Finished) {
            return !Case.Cancel && PumpUntil(Finished);
        };
        const TAddSystemResult Result = Commands.AddRemoteSystem(Case.Entry);
        EXPECT_EQ(Result.Outcome, Case.Outcome);
        // Only Failed carries a message for the caller; NameRefused is told through the host's
        // warnings while the command runs and Silent says nothing at all.
        EXPECT_EQ(Result.Message.empty(), Case.Outcome != TAddSystemOutcome::Failed)
            << Result.Message;
        // The name check ignores letter case, so "ALPHA" clashes with the open "Alpha" and
        // produces the one warning.
        EXPECT_EQ(Host.Warnings, Case.Warnings);
        ASSERT_EQ(Shell->Systems().size(), 1U);
        EXPECT_EQ(Shell->Systems().front()->Name, "Alpha");
    }
}

TEST_F(MainCommandsTest, AFailedCheckIsReportedAndTakenUpAgainAtTheNext) {
    auto& Alpha = AddWith("Alpha", std::make_unique<TStubbornMonitor>(Dispatcher, 2));
    TScriptedSystem& Beta = Add("Beta");
    // Held back, so the queue fills and stays full.
    Beta.Monitor->SetDelivery(pedNone);
    Beta.Monitor->SetQueueLimit(2);
    for (int I = 0; I < 5; ++I)
        Post(Beta, 0, pmkApplication, "flood");
    // This check succeeds because Alpha's server is still running, so nothing needs stopping yet.
    EXPECT_FALSE(Commands.CheckSystems().Failed);
    EXPECT_EQ(Commands.DroppedEventTotal(), 3U);

    struct TCase {
        const char* Name;
        bool Refuse;
        bool Failed;
        bool Enabled; // Alpha's monitor after the check
    };
    const TCase Cases[] = {
        {"the monitor refuses to stop", true, true, true},
        {"it stops at the next check", false, false, false},
        {"nothing changed since", false, false, false},
    };
    // From here Alpha's server reports stopped, so every following check tries to switch Alpha's
    // monitor off.
    Alpha.ScriptedServer().SetState(tsStopped);
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Alpha.Scripted().Refuse = Case.Refuse;
        // The queue is still full, so each row's extra post is dropped too: one more per check, 3
        // + 3 = 6 by the end.
        Post(Beta, 0, pmkApplication, "flood");
        const TSystemCheckResult Result = Commands.CheckSystems();
        EXPECT_EQ(Result.Failed, Case.Failed);
        // The exception thrown by the monitor becomes the result's message instead of leaving the
        // command.
        EXPECT_EQ(Result.Message, Case.Failed ? "The ports did not stop" : "");
        // After the refused stop the monitor is still on and the stop is tried again at the next
        // check, which succeeds; the third check finds nothing left to do.
        EXPECT_EQ(Alpha.Monitor->GetEnabled(), Case.Enabled);
    }
    // The drops are counted by every check, a failed one too.
    EXPECT_EQ(Commands.DroppedEventTotal(), 6U);
}

TEST_F(MainCommandsTest, ClosingKeepsTheSystemsOnlyOnceTheStartUpHasReadTheSettings) {
    TConfigurationStore Store;
    std::unique_ptr<TWindowStorage> Storage = CreateMainWindowStorage(Store);
    // Values a previous run left in the store, used to see whether closing overwrites them.
    Storage->SetStoredValue("OpenSystems", "Kept;127.0.0.1;1;operator;pw|");
    Storage->SetStoredValue("PortPos", "kept");
    Settings.Language->SetString("(System Default)");

    // Closed before the start-up step: the file's values stay.
    EXPECT_FALSE(Commands.StartedUp());
    // StartedUp is still false, so saving writes nothing and the store keeps the last run's open
    // systems, port positions and language.
    Commands.SaveSettings(*Storage);
    EXPECT_EQ(Storage->StoredValue("OpenSystems"), "Kept;127.0.0.1;1;operator;pw|");
    EXPECT_EQ(Storage->StoredValue("PortPos"), "kept");
    EXPECT_EQ(Settings.Language->AsString(), "(System Default)");

    // Reading the settings is what marks the commands as started up.
    Commands.ReadSettings(*Storage);
    EXPECT_TRUE(Commands.StartedUp());
    // Besides those of the last run: the local system's name is left alone,
    // one that cannot be opened is told, the others are listed.
    Views.OnSystemAdded = [](TPortSystem& System) {
        if (System.Name == "Broken")
            throw Exception("the view failed");
    };
    // The marks leave the application kind off, which the local port's kinds show below; the entry
    // named like the local system in other letter case adds no second local system, and the stored
    // "Kept" comes before the given "Lab".
    Commands.StartSystems({false, true, true, true}, *Storage,
                          {Entry("LOCAL system"), Entry("Broken"), Entry("Lab")});
    EXPECT_EQ(Host.Warnings, Lines{"Unable to connect to remote system [Broken]"});
    std::vector<std::string> Names;
    for (const TPortSystem* System : Shell->Systems())
        Names.push_back(System->Name);
    EXPECT_EQ(Names, (Lines{"Local System", "Kept", "Lab"}));
    const TPortMessageKinds Kinds{pmkDisplay, pmkConversation, pmkCall};
    EXPECT_EQ(Shell->LocalSystem()->Monitor->GetPort(0)->GetMessageKinds(), Kinds);

    Commands.SaveSettings(*Storage);
    // Once started up, saving writes the shell's current open-systems text, which now lists Lab in
    // the form the entries produce.
    EXPECT_EQ(Storage->StoredValue("OpenSystems"), Shell->OpenSystemsText());
    EXPECT_NE(Storage->StoredValue("OpenSystems").find("Lab;127.0.0.1;1;operator;pw|"),
              std::string::npos);
    // The stale "kept" positions are replaced by the shell's current value, empty here.
    EXPECT_EQ(Storage->StoredValue("PortPos"), "");
    // The system's language is kept as an empty one.
    EXPECT_EQ(Settings.Language->AsString(), "");
}

// Each row expects one ApplyDisplaySettings line in the open window and the kinds {Application,
// Display, Call} from the marks {true,true,false,true}; traces are switched on only when UseText
// goes from off to on.
TEST_F(MainCommandsTest, ThePreferencesOkRefreshesTheWindowsAndUseTextTurnedOnSwitchesTraces) {
    auto& Alpha = AddWith("Alpha", std::make_unique<TTraceMonitor>(Dispatcher, 2));
    TFakeWindow& Window = Open(PortAt(Alpha, 0));
    struct TCase {
        const char* Name;
        bool Before, After; // "UseText"
        int SwitchedOn;
    };
    const TCase Cases[] = {
        {"unchanged off", false, false, 0},
        {"turned on", false, true, 1},
        {"unchanged on", true, true, 0},
        {"turned off", true, false, 0},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Window.Lines.clear();
        Settings.UseText->SetBoolean(Case.After);
        // The monitor's switch-on counter is read before each row so only the row's own switches
        // are counted.
        const int Before = Alpha.Scripted().SwitchedOn();
        // Case.Before is passed as the UseText value before the dialog; the command compares it
        // with the setting just written to decide whether traces must be switched on.
        Commands.PreferencesAccepted({true, true, false, true}, Case.Before);
        // The switching runs as source commands off the main thread; waiting until none is busy
        // and then processing the dispatcher's pending work lets their results land before the
        // checks.
        ASSERT_TRUE(PumpUntil([&] { return !Alpha.Monitor->SourceCommandsBusy(); }));
        Dispatcher.ProcessPending();
        EXPECT_EQ(Alpha.Scripted().SwitchedOn() - Before, Case.SwitchedOn);
        EXPECT_EQ(Window.Lines, Lines{"ApplyDisplaySettings"});
        EXPECT_EQ(Alpha.Scripted().Port(1).GetMessageKinds(),
                  (TPortMessageKinds{pmkApplication, pmkDisplay, pmkCall}));
    }
    // Switched on by the program: no message.
    EXPECT_TRUE(Host.Informations.empty());
    EXPECT_TRUE(Host.Warnings.empty());
    EXPECT_TRUE(Host.Statuses.empty());
}

// Each row's Change runs before the state is read, and the rows build on each other: the local
// system added in the second row stays open in the third and fourth.
TEST_F(MainCommandsTest, TheEnablingRulesSeeTheWindowAndTheShell) {
    struct TCase {
        const char* Name;
        std::function<void()> Change;
        TWindowActionFacts Window;
        std::vector<std::pair<A, bool>> Enabled;
        bool LogChecked;
    };
    TWindowActionFacts Busy;
    // These are only the window's facts; the shell's and settings' part of the state comes from
    // ActionState itself.
    Busy.PortListHasRows = Busy.ChildWindowsExist = Busy.ActiveTraceExists = true;
    Busy.ActiveTraceHasSelection = Busy.ActiveTraceCanSelectAll = true;
    const TCase Cases[] = {
        {"nothing open",
         [] {},
         {},
         {{A::PortsStart, false},
          {A::PortsStartAll, true},
          {A::WindowCascade, false},
          {A::EditCopy, false},
          {A::SystemExportTrace, false},
          {A::SystemAdd, true},
          {A::SystemAddLocal, true},
          {A::SettingsGlobal, true},
          {A::SettingsTracesDisable, true}},
         false},
        {"the local system open, windows open",
         [this] { Commands.AddLocalSystem(); },
         Busy,
         {{A::PortsStart, true},
          {A::WindowCascade, true},
          {A::EditCopy, true},
          {A::EditSelectAll, true},
          {A::SystemExportCall, true},
          {A::SystemAddLocal, false}},
         false},
        {"UseText on",
         [this] { Settings.UseText->SetBoolean(true); },
         Busy,
         {{A::SettingsTracesDisable, false}, {A::SettingTracesEnable, true}},
         false},
        {"logging", [this] { Commands.LogCommand(); }, {}, {{A::PortsLog, true}}, true},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Case.Change();
        // ActionState merges the window facts given with the shell's systems, logging and settings
        // into one state for the rules.
        const TMainActionState State = Commands.ActionState(Case.Window);
        for (const auto& [Action, Enabled] : Case.Enabled) {
            SCOPED_TRACE(int(Action));
            EXPECT_EQ(MainActionEnabled(Action, State), Enabled);
        }
        // The logging action always has a check mark, and it follows whether logging runs: off
        // until the last row's LogCommand turns it on.
        EXPECT_EQ(MainActionChecked(A::PortsLog, State), std::optional<bool>(Case.LogChecked));
        // The user's own marks are never overridden.
        EXPECT_FALSE(MainActionChecked(A::SettingsDisplay, State).has_value());
    }
}

} // namespace
} // namespace tessaline::test
