/*
 * Points each port-list callback of the shell's views at one list, and undoes that. Attach
 * captures the list by pointer and records the views on the list. Detach clears the callbacks,
 * drops the list's record only if it still names these views, and empties the rows.
 */
#include "views/PortListShell.h"

#include "appcore/ShellViews.h"
#include "views/PortList.h"

namespace tessaline {

void AttachPortList(TShellViews& Views, TfrmPortList& List) {
    TfrmPortList* L = &List;
    Views.AddPort = [L](TPort& Port) { L->AddPort(Port); };
    Views.PortChanged = [L](TPort& Port) { L->PortChanged(Port); };
    Views.ReplayPortState = [L](TPort& Port) { L->ReplayPortState(Port); };
    Views.RemoveSystemPorts = [L](TPortSystem& System) { L->RemoveSystemPorts(System); };
    Views.NotifySystemStopped = [L](TPortSystem& System) { L->NotifySystemStopped(System); };
    Views.NotifySystemStarted = [L](TPortSystem& System) { L->NotifySystemStarted(System); };
    Views.RefreshPortWindows = [L] { L->RefreshPortWindows(); };
    Views.GetPortWindowPositions = [L] { return L->GetPortWindowPositions(); };
    Views.ShowStatusColumn = [L](bool On) { L->ShowStatusColumn(On); };
    Views.SelectPort = [L](TPort& Port) { L->SelectPort(Port); };
    List.FAttachedViews = &Views;
}

// A list that is attached to other views keeps its record of them, but its rows still go.
void DetachPortList(TShellViews& Views, TfrmPortList& List) {
    Views.DetachPortList();
    if (List.FAttachedViews == &Views)
        List.FAttachedViews = nullptr;
    // The rows refer to the shell's records, which may go without the list
    // hearing of it from now on.
    List.Model().Clear();
}

} // namespace tessaline
