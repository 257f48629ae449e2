// The main window's enabling rules without a window: which command each
// state of the ports, windows, settings and backends allows.
#include "appcore/MainActionRules.h"

#include <gtest/gtest.h>

namespace tessaline::test {
namespace {

TEST(MainActionRules, EnablingRules) {
    using A = TMainAction;
    TMainActionState Idle; // nothing open, "UseText" on, no backend
    TMainActionState Busy;
    Busy.PortListHasRows = Busy.ChildWindowsExist = Busy.ActiveTraceHasSelection = true;
    Busy.ActiveTraceCanSelectAll = Busy.AddSystemAvailable = Busy.PortCommandsAvailable = true;
    // Idle keeps UseText on while Busy turns it off, and the table expects SettingsTracesDisable
    // enabled only for Busy and SettingTracesEnable enabled for Idle.
    Busy.UseText = false;
    Busy.PreferencesAvailable = Busy.ActiveTraceExists = true;
    // LocalOpen differs from Busy only by LocalSystemOpen, so the two SystemAddLocal rows isolate
    // that flag: enabled for Busy, disabled once the local system is open, while SystemAdd stays
    // enabled.
    TMainActionState LocalOpen = Busy;
    LocalOpen.LocalSystemOpen = true;
    const struct {
        A Action;
        // A reference is enough because Idle, Busy and LocalOpen live in the same test body and
        // outlive the table.
        const TMainActionState& State;
        bool Enabled;
    } Cases[] = {
        {A::PortsStart, Idle, false},
        {A::PortsStart, Busy, true},
        {A::PortsStop, Idle, false},
        {A::PortClear, Busy, true},
        {A::PortsStartAll, Busy, true},
        {A::SettingsTracesDisable, Idle, false},
        {A::SettingsTracesDisable, Busy, true},
        {A::SettingTracesEnable, Idle, true},
        {A::WindowCascade, Idle, false},
        {A::WindowTileVertical, Busy, true},
        {A::EditCopy, Idle, false},
        {A::EditCopy, Busy, true},
        {A::EditSelectAll, Idle, false},
        {A::EditSelectAll, Busy, true},
        {A::SystemAddLocal, Busy, true},
        {A::SystemAddLocal, LocalOpen, false},
        {A::SystemAdd, LocalOpen, true},
        {A::FileExit, Idle, true},
        {A::ViewAudioText, Idle, true},
        {A::PortsPauseAutoScroll, Idle, true},
        {A::SystemExportTrace, Idle, false},
        {A::SystemExportCall, Busy, true},
        {A::SystemExportCalls, Idle, true},
        {A::ViewCalls, Idle, true},
    };
    for (const auto& Case : Cases) {
        // Several actions appear twice with different states, so a failure names the action by its
        // number and the expected value tells those rows apart.
        SCOPED_TRACE(static_cast<int>(Case.Action));
        EXPECT_EQ(MainActionEnabled(Case.Action, Case.State), Case.Enabled);
    }
}

} // namespace
} // namespace tessaline::test
