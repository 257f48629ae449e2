/*
 * Carries out the main window's commands against the shell and its settings, turning the shell's
 * exceptions into result structs whose flags and messages the window shows. Start-up runs
 * ReadSettings, which sets the started-up flag, then StartSystems. Closing runs SaveSettings,
 * WriteSettings, ShutDown and ClosingReportText in that order. ActionState merges the window's
 * widget facts with the shell's and settings' state for the enabling rules.
 */
#include "appcore/MainCommands.h"

#include "appcore/MessageKindChoice.h"
#include "appcore/PortMonitorShell.h"
#include "appcore/ShellTexts.h"
#include "appcore/Translations.h"
#include "settings/ConfigurationStore.h"
#include "settings/FormStorages.h"
#include "settings/SettingsCatalogue.h"

namespace tessaline {

TMainCommands::TMainCommands(TPortMonitorShell& Shell, TSettingsCatalogue& Settings,
                             TShellHost& Host)
    : FShell(Shell), FSettings(Settings), FHost(Host) {}

void TMainCommands::ApplyMessageKinds(const TMessageKindMarks& Marks) {
    FShell.ShowApplication = Marks.Application;
    FShell.ShowDisplay = Marks.Display;
    FShell.ShowConversation = Marks.Conversation;
    FShell.ShowCallInformation = Marks.CallInformation;
    // All four fields are set before this call, which reads them.
    FShell.ApplyMessageKinds();
}

TPortMessageKinds TMainCommands::ChosenMessageKinds(const TMessageKindMarks& Marks) const {
    // Realtime is read on every call, so a changed setting counts from the next call on.
    return MessageKindsOf(Marks.Application, Marks.Display, Marks.Conversation,
                          Marks.CallInformation, FSettings.Realtime->AsBoolean());
}

void TMainCommands::EnableTraces(bool ByUser) {
    FShell.EnableTraces(ByUser);
}

void TMainCommands::DisableTraces() {
    FShell.DisableTraces();
}

TLogCommandResult TMainCommands::LogCommand() {
    TLogCommandResult Result;
    try {
        FShell.LogCommand(true);
    } catch (const std::exception& Error) {
        Result.Failed = true;
        Result.Message = Error.what();
    }
    // The shell keeps the mark that counts, failed or not.
    Result.Checked = FShell.LogChecked();
    return Result;
}

TLogPanelState TMainCommands::LogPanel() const {
    TLogPanelState Panel;
    // Both must hold; otherwise the panel is inactive and FileName stays empty.
    Panel.Active = FShell.LogChecked() && FShell.LogFile().Active();
    if (Panel.Active)
        Panel.FileName = FShell.LogFile().FileName();
    return Panel;
}

TAddSystemResult TMainCommands::AddRemoteSystem(const TOpenSystemEntry& Entry) {
    TAddSystemResult Result;
    try {
        // A false return means the name is open already; the shell has warned, so NameRefused
        // carries no message.
        if (!FShell.AddRemoteSystem(Entry.Name, Entry.Host, Entry.Port, Entry.UserName,
                                    Entry.Password))
            Result.Outcome = TAddSystemOutcome::NameRefused;
    } catch (const ESilentAbort&) {
        // No message here: the user was told already or cancelled the wait.
        Result.Outcome = TAddSystemOutcome::Silent;
    } catch (const std::exception& Error) {
        Result.Outcome = TAddSystemOutcome::Failed;
        Result.Message = Error.what();
    }
    return Result;
}

void TMainCommands::AddLocalSystem() {
    FShell.AddLocalSystem();
}

TSystemCheckResult TMainCommands::CheckSystems() {
    TSystemCheckResult Result;
    try {
        FShell.CheckSystems();
    } catch (const std::exception& Error) {
        Result.Failed = true;
        Result.Message = Error.what();
    }
    return Result;
}

uint64_t TMainCommands::DroppedEventTotal() const {
    return FShell.DroppedEventTotal();
}

void TMainCommands::ReadSettings(TWindowStorage& Storage) {
    ReadGlobalSettings(Storage, FSettings.Settings);
    // Set only once the read has returned; if ReadGlobalSettings throws, SaveSettings stays a
    // no-op.
    FStartedUp = true;
}

void TMainCommands::StartSystems(const TMessageKindMarks& Marks, const TWindowStorage& Storage,
                                 const std::vector<TOpenSystemEntry>& ConnectAtStartup) {
    // The marks go to the shell before Startup, so the restored systems start with the chosen
    // kinds.
    ApplyMessageKinds(Marks);
    FShell.Startup(Storage.StoredValue("OpenSystems"), Storage.StoredValue("PortPos"));
    for (const TOpenSystemEntry& Entry : ConnectAtStartup) {
        // An entry whose name is already open, for example from the stored list, is skipped.
        if (FShell.FindSystem(Entry.Name))
            continue;
        try {
            FShell.OpenRemoteSystem(Entry.Name, Entry.Host, Entry.Port, Entry.UserName,
                                    Entry.Password);
        } catch (const std::exception&) {
            // A failed connection warns and goes on with the next entry instead of ending
            // start-up.
            FHost.ShowWarning(TranslateFill("Unable to connect to remote system [%s]", Entry.Name));
        }
    }
}

void TMainCommands::SaveSettings(TWindowStorage& Storage) {
    // Before ReadSettings the storage keeps its stored settings, open systems and port positions.
    if (!FStartedUp)
        return;
    NormaliseLanguageSetting();
    WriteGlobalSettings(Storage, FSettings.Settings);
    Storage.SetStoredValue("PortPos", FShell.PortWindowPositionsText());
    Storage.SetStoredValue("OpenSystems", FShell.OpenSystemsText());
}

std::string TMainCommands::WriteSettings(TConfigurationStore& Store) {
    try {
        Store.Write();
        // An empty string means the file was written.
        return {};
    } catch (const std::exception& Error) {
        return Error.what();
    }
}

THistoryStopReport TMainCommands::ShutDown(TShellHistory& History) {
    // The deadline is set before the shell stops, so the 500 ms run alongside the shell's shutdown
    // rather than after it.
    History.BeginStop(std::chrono::steady_clock::now() + HistoryStopBudget);
    FShell.Shutdown();
    return History.FinishStop();
}

std::string ClosingReportText(const THistoryStopReport& History, std::chrono::milliseconds Budget) {
    if (History.NotRecorded == 0)
        return {};
    // Tenths of a second, as the budget is spoken of.
    const auto Tenths = (Budget.count() + 50) / 100;
    const std::string Seconds = std::to_string(Tenths / 10) + "." + std::to_string(Tenths % 10);
    std::string Why;
    const auto Add = [&Why](const std::string& Part) { Why += (Why.empty() ? "" : "; ") + Part; };
    if (History.LeftAtEnd > 0)
        Add(std::to_string(History.LeftAtEnd) + " still unwritten when the history's " + Seconds +
            " s at the end ran out");
    if (History.CameAtEnd > 0)
        Add(std::to_string(History.CameAtEnd) +
            " came after the history had stopped taking events");
    // What was not lost at the end counts as dropped earlier: 10 not recorded, 3 left and 2 late
    // leave 5.
    if (const uint64_t Earlier = History.NotRecorded - History.LeftAtEnd - History.CameAtEnd;
        Earlier > 0)
        Add(std::to_string(Earlier) + " dropped while running");
    if (!History.LastError.empty())
        Add("last error: " + History.LastError);
    const std::string Events = History.NotRecorded == 1 ? " event was" : " events were";
    return "tessaline: " + std::to_string(History.NotRecorded) + Events + " not recorded (" + Why +
           ")";
}

void TMainCommands::NormaliseLanguageSetting() {
    FSettings.Language->SetString(LanguageSettingOf(FSettings.Language->AsString()));
}

void TMainCommands::PreferencesAccepted(const TMessageKindMarks& Marks, bool UseTextBefore) {
    FShell.RefreshPortWindows();
    ApplyMessageKinds(Marks);
    // Traces switch on only when UseText goes from off to on; ByUser false keeps it without a
    // message.
    if (!UseTextBefore && FSettings.UseText->AsBoolean())
        EnableTraces(false);
}

TMainActionState TMainCommands::ActionState(const TWindowActionFacts& Window) const {
    TMainActionState State;
    State.PortListHasRows = Window.PortListHasRows;
    State.ChildWindowsExist = Window.ChildWindowsExist;
    State.ActiveTraceExists = Window.ActiveTraceExists;
    State.ActiveTraceHasSelection = Window.ActiveTraceHasSelection;
    State.ActiveTraceCanSelectAll = Window.ActiveTraceCanSelectAll;
    State.UseText = FSettings.UseText->AsBoolean();
    State.LocalSystemOpen = FShell.LocalSystem() != nullptr;
    // This build has the remote systems' backend, the commands on all ports
    // and the preferences dialog.
    State.AddSystemAvailable = true;
    State.PortCommandsAvailable = true;
    State.PreferencesAvailable = true;
    State.LogChecked = FShell.LogChecked();
    return State;
}

} // namespace tessaline
