// The shell's systems: adding, connecting, removing and starting them.
#include "appcore/PortMonitorShell.h"

#include "appcore/PortMonitorShellRecord.h"
#include "appcore/PortWindowInterface.h"
#include "appcore/ShellTexts.h"
#include "core/PortMonitorBase.h"
#include "platform/AsciiText.h"
#include "prompts/PromptScannerBase.h"
#include "server/TolvaGeneral.h"
#include "settings/SettingsCatalogue.h"
#include "toolclient/CommunicationEndPointErrors.h"
#include "toolclient/RemotePromptScanner.h"
#include "toolclient/ToolServerClient.h"
#include "toolclient/ToolServerErrors.h"

#include <algorithm>

namespace tessaline {

namespace {

// The prompt table a link's try read, applied on the main thread, whose
// table it is.
void TakePromptTable(TPortSystem& System, TRemoteConnectResult& Result) {
    if (Result.PromptTable && System.Client)
        System.Client->PromptScanner().ApplyTable(*Result.PromptTable);
    Result.PromptTable.reset();
}

} // namespace

TPortMonitorShell::TPortMonitorShell(TSettingsCatalogue& Settings, TShellHost& Host,
                                     std::unique_ptr<TPortSystemFactory> Factory,
                                     TTraceLogFile::TClock LogClock)
    : FSettings(Settings), FHost(Host), FFactory(std::move(Factory)),
      FRecord(std::make_shared<TShellRecordSide>(std::move(LogClock))) {
    ShareRecordSettings();
}

TPortMonitorShell::~TPortMonitorShell() {
    Shutdown();
    for (TShellObserver* Observer : FObservers)
        if (Observer)
            Observer->FShell = nullptr;
}

void TPortMonitorShell::AddObserver(TShellObserver& Observer) {
    if (Observer.FShell == this)
        return;
    if (Observer.FShell)
        Observer.FShell->RemoveObserver(Observer);
    FObservers.push_back(&Observer);
    Observer.FShell = this;
}

void TPortMonitorShell::RemoveObserver(TShellObserver& Observer) {
    if (Observer.FShell != this)
        return;
    Observer.FShell = nullptr;
    const auto Found = std::find(FObservers.begin(), FObservers.end(), &Observer);
    if (Found == FObservers.end())
        return;
    if (FTelling > 0)
        *Found = nullptr; // the running Tell skips it and tidies up
    else
        FObservers.erase(Found);
}

void TPortMonitorShell::AddRecordSink(TShellRecordSink& Sink) {
    FRecord->AddSink(Sink);
}

void TPortMonitorShell::RemoveRecordSink(TShellRecordSink& Sink) {
    FRecord->RemoveSink(Sink);
}

TSystemRecordSide* TPortMonitorShell::RecordSideOf(const TPortSystem& System) const {
    const auto Found = FRecordSides.find(&System);
    return Found == FRecordSides.end() ? nullptr : Found->second.get();
}

TShellObserver::~TShellObserver() {
    if (FShell)
        FShell->RemoveObserver(*this);
}

std::vector<TPortSystem*> TPortMonitorShell::Systems() const {
    std::vector<TPortSystem*> Result;
    Result.reserve(FSystems.size());
    for (const auto& System : FSystems)
        Result.push_back(System.get());
    return Result;
}

TPortSystem* TPortMonitorShell::FindSystem(const std::string& Name) const {
    for (const auto& System : FSystems)
        if (SameText(System->Name, Name))
            return System.get();
    return nullptr;
}

TPort* TPortMonitorShell::FindPort(const TCustomPortItem* Item) const {
    const auto Found = FPortMap.find(Item);
    return Found == FPortMap.end() ? nullptr : Found->second.get();
}

bool TPortMonitorShell::IsOpen(const TPortSystem* System) const {
    return std::any_of(FSystems.begin(), FSystems.end(),
                       [System](const auto& Listed) { return Listed.get() == System; });
}

std::vector<TPort*> TPortMonitorShell::PortsOf(TPortSystem& System) const {
    std::vector<TPort*> Result;
    if (!System.Monitor)
        return Result;
    const int Count = System.Monitor->GetPortCount();
    for (int I = 0; I < Count; ++I)
        if (TPort* Port = FindPort(System.Monitor->GetPort(I)); Port && Port->System == &System)
            Result.push_back(Port);
    return Result;
}

void TPortMonitorShell::BindSystem(TPortSystem& System) {
    // The record side is the monitor's own: it outlives the shell's
    // records of the system, and is closed before they go.
    auto Side = std::make_shared<TSystemRecordSide>(FRecord, System.Name);
    FRecordSides[&System] = Side;
    FLagSkippedSeen[&System] = 0;
    System.Monitor->OnRecord = [Side](TCustomPortMonitor*, const TPortMonitorEvent& Event) {
        Side->Record(Event);
    };
    System.Monitor->OnGap = [this](TCustomPortMonitor* Sender, TCustomPortItem* Port,
                                   uint64_t Count, TDateTime First,
                                   TDateTime Last) { PortGap(Sender, Port, Count, First, Last); };
    System.Monitor->SetLagLimitMs(int64_t(std::max(FSettings.WindowLagLimit->AsInteger(), 0)) *
                                  1000);
    if (System.PromptScanner) {
        // A scan may end on a link's thread: the main thread takes it up.
        System.PromptScanner->OnScanComplete = [Side](TPromptScannerBase&) {
            Side->PromptsStale = true;
        };
        Side->SetPromptTexts(PromptTextsOf(*System.PromptScanner));
    }
    System.Monitor->OnEvent = [this](TCustomPortMonitor* Sender, const TPortMonitorEvent& Event) {
        PortEvent(Sender, Event);
    };
    System.Monitor->OnIdleChanged = [this](TCustomPortMonitor* Sender, TCustomPortItem* Port,
                                           bool Idle) { PortIdleChanged(Sender, Port, Idle); };
    System.Monitor->OnSourceCommandsFailed = [this, &System](TCustomPortMonitor*, int Count,
                                                             const std::string& Reason) {
        SourceCommandsFailed(System, Count, Reason);
    };
    System.Monitor->SetDelivery(pedSynchronized);
    BindPromptProgress(System);
}

void TPortMonitorShell::BindPromptProgress(TPortSystem& System) {
    if (System.PromptScanner)
        System.PromptScanner->OnScanProgress = [this](TPromptScannerBase& Sender, int Index,
                                                      int Count) {
            PromptScanProgress(Sender, Index, Count);
        };
}

TPortSystem& TPortMonitorShell::AddSystem(std::unique_ptr<TPortSystem> Owned) {
    if (!Owned || !Owned->Monitor || !Owned->Server)
        throw Exception("A system needs a monitor and a server object");
    TPortSystem& System = *Owned;
    BindSystem(System);
    FSystems.push_back(std::move(Owned));
    const bool Local = IsLocalKind(System);
    try {
        if (Local)
            System.LinkState = TLinkState::Connecting; // until its monitor is on
        else
            StartSystemMonitor(System);
        // Marked first: a view that fails half-way is still told to forget it.
        System.ShownInViews = true;
        Tell(&TShellObserver::SystemAdded, System);
        // A local monitor is switched on (and its traces enabled) on a thread
        // of its own; its ports come through the periodic check.
        if (Local)
            StartLocalMonitor(System);
        else if (FSettings.UseText->AsBoolean())
            System.Monitor->EnableTraces();
        if (FSettings.AutoLoad->AsInteger() == 1)
            UpdatePrompts(System, false);
        RefreshPromptTexts(System);
    } catch (...) {
        // The system is in the list, may have port records and rows in the
        // views: all of them go before the system is freed. A local monitor
        // being switched on the bus is not waited for here: the system is
        // freed by a later check, once its monitor is off.
        RemoveSystem(System);
        throw;
    }
    return System;
}

std::unique_ptr<TPortSystem> TPortMonitorShell::MakeRemote(const std::string& Name,
                                                           const std::string& Host, int32_t Port,
                                                           const std::string& UserName,
                                                           const std::string& Password) {
    std::unique_ptr<TPortSystem> Owned = FFactory->CreateRemote();
    if (!Owned || !Owned->Client || !Owned->Remote)
        throw Exception("A remote system needs a tool-server client");
    Owned->Name = Name;
    BindSystem(*Owned);
    // The first scan runs on the try's thread; progress is for the main
    // thread's prompt updates, bound once the system is up.
    if (Owned->PromptScanner)
        Owned->PromptScanner->OnScanProgress = nullptr;
    Owned->LinkState = TLinkState::Connecting;
    TToolServerClient& Client = *Owned->Client;
    Client.SetHost(Host);
    Client.SetPort(Port);
    Client.SetUserName(UserName);
    Client.SetPassword(Password);
    return Owned;
}

TPortSystem& TPortMonitorShell::ConnectRemoteSystem(const std::string& Name,
                                                    const std::string& Host, int32_t Port,
                                                    const std::string& UserName,
                                                    const std::string& Password) {
    std::unique_ptr<TPortSystem> Owned = MakeRemote(Name, Host, Port, UserName, Password);
    TPortSystem& System = *Owned;
    // A system that never gets listed leaves no record side behind.
    struct TUnlisted {
        TPortMonitorShell& Shell;
        std::unique_ptr<TPortSystem>& Owned;
        const TPortSystem* System;
        ~TUnlisted() {
            if (Owned)
                Shell.ForgetRecordSide(*System);
        }
    } Unlisted{*this, Owned, &System};
    TRemoteLink& Link = *System.Remote;
    StartLinkTry(System, true);
    const auto Progress = [&Link, &Name] {
        switch (Link.Job ? Link.Job->Stage() : TRemoteConnectJob::TStage::Connecting) {
        case TRemoteConnectJob::TStage::ReadingPorts:
            return TranslateFill("Reading the ports of %s...", Name);
        case TRemoteConnectJob::TStage::LoadingPrompts:
            return TranslateFill("Updating prompt text for %s...", Name);
        case TRemoteConnectJob::TStage::Connecting:
            break;
        }
        return TranslateFill("Connecting to %s...", Name);
    };
    // Cancelled or closing: freeing the system ends its try at once.
    if (!FHost.WaitForConnection(Progress, [&Link] { return Link.JobDone; }))
        throw ESilentAbort();
    Link.Job.reset();
    switch (Link.Result.Outcome) {
    case TRemoteConnectOutcome::Refused:
        FHost.ShowWarning(TranslateFill("Invalid user name or password provided for [%s]", Name));
        throw ESilentAbort();
    case TRemoteConnectOutcome::Failed:
        throw EToolServerConnectFailed(Link.Result.Reason);
    case TRemoteConnectOutcome::Connected:
        break;
    }
    FSystems.push_back(std::move(Owned));
    try {
        System.LinkState = TLinkState::Up;
        Link.EverConnected = true;
        Link.Backoff.LinkUp();
        AdoptPorts(System);
        TakePromptTable(System, Link.Result);
        RefreshPromptTexts(System);
        // Marked first: a view that fails half-way is still told to forget it.
        System.ShownInViews = true;
        Tell(&TShellObserver::SystemAdded, System);
        BindPromptProgress(System);
    } catch (...) {
        DetachAndFree(System);
        throw;
    }
    return System;
}

TPortSystem& TPortMonitorShell::OpenRemoteSystem(const std::string& Name, const std::string& Host,
                                                 int32_t Port, const std::string& UserName,
                                                 const std::string& Password) {
    std::unique_ptr<TPortSystem> Owned = MakeRemote(Name, Host, Port, UserName, Password);
    TPortSystem& System = *Owned;
    FSystems.push_back(std::move(Owned));
    try {
        System.ShownInViews = true;
        Tell(&TShellObserver::SystemAdded, System);
    } catch (...) {
        DetachAndFree(System);
        throw;
    }
    StartLinkTry(System, true);
    LinkChanged(System);
    return System;
}

void TPortMonitorShell::ReconnectSystem(TPortSystem& System) {
    if (FClosing || !IsOpen(&System) || !System.Remote || !System.Client ||
        LinkTryRunning(System) || System.LinkState == TLinkState::Up)
        return;
    StartLinkTry(System, true);
}

bool TPortMonitorShell::LinkTryRunning(const TPortSystem& System) {
    return System.Remote && System.Remote->Job && !System.Remote->JobDone;
}

void TPortMonitorShell::StartLinkTry(TPortSystem& System, bool Connect) {
    TRemoteConnectPlan Plan;
    Plan.Connect = Connect;
    Plan.Kinds = ChosenMessageKinds();
    Plan.EnableTraces = FSettings.UseText->AsBoolean();
    Plan.ScanPrompts = !System.Remote->EverConnected && FSettings.AutoLoad->AsInteger() == 1;
    StartJob(System, Plan);
}

void TPortMonitorShell::StartSwitchOff(TPortSystem& System) {
    TRemoteConnectPlan Plan;
    Plan.Connect = false;
    Plan.SwitchOff = true;
    StartJob(System, Plan);
}

void TPortMonitorShell::StartJob(TPortSystem& System, const TRemoteConnectPlan& Plan) {
    TRemoteLink& Link = *System.Remote;
    const bool Connect = Plan.Connect;
    Link.Job.reset(); // a finished try's thread
    // A socket serves one link: every try after the first gets a new one.
    // A prompt update asks over the link being made again: it ends first.
    if (Connect) {
        const std::string Why = TranslateText("The link was lost");
        EndPromptUpdates(System, &Why);
    }
    if (Connect && Link.Tried)
        System.Client->RenewLink();
    if (Connect)
        Link.Tried = true;
    Link.JobDone = false;
    Link.SwitchingOff = Plan.SwitchOff;
    Link.Job = std::make_unique<TRemoteConnectJob>(
        *System.Client, Plan, Link.Dispatcher, [this, &System](const TRemoteConnectResult& Result) {
            // The job lives as long as the system, so System is still here.
            TRemoteLink& Done = *System.Remote;
            Done.Result = Result;
            Done.JobDone = true;
            if (!FClosing && IsOpen(&System))
                LinkTryEnded(System);
        });
}

void TPortMonitorShell::LinkTryEnded(TPortSystem& System) {
    TRemoteLink& Link = *System.Remote;
    if (Link.SwitchingOff) {
        // The server stopped: its windows were told when it was seen.
        Link.SwitchingOff = false;
        Tell(&TShellObserver::SystemChanged, System);
        return;
    }
    if (Link.Result.Outcome == TRemoteConnectOutcome::Connected) {
        const bool First = !Link.EverConnected;
        Link.EverConnected = true;
        System.LinkState = TLinkState::Up;
        System.LinkReason.clear();
        Link.Backoff.LinkUp();
        AdoptPorts(System);
        BindPromptProgress(System);
        TakePromptTable(System, Link.Result);
        RefreshPromptTexts(System);
        if (First && !FPortPositions.empty()) {
            RestorePortWindows(System, FPortPositions);
            RefreshPortWindows();
        }
        if (Link.MarkedStopped) {
            Link.MarkedStopped = false;
            NotifyStarted(System);
        }
    } else {
        System.LinkState = TLinkState::Lost;
        System.LinkReason =
            Link.Result.Outcome == TRemoteConnectOutcome::Refused
                ? TranslateFill("Invalid user name or password provided for [%s]", System.Name)
                : Link.Result.Reason;
        // A monitor that could not start again after the server's restart
        // leaves its windows as the stop left them.
        CloseLinkAndStopPorts(System);
        Link.NextTry = TReconnectBackoff::TClock::now() + Link.Backoff.NextDelay();
    }
    Tell(&TShellObserver::SystemChanged, System);
    LinkChanged(System);
}

void TPortMonitorShell::LinkChanged(TPortSystem& System) {
    FHost.LinkStatusChanged(System);
}

TPort& TPortMonitorShell::PortRecord(TPortSystem& System, TCustomPortItem* Item) {
    if (TPort* Port = FindPort(Item))
        return *Port;
    auto Record = std::make_unique<TPort>();
    Record->Item = Item;
    Record->System = &System;
    TPort& Port = *Record;
    FPortMap.emplace(Item, std::move(Record));
    Tell(&TShellObserver::AddPort, Port);
    return Port;
}

void TPortMonitorShell::AdoptPorts(TPortSystem& System) {
    TCustomPortMonitor& Monitor = *System.Monitor;
    const int Count = Monitor.GetPortCount();
    for (int I = 0; I < Count; ++I)
        Tell(&TShellObserver::PortChanged, PortRecord(System, Monitor.GetPort(I)));
    Tell(&TShellObserver::PortCountChanged);
}

void TPortMonitorShell::CloseLinkAndStopPorts(TPortSystem& System) {
    // The link goes first, so switching the monitor off asks nobody and
    // fails at once instead of waiting for an answer that cannot come.
    try {
        System.Client->SetActive(false);
    } catch (const std::exception&) {
        // Closed already.
    }
    try {
        System.Monitor->SetEnabled(false);
    } catch (const std::exception&) {
        // The ports stop all the same; the server is told nothing.
    }
}

TPortSystem* TPortMonitorShell::AddRemoteSystem(const std::string& Name, const std::string& Host,
                                                int32_t Port, const std::string& UserName,
                                                const std::string& Password) {
    if (FindSystem(Name)) {
        FHost.ShowWarning(TranslateText("A system with this name already exists."));
        return nullptr;
    }
    return &ConnectRemoteSystem(Name, Host, Port, UserName, Password);
}

TPortSystem& TPortMonitorShell::AddLocalSystem() {
    if (FLocalSystem)
        return *FLocalSystem;
    std::unique_ptr<TPortSystem> Owned;
    if (FFactory->LocalFeedAvailable()) {
        try {
            Owned = FFactory->CreateLocalUDP();
        } catch (const std::exception&) {
            // The callback kind below reaches the same server another way.
        }
    }
    if (!Owned)
        Owned = FFactory->CreateLocal();
    Owned->IsLocal = true;
    TPortSystem& System = AddSystem(std::move(Owned));
    FLocalSystem = &System;
    return System;
}

void TPortMonitorShell::RemoveSystem(TPortSystem& System) {
    if (!IsOpen(&System))
        return;
    const auto Running = FLocalSwitches.find(&System);
    if (Running == FLocalSwitches.end() || Running->second->Done()) {
        DetachAndFree(System);
        return;
    }
    // Not waited for: the switch under way ends on the switch-off's thread,
    // and the check frees the system once its monitor is off.
    auto Off = std::make_unique<TLocalMonitorSwitch>(*System.Monitor, false, TPortMessageKinds{},
                                                     false, std::move(Running->second));
    FLocalSwitches.erase(Running);
    System.Monitor->SetDelivery(pedNone);
    std::unique_ptr<TPortSystem> Owned = Detach(System);
    FRetired.push_back({std::move(Owned), std::move(Off)});
}

bool TPortMonitorShell::LocalSwitchesRunning() const {
    for (const auto& [System, Switch] : FLocalSwitches)
        if (!Switch->Done())
            return true;
    // A removed system counts until a check has freed it.
    return !FRetired.empty();
}

void TPortMonitorShell::DetachAndFree(TPortSystem& System) {
    // Freeing the monitor abandons any delivery still on its way.
    Detach(System).reset();
}

std::unique_ptr<TPortSystem> TPortMonitorShell::Detach(TPortSystem& System) {
    // A try at the link ends first: it uses the system's client; so do a
    // prompt update and a switch under way, which uses the monitor.
    EndPromptUpdates(System, nullptr);
    if (System.Remote)
        System.Remote->Job.reset();
    FLocalSwitches.erase(&System);
    // The windows go first: none may outlive its port's record.
    for (auto& [Item, Port] : FPortMap) {
        if (Port->System != &System || !Port->Window)
            continue;
        FHost.DestroyPortWindow(*Port);
        Port->Window = nullptr;
    }
    // The record ends here: no later event of the system is recorded, and
    // the sinks are told after its last one.
    FollowLag(System);
    if (const auto Side = FRecordSides.find(&System); Side != FRecordSides.end()) {
        Side->second->Close();
        FRecordSides.erase(Side);
        FRecord->SystemStopped(System.Name);
    }
    FLagSkippedSeen.erase(&System);
    if (System.ShownInViews)
        Tell(&TShellObserver::SystemRemoved, System);
    Tell(&TShellObserver::SystemForgotten, System);
    std::erase_if(FPortMap,
                  [&System](const auto& Entry) { return Entry.second->System == &System; });
    if (FLocalSystem == &System)
        FLocalSystem = nullptr;
    // Taken out by identity, not by name: names are unique only as long as
    // every caller checks them.
    const auto Found =
        std::find_if(FSystems.begin(), FSystems.end(),
                     [&System](const auto& Listed) { return Listed.get() == &System; });
    if (Found == FSystems.end())
        return nullptr;
    std::unique_ptr<TPortSystem> Owned = std::move(*Found);
    FSystems.erase(Found);
    return Owned;
}

void TPortMonitorShell::StartSystemMonitor(TPortSystem& System) {
    TCustomPortMonitor& Monitor = *System.Monitor;
    if (Monitor.GetEnabled())
        return;
    try {
        Monitor.SetEnabled(true);
        const TPortMessageKinds Kinds = ChosenMessageKinds();
        const int Count = Monitor.GetPortCount();
        for (int I = 0; I < Count; ++I) {
            TCustomPortItem* Item = Monitor.GetPort(I);
            TPort& Port = PortRecord(System, Item);
            Item->SetMessageKinds(Kinds);
            try {
                Item->SetEnabled(true);
                Item->Refresh();
                Tell(&TShellObserver::PortChanged, Port);
            } catch (const std::exception&) {
                // One port that cannot start leaves the others running.
            }
        }
        Tell(&TShellObserver::PortCountChanged);
    } catch (const EPortMonitorInitialize&) {
        // The server cannot be reached now; the system check starts the
        // monitor once the server reports running.
    }
}

} // namespace tessaline
