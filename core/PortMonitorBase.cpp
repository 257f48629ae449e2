#include "core/PortMonitorBase.h"

#include "platform/DebugOutput.h"

#include <algorithm>

namespace tessaline {

void TPortEventGeneratorThread::Execute() {
    while (!Terminated()) {
        if (Monitor->GeneratorSuspended()) {
            Pause(10);
            continue;
        }
        try {
            Monitor->GenerateEvent();
        } catch (const std::exception& E) {
            // Not the system's own exception class: still, one faulty event
            // must not end delivery for the whole server.
            OutputDebugLine(std::string("MonitorEventGenerator: ") + E.what());
        } catch (...) {
            OutputDebugLine("MonitorEventGenerator: unknown exception");
        }
    }
}

TCustomPortMonitor::TCustomPortMonitor(TMainThreadDispatcher* ADispatcher)
    : Dispatcher(ADispatcher), GeneratorThread(std::make_unique<TPortEventGeneratorThread>(this)) {}

TCustomPortMonitor::~TCustomPortMonitor() {
    ShutdownGenerator();
}

void TCustomPortMonitor::ShutdownGenerator() {
    GeneratorThread->Terminate();
    EventSignal.SetEvent();
    if (Dispatcher)
        Dispatcher->Close(SyncGate);
    GeneratorThread->WaitFor();
}

TCustomPortItem* TCustomPortMonitor::AddPort(std::unique_ptr<TCustomPortItem> Item) {
    // Port lock before StateLock, as everywhere.
    std::lock_guard PortGuard(Item->PortLock);
    std::lock_guard Guard(StateLock);
    TCustomPortItem* Port = Item.get();
    Port->Monitor = this;
    // The idle count always equals the number of idle ports held.
    if (Port->Idle)
        ++IdleCount;
    Ports.push_back(std::move(Item));
    return Port;
}

std::unique_ptr<TCustomPortItem> TCustomPortMonitor::RemovePort(TCustomPortItem* Item) {
    if (!Item)
        return nullptr;
    std::lock_guard PortGuard(Item->PortLock);
    std::lock_guard Guard(StateLock);
    const auto Found = std::find_if(Ports.begin(), Ports.end(),
                                    [Item](const auto& Port) { return Port.get() == Item; });
    if (Found == Ports.end())
        return nullptr;
    std::unique_ptr<TCustomPortItem> Removed = std::move(*Found);
    Ports.erase(Found);
    if (Removed->Idle)
        --IdleCount;
    Removed->Monitor = nullptr;
    return Removed;
}

void TCustomPortMonitor::StopPorts() {
    std::lock_guard Guard(StateLock);
    for (size_t I = 0; I < Ports.size(); ++I)
        Ports[I]->Stopped();
}

void TCustomPortMonitor::StartPorts() {
    std::lock_guard Guard(StateLock);
    for (size_t I = 0; I < Ports.size(); ++I)
        Ports[I]->Started();
}

void TCustomPortMonitor::GenerateEvent() {
    try {
        if (!WaitForEvent(10))
            return;
        TPortMonitorEvent Event;
        if (!PopEvent(Event))
            return;
        switch (GetDelivery()) {
        case pedThread:
            DispatchEvent(Event);
            break;
        case pedSynchronized:
            CurrentEvent = std::move(Event);
            if (Dispatcher)
                Dispatcher->Synchronize(SyncGate, [this] { DispatchCurrentEvent(); });
            break;
        case pedNone: {
            // Delivery was switched off after the event was taken: put it
            // back in front, so it is handed out first once delivery resumes.
            std::lock_guard Guard(QueueLock);
            EventQueue.push_front(std::make_unique<TPortMonitorEvent>(std::move(Event)));
            break;
        }
        }
    } catch (const Exception&) {
        // a listener's failure ends this step only; the event counts as delivered
    }
}

void TCustomPortMonitor::DispatchCurrentEvent() {
    DispatchEvent(CurrentEvent);
}

bool TCustomPortMonitor::GetEnabled() {
    std::lock_guard Guard(StateLock);
    return Enabled;
}

int32_t TCustomPortMonitor::GetIdleCount() {
    std::lock_guard Guard(StateLock);
    return IdleCount;
}

TCustomPortItem* TCustomPortMonitor::GetPort(int Index) {
    std::lock_guard Guard(StateLock);
    if (Index < 0 || static_cast<size_t>(Index) >= Ports.size())
        throw EListError(Format("List index out of bounds (%d)", Index));
    return Ports[static_cast<size_t>(Index)].get();
}

int TCustomPortMonitor::GetPortCount() {
    std::lock_guard Guard(StateLock);
    return static_cast<int>(Ports.size());
}

void TCustomPortMonitor::SetEnabled(bool Value) {
    std::lock_guard Guard(StateLock);
    if (Value && !Enabled) {
        StartPorts();
    } else if (!Value && Enabled) {
        try {
            StopPorts();
        } catch (...) {
            Enabled = false;
            throw;
        }
    }
    Enabled = Value;
}

void TCustomPortMonitor::SetDelivery(TPortEventDelivery Mode) {
    std::lock_guard Guard(QueueLock);
    if (Mode == pedSynchronized && !Dispatcher) {
        Dispatcher = MainThreadDispatcher();
        if (!Dispatcher)
            throw EPortMonitor("No main-thread dispatcher for synchronised delivery");
    }
    Delivery.store(Mode, std::memory_order_release);
    if (Mode != pedNone) {
        GeneratorThread->Start();
        GeneratorThread->Resume();
    }
}

void TCustomPortMonitor::SetServer(TTolva* AServer) {
    Server = AServer;
}

void TCustomPortMonitor::SetAllMessageKinds(TPortMessageKinds Kinds) {
    for (int I = 0; I < GetPortCount(); ++I)
        GetPort(I)->SetMessageKinds(Kinds);
}

void TCustomPortMonitor::DisableTraces() {}
void TCustomPortMonitor::EnableTraces() {}

TCustomPortItem* TCustomPortMonitor::FindPort(const std::string& Name) {
    for (int I = 0; I < GetPortCount(); ++I) {
        TCustomPortItem* Port = GetPort(I);
        if (Port->GetPortName() == Name)
            return Port;
    }
    return nullptr;
}

void TCustomPortMonitor::DispatchEvent(TPortMonitorEvent& Event) {
    TCustomPortItem* Port = Event.Port;
    const bool NewIdle = Port->IsIdleText(Event.Text);
    const bool OldIdle = Port->GetIdle();
    switch (Event.Kind) {
    case pmkApplication:
        Port->LastApplicationText = Event.Text;
        break;
    case pmkDisplay:
        Port->LastDisplayText = Event.Text;
        break;
    case pmkConversation:
        Port->LastConversationText = Event.Text;
        break;
    case pmkCall:
        break;
    }
    if (Event.Kind != pmkCall && NewIdle != OldIdle) {
        Port->SetIdle(NewIdle);
        if (OnIdleChanged)
            OnIdleChanged(this, Port, NewIdle);
    }
    if (OnEvent)
        OnEvent(this, Event);
    if (Event.Kind == pmkCall) {
        if (!Event.CallEnded && OnNewCall)
            OnNewCall(this, Event);
        else if (Event.CallEnded && OnCallEnded)
            OnCallEnded(this, Event);
        return;
    }
    std::string Name, Detail;
    if (OnPortState && Port->ParseState(Event, Name, Detail)) {
        OnPortState(Port, Name, Detail);
        return;
    }
    if (OnStream && Port->ParseStream(Event, Name))
        OnStream(Port, Name);
    else if (OnPrompt && Port->ParsePrompt(Event, Name))
        OnPrompt(Port, Name);
}

void TCustomPortMonitor::Lock() {
    StateLock.lock();
}
void TCustomPortMonitor::Unlock() {
    StateLock.unlock();
}

void TCustomPortMonitor::ChangeIdleCount(int Delta) {
    std::lock_guard Guard(StateLock);
    IdleCount += Delta;
}

bool TCustomPortMonitor::PopEvent(TPortMonitorEvent& Event) {
    std::unique_ptr<TPortMonitorEvent> Oldest;
    {
        std::lock_guard Guard(QueueLock);
        if (EventQueue.empty())
            return false;
        Oldest = std::move(EventQueue.front());
        EventQueue.pop_front();
    }
    Event = std::move(*Oldest);
    return true;
}

void TCustomPortMonitor::Post(std::unique_ptr<TPortMonitorEvent> Event) {
    {
        std::lock_guard Guard(QueueLock);
        EventQueue.push_back(std::move(Event));
    }
    EventSignal.SetEvent();
}

void TCustomPortMonitor::PostCallEnded(TCustomPortItem* Port, TDateTime Time) {
    auto Event = std::make_unique<TPortMonitorEvent>();
    Event->Kind = pmkCall;
    Event->CallEnded = true;
    Event->Port = Port;
    Event->Time = Time;
    Post(std::move(Event));
}

void TCustomPortMonitor::PostNewCall(TCustomPortItem* Port, int32_t Trunk,
                                     const std::string& DialedNumber,
                                     const std::string& CallingNumber,
                                     const std::string& ForwardedNumber, int32_t Reason,
                                     int32_t Origin, TDateTime Time) {
    auto Event = std::make_unique<TPortMonitorEvent>();
    Event->Kind = pmkCall;
    Event->CallEnded = false;
    Event->Port = Port;
    Event->Time = Time;
    Event->Trunk = Trunk;
    Event->DialedNumber = DialedNumber;
    Event->CallingNumber = CallingNumber;
    Event->ForwardedNumber = ForwardedNumber;
    Event->Reason = Reason;
    Event->Origin = Origin;
    Post(std::move(Event));
}

void TCustomPortMonitor::PostPortMessage(TCustomPortItem* Port, TPortMessageKind Kind,
                                         const std::string& Text, TDateTime Time) {
    auto Event = std::make_unique<TPortMonitorEvent>();
    Event->Kind = Kind;
    Event->Text = Text;
    Event->Port = Port;
    Event->Time = Time;
    Post(std::move(Event));
}

bool TCustomPortMonitor::WaitForEvent(int TimeoutMs) {
    {
        std::lock_guard Guard(QueueLock);
        if (!EventQueue.empty())
            return true;
    }
    return EventSignal.WaitFor(TimeoutMs);
}

size_t TCustomPortMonitor::QueuedEventCount() {
    std::lock_guard Guard(QueueLock);
    return EventQueue.size();
}

} // namespace tessaline
