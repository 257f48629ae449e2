// The main window's commands by name, and the rules that enable them and set
// the check marks that follow the shell rather than the user. Qt-free: the
// window's actions (app/MainActions.h) apply what these rules say, and the
// commands' controller (appcore/MainCommands.h) gathers what they look at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tessaline {

enum class TMainAction : uint8_t {
    PortsStart,
    PortsStartAll,
    PortsStop,
    PortsStopAll,
    PortClear,
    PortsClearAll,
    PortsPauseAutoScroll,
    PortsLog,
    FileExit,
    SettingsApplication,
    SettingsDisplay,
    SettingsConversation,
    SettingsIncomingCallInfo,
    SettingTracesEnable,
    SettingsTracesDisable,
    SettingsGlobal,
    WindowCascade,
    WindowTileHorizontal,
    WindowTileVertical,
    ViewSystemWindow,
    ViewPortsBar,
    ViewRealtimeUsage,
    ViewAudioText,
    ViewHistory,
    ViewCalls,
    SystemExportTrace,
    SystemExportCall,
    SystemExportCalls,
    EditCopy,
    EditSelectAll,
    SystemAdd,
    SystemAddLocal,
    HelpAbout,
    HelpHelp,
};
constexpr size_t MainActionCount = size_t(TMainAction::HelpHelp) + 1;

// What the enabling rules look at, gathered each time the actions are updated.
struct TMainActionState {
    bool PortListHasRows = false;   // the port list exists and has rows
    bool ChildWindowsExist = false; // trace windows are open
    bool ActiveTraceHasSelection = false;
    bool ActiveTraceCanSelectAll = false;
    bool ActiveTraceExists = false; // the active child window is a port's trace window
    bool UseText = true;            // the "UseText" setting
    bool LocalSystemOpen = false;
    bool AddSystemAvailable = false;    // the remote systems' backend is present
    bool PortCommandsAvailable = false; // commands on all ports have a backend
    bool PreferencesAvailable = false;  // the preferences dialog exists
    bool LogChecked = false;            // a trace log is being written
};

bool MainActionEnabled(TMainAction Action, const TMainActionState& State);

// The check mark the shell decides ("&Log all active": whether a log is
// written); none for a command without one or whose mark is the user's.
std::optional<bool> MainActionChecked(TMainAction Action, const TMainActionState& State);

} // namespace tessaline
