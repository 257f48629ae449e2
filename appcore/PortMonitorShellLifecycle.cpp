// The shell's start-up, window restoring, open-systems value, periodic
// system check, dropped-event marking and shutdown.
#include "appcore/PortMonitorShell.h"

#include "appcore/PortWindow.h"
#include "appcore/ShellTexts.h"
#include "core/PortMonitorBase.h"
#include "server/TolvaGeneral.h"
#include "settings/OpenSystemsText.h"
#include "settings/PortPositionsText.h"
#include "toolclient/ToolServerClient.h"

namespace tessaline {

void TPortMonitorShell::Startup(const std::string& OpenSystems, const std::string& PortPositions) {
    // The local system, when this machine has a server; silent otherwise.
    try {
        std::unique_ptr<TPortSystem> Local =
            FFactory->LocalFeedAvailable() ? FFactory->CreateLocalUDP() : FFactory->CreateLocal();
        Local->IsLocal = true;
        FLocalSystem = &AddSystem(std::move(Local));
    } catch (const std::exception&) {
        FLocalSystem = nullptr;
    }

    for (const TOpenSystemEntry& Entry : ParseOpenSystems(OpenSystems)) {
        // A hand-edited value may name a system twice (or as the local one):
        // two systems of one name could not be told apart anywhere.
        if (FindSystem(Entry.Name)) {
            FHost.ShowWarning(TranslateText("A system with this name already exists."));
            continue;
        }
        try {
            ConnectRemoteSystem(Entry.Name, Entry.Host, Entry.Port, Entry.UserName, Entry.Password);
        } catch (const std::exception&) {
            FHost.ShowWarning(TranslateFill("Unable to connect to remote system [%s]", Entry.Name));
        }
    }

    for (TPortSystem* System : Systems()) {
        try {
            StartSystemMonitor(*System);
        } catch (const std::exception&) {
            // The system stays listed with its monitor off; the others and
            // their windows still start.
        }
        RestorePortWindows(*System, PortPositions);
    }
    CallView(Views.RefreshPortWindows);
    ApplyMessageKinds();
}

void TPortMonitorShell::RestorePortWindows(TPortSystem& System, const std::string& PortPositions) {
    const TPortPositions Positions(PortPositions);
    for (TPort* Port : PortsOf(System)) {
        const std::string Prefix = PortWindowPrefix(Port->Item->GetPortName(), System.Name);
        const std::optional<TPortWindowPosition> Position = Positions.Position(Prefix);
        if (!Position)
            continue; // no window saved, or values that are not numbers
        OpenPortWindow(*Port, false);
        if (!Port->Window)
            continue;
        FHost.PlacePortWindow(*Port, *Position);
        CallView(Views.ReplayPortState, *Port);
    }
}

std::string TPortMonitorShell::OpenSystemsText() const {
    std::vector<TOpenSystemEntry> Entries;
    for (const auto& System : FSystems) {
        if (System.get() == FLocalSystem || System->IsLocal || !System->Client)
            continue;
        const TToolServerClient& Client = *System->Client;
        Entries.push_back(
            {System->Name, Client.Host(), Client.Port(), Client.UserName(), Client.Password()});
    }
    return tessaline::OpenSystemsText(Entries);
}

void TPortMonitorShell::CheckSystems() {
    if (FClosing)
        return;
    MarkDroppedEvents();
    for (TPortSystem* System : Systems()) {
        // A remote request below may run other main-thread work; a system
        // removed meanwhile is not touched again.
        if (!IsOpen(System))
            continue;
        // A remote server whose link is gone is as unknown as a local one
        // whose components left the bus.
        const TTolvaState State =
            System->Client && !System->Client->LinkAlive() ? tsUnknown : System->Server->State();
        if (State == System->LastServerState)
            continue;
        // A server that vanishes (its state no longer known) is marked as one
        // that stopped, so a user never reads the silence as an idle port.
        const bool Vanished = State == tsUnknown && System->LastServerState != tsUnknown;
        // Marked once: a server that vanished and then reports "Stopped" has
        // its windows marked already.
        if ((State == tsStopped || Vanished) && System->Monitor->GetEnabled()) {
            System->Monitor->SetEnabled(false);
            if (Views.NotifySystemStopped)
                Views.NotifySystemStopped(*System);
            else
                for (TPort* Port : PortsOf(*System))
                    if (Port->Window)
                        Port->Window->AddServerStoppedLine();
        }
        if (State == tsRunning && !System->Monitor->GetEnabled()) {
            try {
                StartSystemMonitor(*System);
            } catch (const std::exception&) {
                // Tried again when the state changes next.
            }
            if (System->Monitor->GetEnabled()) {
                if (Views.NotifySystemStarted)
                    Views.NotifySystemStarted(*System);
                else
                    for (TPort* Port : PortsOf(*System))
                        if (Port->Window)
                            Port->Window->AddServerRestartedLine();
            }
        }
        System->LastServerState = State;
        CallView(Views.SystemChanged, *System);
    }
}

void TPortMonitorShell::MarkDroppedEvents() {
    for (const auto& System : FSystems) {
        const uint64_t Dropped = System->Monitor->DroppedEventCount();
        if (Dropped <= System->DroppedEventsMarked)
            continue;
        const uint64_t Increase = Dropped - System->DroppedEventsMarked;
        System->DroppedEventsMarked = Dropped;
        FDroppedTotal += Increase;
        for (TPort* Port : PortsOf(*System))
            if (Port->Window)
                Port->Window->AddDroppedEventsLine(Increase);
    }
}

void TPortMonitorShell::Shutdown() {
    if (FClosing)
        return;
    // From here on nothing that is still on its way reaches a record.
    FClosing = true;
    FLog.Stop();
    for (const auto& System : FSystems)
        System->Monitor->SetDelivery(pedNone);
    for (const auto& System : FSystems) {
        try {
            System->Monitor->SetEnabled(false);
        } catch (const std::exception&) {
            // Going anyway.
        }
        if (System->Client) {
            try {
                System->Client->SetActive(false);
            } catch (const std::exception&) {
                // A link already lost.
            }
        }
    }
    while (!FSystems.empty())
        DetachAndFree(*FSystems.front());
}

} // namespace tessaline
