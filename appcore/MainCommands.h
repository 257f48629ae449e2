// TMainCommands: the main window's commands as logic, without the toolkit.
// The window hands over its check marks and what its widgets show, runs the
// command here and shows the result: check marks, the status bar's panels,
// a box with the error. The commands talk to the shell; what the user is told
// at once goes through the shell's host, as the shell's own messages do.
//
// Main thread only. Holds references to the shell, its settings and its host,
// which outlive it.
#pragma once

#include "appcore/MainActionRules.h"
#include "appcore/ShellHistory.h"
#include "core/PortMonitorEvent.h"
#include "settings/OpenSystemsText.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaline {

class TConfigurationStore;
class TPortMonitorShell;
class TSettingsCatalogue;
class TShellHost;
class TWindowStorage;

// The check marks of "&Application", "&Display", "&Conversation" and
// "Incoming Call Information".
struct TMessageKindMarks {
    bool Application = true;
    bool Display = true;
    bool Conversation = true;
    bool CallInformation = true;
};

// The status bar's log panel: shown while a log file is written, naming it.
struct TLogPanelState {
    bool Active = false;
    std::string FileName; // the whole path; empty while no file is written

    bool operator==(const TLogPanelState&) const = default;
};

// "&Log all active" once it ran.
struct TLogCommandResult {
    bool Checked = false; // the mark that counts: whether a file is written
    bool Failed = false;  // the file could not be created; Message names it
    std::string Message;
};

enum class TAddSystemOutcome : uint8_t {
    Added,
    NameRefused, // a system of that name is open; the user was told
    Silent,      // rejected user information (the user was told) or a wait the user cancelled
    Failed,      // any other failure; Message is for the user
};

struct TAddSystemResult {
    TAddSystemOutcome Outcome = TAddSystemOutcome::Added;
    std::string Message;
};

// One periodic check. A failure is shown while the check waits (no second
// box piles up); the change is taken up again at the next one.
struct TSystemCheckResult {
    bool Failed = false;
    std::string Message;
};

// What the window's own widgets contribute to the enabling rules.
struct TWindowActionFacts {
    bool PortListHasRows = false;
    bool ChildWindowsExist = false;
    bool ActiveTraceExists = false;
    bool ActiveTraceHasSelection = false;
    bool ActiveTraceCanSelectAll = false;
};

// The line on standard error about the events the history will not have
// (Budget: the time it was given at the end); empty when none were lost.
std::string ClosingReportText(const THistoryStopReport& History, std::chrono::milliseconds Budget);

class TMainCommands {
public:
    TMainCommands(TPortMonitorShell& Shell, TSettingsCatalogue& Settings, TShellHost& Host);
    TMainCommands(const TMainCommands&) = delete;
    TMainCommands& operator=(const TMainCommands&) = delete;

    // --- Message kinds and traces ---------------------------------------------
    // The marks as they are now go to the shell, and every port of every
    // system asks for them (with "Realtime", the display kind always).
    void ApplyMessageKinds(const TMessageKindMarks& Marks);
    // The kinds those marks ask for, by the shell's rule.
    TPortMessageKinds ChosenMessageKinds(const TMessageKindMarks& Marks) const;
    void EnableTraces(bool ByUser);
    void DisableTraces();

    // --- Logging ----------------------------------------------------------------
    // Toggles logging; a file that cannot be created leaves it off.
    TLogCommandResult LogCommand();
    TLogPanelState LogPanel() const;

    // --- Systems ------------------------------------------------------------------
    // "Add System" once its dialog returned OK.
    TAddSystemResult AddRemoteSystem(const TOpenSystemEntry& Entry);
    // "Add Local System"; raises when no local system can be added.
    void AddLocalSystem();
    // The periodic check of the servers, with the dropped events marked.
    TSystemCheckResult CheckSystems();
    uint64_t DroppedEventTotal() const;

    // --- Start-up and closing ------------------------------------------------------
    // Whether the start-up step has read the settings; until then closing
    // keeps the settings, open systems and port positions of the file.
    bool StartedUp() const { return FStartedUp; }
    // The settings of the last run, from the main window's storage.
    void ReadSettings(TWindowStorage& Storage);
    // The systems of the last run with their windows, then those to connect
    // besides (one whose name is open already is left alone; one that
    // cannot be opened is told), all with the marks' message kinds.
    void StartSystems(const TMessageKindMarks& Marks, const TWindowStorage& Storage,
                      const std::vector<TOpenSystemEntry>& ConnectAtStartup);
    // The settings, port positions and open systems into the storage, once
    // the start-up step has read them.
    void SaveSettings(TWindowStorage& Storage);

    // The program's end, in this order, within the second it is promised (a
    // signal's watchdog ends the process 0.9 s after the signal, whatever
    // still runs):
    //  1. closing the window: SaveSettings and the window's own state into
    //     the storage, then WriteSettings: what the next start needs is on
    //     disk before anything that can wait;
    //  2. the window going: ShutDown. The history's time (HistoryStopBudget)
    //     starts first and runs while the shell stops delivery and switches
    //     monitors and links off (RemoteFarewellLimit for the servers); then
    //     what the history could not write by its deadline is counted, and a
    //     recorder held up by its database is left to the process's end;
    //  3. ClosingReportText on standard error: no event is lost without a word.
    // Writes the settings file at once (atomically: a temporary file renamed
    // over it; nothing else is waited for); the reason when it could not be.
    static std::string WriteSettings(TConfigurationStore& Store);
    THistoryStopReport ShutDown(TShellHistory& History);
    static constexpr std::chrono::milliseconds HistoryStopBudget{500};
    // The language list shows the system's language as its "(System
    // Default)" entry; the setting keeps it as an empty language.
    void NormaliseLanguageSetting();

    // --- Preferences -----------------------------------------------------------------
    // After the preferences' OK: the open trace windows take the display
    // settings again, the message kinds are applied, and "UseText" turned on
    // switches the traces on without a message (prompt names become text only
    // with the server's prompt traces).
    void PreferencesAccepted(const TMessageKindMarks& Marks, bool UseTextBefore);

    // --- Enabling rules --------------------------------------------------------------
    TMainActionState ActionState(const TWindowActionFacts& Window) const;

private:
    TPortMonitorShell& FShell;
    TSettingsCatalogue& FSettings;
    TShellHost& FHost;
    bool FStartedUp = false;
};

} // namespace tessaline
