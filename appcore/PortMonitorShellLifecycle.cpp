// The shell's start-up, window restoring, open-systems value, periodic
// system check with the remote links' recovery, dropped-event marking and
// shutdown.
#include "appcore/PortMonitorShell.h"

#include "appcore/PortMonitorShellRecord.h"
#include "appcore/PortWindowInterface.h"
#include "appcore/ShellTexts.h"
#include "core/PortMonitorBase.h"
#include "server/TolvaGeneral.h"
#include "settings/OpenSystemsText.h"
#include "settings/PortPositionsText.h"
#include "settings/SettingsCatalogue.h"
#include "toolclient/ToolServerClient.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tessaline {

// Only the local kinds use the bus and the store; a system of another kind
// (a test's) is switched at once, as it always was.
bool IsLocalKind(const TPortSystem& System) {
    return dynamic_cast<const TLocalPortSystem*>(&System) != nullptr;
}

namespace {

// How long the shutdown tells remote servers that monitoring ends before it
// closes their links anyway.
constexpr std::chrono::milliseconds RemoteFarewellLimit{300};
// How long the shutdown waits for the local monitors' switch-off (the bus and
// the server's store) before it goes on without them.
constexpr std::chrono::milliseconds LocalFarewellLimit{300};

} // namespace

void TPortMonitorShell::Startup(const std::string& OpenSystems, const std::string& PortPositions) {
    // The local system's windows are restored once its monitor is on, as a
    // remote system's once it is up.
    FPortPositions = PortPositions;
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
            OpenRemoteSystem(Entry.Name, Entry.Host, Entry.Port, Entry.UserName, Entry.Password);
        } catch (const std::exception&) {
            FHost.ShowWarning(TranslateFill("Unable to connect to remote system [%s]", Entry.Name));
        }
    }

    for (TPortSystem* System : Systems()) {
        if (System->Remote || IsLocalKind(*System))
            continue;
        try {
            StartSystemMonitor(*System);
        } catch (const std::exception&) {
            // The system stays listed with its monitor off; the others and
            // their windows still start.
        }
        RestorePortWindows(*System, PortPositions);
    }
    RefreshPortWindows();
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
        ReplayPortState(*Port);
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
    std::erase_if(FRetired, [](const TRetiredLocal& Retired) { return Retired.Switch->Done(); });
    FreeEndedPromptUpdates();
    MarkDroppedEvents();
    // The preferences' OK reaches the recording side and the monitors here.
    ShareRecordSettings();
    TakeLogFailure();
    for (TPortSystem* System : Systems()) {
        // A remote request below may run other main-thread work; a system
        // removed meanwhile is not touched again.
        if (!IsOpen(System))
            continue;
        FollowLag(*System);
        if (TSystemRecordSide* Side = RecordSideOf(*System);
            Side && Side->PromptsStale && !LinkTryRunning(*System))
            RefreshPromptTexts(*System);
        if (System->Remote && System->Client && CheckRemoteLink(*System))
            continue;
        // Its state is taken up once the monitor has been switched.
        if (!System->Remote && LocalSwitchRunning(*System))
            continue;
        const TTolvaState State = System->Server->State();
        if (State == System->LastServerState)
            continue;
        // A server that vanishes (its state no longer known) is marked as one
        // that stopped, so a user never reads the silence as an idle port.
        const bool Vanished = State == tsUnknown && System->LastServerState != tsUnknown;
        // Marked once: a server that vanished and then reports "Stopped" has
        // its windows marked already.
        if ((State == tsStopped || Vanished) && System->Monitor->GetEnabled()) {
            if (System->Remote) {
                // The server is told in the background.
                StartSwitchOff(*System);
                System->Remote->MarkedStopped = true;
            } else {
                SwitchLocalMonitorOff(*System);
            }
            NotifyStopped(*System);
        }
        if (State == tsRunning && !System->Monitor->GetEnabled()) {
            if (System->Remote) {
                // In the background; the restarted line comes when it is up.
                StartLinkTry(*System, false);
            } else if (IsLocalKind(*System)) {
                // The same, through the check that sees the switch done.
                StartLocalMonitor(*System);
            } else {
                try {
                    StartSystemMonitor(*System);
                } catch (const std::exception&) {
                    // Tried again when the state changes next.
                }
                if (System->Monitor->GetEnabled())
                    NotifyStarted(*System);
            }
        }
        if (!System->Remote)
            FollowLocalPresence(*System, State, Vanished);
        System->LastServerState = State;
        Tell(&TShellObserver::SystemChanged, *System);
    }
}

bool TPortMonitorShell::LocalSwitchRunning(TPortSystem& System) {
    const auto Found = FLocalSwitches.find(&System);
    if (Found == FLocalSwitches.end())
        return false;
    if (!Found->second->Done())
        return true;
    const bool On = Found->second->On();
    const bool Failed = !Found->second->Error().empty();
    FLocalSwitches.erase(Found);
    if (On) {
        // A start that failed is tried again when the state changes next.
        if (!Failed) {
            AdoptPorts(System);
            auto& Local = static_cast<TLocalPortSystem&>(System);
            if (Local.EverStarted) {
                NotifyStarted(System);
            } else if (!FPortPositions.empty()) {
                RestorePortWindows(System, FPortPositions);
                RefreshPortWindows();
            }
            Local.EverStarted = true;
            Tell(&TShellObserver::SystemChanged, System);
        }
        // The first try has ended either way; the server's state says the rest.
        if (System.LinkState == TLinkState::Connecting) {
            System.LinkState = TLinkState::Up;
            LinkChanged(System);
        }
        return false;
    }
    if (Failed && System.Monitor->GetEnabled()) {
        SwitchLocalMonitorOff(System);
        return true;
    }
    return false;
}

void TPortMonitorShell::StartLocalMonitor(TPortSystem& System) {
    // A monitor that never ran gets the traces as a new system does.
    const bool First = !static_cast<TLocalPortSystem&>(System).EverStarted;
    FLocalSwitches[&System] = std::make_unique<TLocalMonitorSwitch>(
        *System.Monitor, true, ChosenMessageKinds(), First && FSettings.UseText->AsBoolean());
}

void TPortMonitorShell::SwitchLocalMonitorOff(TPortSystem& System) {
    if (!IsLocalKind(System)) {
        System.Monitor->SetEnabled(false);
        return;
    }
    FLocalSwitches[&System] = std::make_unique<TLocalMonitorSwitch>(*System.Monitor, false);
}

void TPortMonitorShell::FollowLocalPresence(TPortSystem& System, TTolvaState State, bool Vanished) {
    // A local server is found again by its state alone: the check above
    // starts its monitor once it runs.
    if (Vanished) {
        System.LinkState = TLinkState::Lost;
        System.LinkReason = TranslateText("The server left the bus");
        LinkChanged(System);
    } else if (State != tsUnknown && System.LinkState == TLinkState::Lost) {
        System.LinkState = TLinkState::Up;
        System.LinkReason.clear();
        LinkChanged(System);
    }
}

bool TPortMonitorShell::CheckRemoteLink(TPortSystem& System) {
    TRemoteLink& Link = *System.Remote;
    if (Link.Job) {
        if (!Link.JobDone)
            return true; // a try is running; its result comes through the dispatcher
        Link.Job.reset();
    }
    if (System.LinkState != TLinkState::Up) {
        if (TReconnectBackoff::TClock::now() >= Link.NextTry)
            StartLinkTry(System, true);
        return true;
    }
    if (!System.Client->LinkAlive()) {
        LinkLost(System);
        return true;
    }
    return false;
}

void TPortMonitorShell::LinkLost(TPortSystem& System) {
    TRemoteLink& Link = *System.Remote;
    std::string Reason = System.Client->LinkLostReason();
    if (Reason.empty())
        Reason = TranslateText("The link was lost");
    CloseLinkAndStopPorts(System);
    // Once per loss, also when the server had stopped before.
    if (!Link.MarkedStopped) {
        Link.MarkedStopped = true;
        NotifyStopped(System);
    }
    System.LinkState = TLinkState::Lost;
    System.LinkReason = Reason;
    System.LastServerState = tsUnknown;
    const auto Now = TReconnectBackoff::TClock::now();
    Link.Backoff.LinkLost(Now);
    Link.NextTry = Now + Link.Backoff.NextDelay();
    Tell(&TShellObserver::SystemChanged, System);
    LinkChanged(System);
}

void TPortMonitorShell::FollowLag(TPortSystem& System) {
    TCustomPortMonitor& Monitor = *System.Monitor;
    Monitor.SetLagLimitMs(int64_t(std::max(FSettings.WindowLagLimit->AsInteger(), 0)) * 1000);
    const uint64_t Skipped = Monitor.LagSkippedCount();
    uint64_t& Seen = FLagSkippedSeen[&System];
    if (Skipped > Seen) {
        FLagSkippedTotal += Skipped - Seen;
        Seen = Skipped;
    }
    const int64_t Behind = Monitor.DeliveryLagMs();
    const bool Changed = Behind / 1000 != System.BehindMs / 1000;
    System.BehindMs = Behind;
    // The views show whole seconds: only a change of those is news.
    if (Changed && !FClosing)
        Tell(&TShellObserver::SystemChanged, System);
}

void TPortMonitorShell::NotifyStopped(TPortSystem& System) {
    // The record of its calls ends once what the server said before is recorded.
    if (FRecordSides.count(&System))
        System.Monitor->AfterRecorded([Side = FRecordSides.at(&System)] { Side->Stopped(); });
    // By the records, not the monitor's ports: a lost link's monitor may
    // hold none by now, while the windows stay open.
    for (const auto& [Item, Port] : FPortMap)
        if (Port->System == &System && Port->Window)
            Port->Window->AddServerStoppedLine();
    Tell(&TShellObserver::SystemStopped, System);
}

void TPortMonitorShell::NotifyStarted(TPortSystem& System) {
    for (const auto& [Item, Port] : FPortMap)
        if (Port->System == &System && Port->Window)
            Port->Window->AddServerRestartedLine();
    Tell(&TShellObserver::SystemStarted, System);
}

void TPortMonitorShell::RefreshPortWindows() {
    // The preferences' OK: the log's settings and the windows' lag limit too.
    ShareRecordSettings();
    for (const auto& System : FSystems)
        System->Monitor->SetLagLimitMs(int64_t(std::max(FSettings.WindowLagLimit->AsInteger(), 0)) *
                                       1000);
    for (const auto& [Item, Port] : FPortMap)
        if (Port->Window)
            Port->Window->ApplyDisplaySettings();
}

std::string TPortMonitorShell::PortWindowPositionsText() const {
    std::string Text;
    for (const auto& System : FSystems) {
        for (TPort* Port : PortsOf(*System)) {
            if (!Port->Window)
                continue;
            // A window whose place cannot be read is left out rather than
            // stored somewhere it never was.
            const std::optional<TPortWindowPosition> Position = FHost.PortWindowPosition(*Port);
            if (!Position)
                continue;
            Text += PortWindowPositionText(
                PortWindowPrefix(Port->Item->GetPortName(), System->Name), *Position);
        }
    }
    return Text;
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
    FRecord->Log.Stop();
    for (const auto& System : FSystems)
        System->Monitor->SetDelivery(pedNone);
    // Every try ends at once (all sockets first, then each thread).
    for (const auto& System : FSystems)
        if (System->Remote && System->Remote->Job)
            System->Remote->Job->Cancel();
    for (const auto& System : FSystems)
        if (System->Remote)
            System->Remote->Job.reset();
    SwitchRemoteMonitorsOff();
    SwitchLocalMonitorsOff();
    for (const auto& System : FSystems) {
        try {
            if (!System->Remote && !IsLocalKind(*System))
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
    while (!FSystems.empty()) {
        TPortSystem& System = *FSystems.front();
        const auto Running = FLocalSwitches.find(&System);
        if (Running == FLocalSwitches.end() || Running->second->Done()) {
            DetachAndFree(System);
            continue;
        }
        std::unique_ptr<TLocalMonitorSwitch> Switch = std::move(Running->second);
        FLocalSwitches.erase(Running);
        TLocalMonitorSwitch::Abandon(std::move(Switch), Detach(System));
    }
    for (TRetiredLocal& Retired : FRetired)
        if (!Retired.Switch->Done())
            TLocalMonitorSwitch::Abandon(std::move(Retired.Switch), std::move(Retired.System));
    FRetired.clear();
}

void TPortMonitorShell::SwitchLocalMonitorsOff() {
    // A switch under way is ended by the switch-off's own thread, so the
    // bounded wait below covers it too.
    for (const auto& System : FSystems) {
        if (!IsLocalKind(*System))
            continue;
        std::unique_ptr<TLocalMonitorSwitch>& Slot = FLocalSwitches[System.get()];
        if (!Slot && !System->Monitor->GetEnabled()) {
            FLocalSwitches.erase(System.get());
            continue;
        }
        Slot = std::make_unique<TLocalMonitorSwitch>(*System->Monitor, false, TPortMessageKinds{},
                                                     false, std::move(Slot));
    }
    const auto Deadline = std::chrono::steady_clock::now() + LocalFarewellLimit;
    for (const auto& [System, Switch] : FLocalSwitches)
        Switch->WaitDone(Deadline);
    for (const TRetiredLocal& Retired : FRetired)
        Retired.Switch->WaitDone(Deadline);
}

void TPortMonitorShell::SwitchRemoteMonitorsOff() {
    std::vector<TPortSystem*> Told;
    for (const auto& System : FSystems)
        if (System->Remote && System->Client && System->LinkState == TLinkState::Up &&
            System->Client->LinkAlive() && System->Monitor->GetEnabled())
            Told.push_back(System.get());
    struct TFarewell {
        std::mutex Mutex;
        std::condition_variable Done;
        size_t Left = 0;
    } Farewell;
    Farewell.Left = Told.size();
    std::vector<std::thread> Threads;
    Threads.reserve(Told.size());
    for (TPortSystem* System : Told)
        Threads.emplace_back([System, &Farewell] {
            try {
                System->Monitor->SetEnabled(false);
            } catch (const std::exception&) {
                // The link is closed below in any case.
            }
            std::lock_guard Guard(Farewell.Mutex);
            --Farewell.Left;
            Farewell.Done.notify_all();
        });
    {
        std::unique_lock Guard(Farewell.Mutex);
        Farewell.Done.wait_for(Guard, RemoteFarewellLimit,
                               [&Farewell] { return Farewell.Left == 0; });
    }
    // A server that does not answer is not waited for: its socket ends, and
    // with it the wait.
    for (TPortSystem* System : Told)
        System->Client->ClientBase().TCPClient().Disconnect();
    for (std::thread& Thread : Threads)
        Thread.join();
}

} // namespace tessaline
