// Wiring of the port list to the shell: the shell's port-list callbacks
// (TShellViews) call the list. The main window attaches the list once it has
// created it; the list detaches itself when it is destroyed, and
// DetachPortList does so earlier for a list that outlives the shell.
// User-interface thread only.
#pragma once

namespace tessaline {

struct TShellViews;
class TfrmPortList;

// Sets AddPort, PortChanged, ReplayPortState, RemoveSystemPorts,
// NotifySystemStopped/Started, RefreshPortWindows, GetPortWindowPositions,
// ShowStatusColumn and SelectPort to the list's operations.
void AttachPortList(TShellViews& Views, TfrmPortList& List);
// Clears those callbacks and the list's rows (their records go with the shell).
void DetachPortList(TShellViews& Views, TfrmPortList& List);

} // namespace tessaline
