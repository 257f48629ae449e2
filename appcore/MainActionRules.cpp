/*
 * Maps each main-window command to whether it is enabled and, for the log command, to its check
 * mark. It reads only the flags gathered into TMainActionState and calls nothing else.
 */
#include "appcore/MainActionRules.h"

namespace tessaline {

using A = TMainAction;

bool MainActionEnabled(TMainAction Action, const TMainActionState& State) {
    switch (Action) {
    case A::PortsStart:
    case A::PortsStop:
    case A::PortClear:
        return State.PortListHasRows;
    case A::PortsStartAll:
    case A::PortsStopAll:
    case A::PortsClearAll:
        return State.PortCommandsAvailable;
    case A::SettingsTracesDisable:
        return !State.UseText;
    case A::WindowCascade:
    case A::WindowTileHorizontal:
    case A::WindowTileVertical:
        return State.ChildWindowsExist;
    case A::EditCopy:
        return State.ActiveTraceHasSelection;
    case A::EditSelectAll:
        return State.ActiveTraceCanSelectAll;
    case A::SystemExportTrace:
    case A::SystemExportCall:
        return State.ActiveTraceExists;
    case A::SystemAdd:
        return State.AddSystemAvailable;
    case A::SettingsGlobal:
        return State.PreferencesAvailable;
    case A::SystemAddLocal:
        // Enabled only while the backend is present and no local system is open yet.
        return State.AddSystemAvailable && !State.LocalSystemOpen;
    // Commands without a rule, such as FileExit or HelpAbout, are always enabled.
    default:
        return true;
    }
}

std::optional<bool> MainActionChecked(TMainAction Action, const TMainActionState& State) {
    if (Action == A::PortsLog)
        return State.LogChecked;
    // Every other command gets no mark from the shell.
    return std::nullopt;
}

} // namespace tessaline
