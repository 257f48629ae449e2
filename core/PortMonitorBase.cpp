#include "core/PortMonitorBase.h"

#include "core/PortTextParsers.h"

#include "platform/DebugOutput.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>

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
    : FDispatcher(ADispatcher),
      FGeneratorThread(std::make_unique<TPortEventGeneratorThread>(this)) {}

TCustomPortMonitor::~TCustomPortMonitor() {
    ShutdownGenerator();
}

void TCustomPortMonitor::ShutdownGenerator() {
    // The commands first: they call the descendant's part too.
    EndSourceCommands();
    FGeneratorThread->Terminate();
    {
        std::lock_guard Guard(FQueueLock);
        FGeneratorStop = true;
        FQueueChanged.notify_all();
    }
    if (FDispatcher)
        FDispatcher->Close(FSyncGate);
    FGeneratorThread->WaitFor();
}

TCustomPortItem* TCustomPortMonitor::AddPort(std::unique_ptr<TCustomPortItem> Item) {
    // Port lock before StateLock, as everywhere.
    std::lock_guard PortGuard(Item->FPortLock);
    std::lock_guard Guard(FStateLock);
    TCustomPortItem* Port = Item.get();
    Port->FMonitor = this;
    // The idle count always equals the number of idle ports held.
    if (Port->FIdle)
        ++FIdleCount;
    FPorts.push_back(std::move(Item));
    return Port;
}

std::unique_ptr<TCustomPortItem> TCustomPortMonitor::RemovePort(TCustomPortItem* Item) {
    if (!Item)
        return nullptr;
    std::unique_ptr<TCustomPortItem> Removed;
    {
        std::lock_guard Switch(FSwitchLock);
        std::lock_guard PortGuard(Item->FPortLock);
        std::lock_guard Guard(FStateLock);
        const auto Found = std::find_if(FPorts.begin(), FPorts.end(),
                                        [Item](const auto& Port) { return Port.get() == Item; });
        if (Found == FPorts.end())
            return nullptr;
        Removed = std::move(*Found);
        FPorts.erase(Found);
        std::erase_if(FPortByName, [Item](const auto& Known) { return Known.second == Item; });
        if (Removed->FIdle)
            --FIdleCount;
        Removed->FMonitor = nullptr;
    }
    // Outside the other locks: a delivery being waited for may need them.
    ForgetEventsOf(Item);
    return Removed;
}

void TCustomPortMonitor::ForgetEventsOf(TCustomPortItem* Port) {
    std::unique_lock Guard(FQueueLock);
    std::erase_if(FEventQueue, [this, Port](const auto& Event) {
        if (Event.Port != Port)
            return false;
        FQueuedBytes -= PortMonitorEventBytes(Event);
        return true;
    });
    while (FBatchOut) {
        if (FBatchReader == std::thread::id()) {
            // Taken but not being read: nobody touches the batch but under
            // this lock, so the port's events simply leave it.
            const auto First = FBatch.begin() + static_cast<std::ptrdiff_t>(FBatchNext);
            FBatch.erase(std::remove_if(First, FBatch.end(),
                                        [Port](const auto& Event) { return Event.Port == Port; }),
                         FBatch.end());
            return;
        }
        if (FBatchReader == std::this_thread::get_id()) {
            // A listener of the batch's reader removes the port: the reader
            // skips its events and stops touching the one being handed out.
            FRemovedDuringBatch.push_back(Port);
            if (FCurrentPort == Port)
                FCurrentAbandoned.store(true, std::memory_order_relaxed);
            return;
        }
        FBatchEnded.wait(Guard); // another thread is handing the batch out
    }
}

std::vector<TCustomPortItem*> TCustomPortMonitor::PortSnapshot() {
    std::lock_guard Guard(FStateLock);
    std::vector<TCustomPortItem*> Snapshot;
    Snapshot.reserve(FPorts.size());
    for (const auto& Port : FPorts)
        Snapshot.push_back(Port.get());
    return Snapshot;
}

void TCustomPortMonitor::StopPorts() {
    std::lock_guard Switch(FSwitchLock);
    for (TCustomPortItem* Port : PortSnapshot())
        Port->Stopped();
}

void TCustomPortMonitor::StartPorts() {
    std::lock_guard Switch(FSwitchLock);
    for (TCustomPortItem* Port : PortSnapshot())
        Port->Started();
}

void TCustomPortMonitor::GenerateEvent() {
    try {
        if (!WaitForEvent(10) || !TakeBatch())
            return;
        struct TBatchEnd {
            TCustomPortMonitor& Monitor;
            ~TBatchEnd() { Monitor.EndBatch(); }
        } End{*this};
        ParseBatch();
        switch (GetDelivery()) {
        case pedThread:
            DeliverBatch(pedThread);
            break;
        case pedSynchronized:
            if (FDispatcher)
                FDispatcher->Synchronize(FSyncGate, [this] { DeliverBatch(pedSynchronized); });
            break;
        case pedNone:
            // Delivery was switched off after the batch was taken: it goes
            // back in front, to be handed out first once delivery resumes.
            break;
        }
    } catch (const Exception&) {
        // a listener's failure ends this step only; the event counts as delivered
    }
}

void TCustomPortMonitor::DispatchCurrentEvent() {
    DispatchEvent(FCurrentEvent);
}

bool TCustomPortMonitor::TakeBatch() {
    std::lock_guard Guard(FQueueLock);
    // Delivery is switched under this lock: once it is off, no batch leaves
    // the queue, so a held-back queue stays at its limit and drops what is
    // beyond it instead of taking more for a while.
    if (FEventQueue.empty() || GetDelivery() == pedNone)
        return false;
    if (FEventQueue.size() <= BatchLimit) {
        // The whole queue, the usual case: no event is moved under the lock.
        FBatch.clear();
        FBatch.swap(FEventQueue);
        FQueuedBytes = 0;
    } else {
        const auto End = FEventQueue.begin() + static_cast<std::ptrdiff_t>(BatchLimit);
        for (auto It = FEventQueue.begin(); It != End; ++It)
            FQueuedBytes -= PortMonitorEventBytes(*It);
        FBatch.assign(std::make_move_iterator(FEventQueue.begin()), std::make_move_iterator(End));
        FEventQueue.erase(FEventQueue.begin(), End);
    }
    FBatchNext = 0;
    FBatchOut = true;
    FGatherNext = true;
    return true;
}

void TCustomPortMonitor::ReadBatch(const std::function<void()>& Read) {
    {
        std::lock_guard Guard(FQueueLock);
        if (!FBatchOut)
            return;
        FBatchReader = std::this_thread::get_id();
    }
    struct TReadingEnd {
        TCustomPortMonitor& Monitor;
        ~TReadingEnd() { Monitor.EndBatchReading(); }
    } ReadingEnd{*this};
    Read();
}

void TCustomPortMonitor::DeliverBatch(TPortEventDelivery Mode) {
    ReadBatch([this, Mode] { HandOutBatch(Mode); });
}

void TCustomPortMonitor::HandOutBatch(TPortEventDelivery Mode) {
    const auto Deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(BatchTimeLimitMs);
    // Only this thread touches the batch now; a removal by another thread waits.
    while (FBatchNext < FBatch.size() && GetDelivery() == Mode) {
        TPortMonitorEvent& Event = FBatch[FBatchNext++];
        if (RemovedDuringBatch(Event.Port))
            continue;
        FCurrentPort = Event.Port;
        FCurrentAbandoned.store(false, std::memory_order_relaxed);
        try {
            if (Mode == pedSynchronized) {
                FCurrentEvent = std::move(Event);
                DispatchCurrentEvent();
            } else {
                DispatchEvent(Event);
            }
        } catch (const Exception&) {
            // a listener's failure: the event counts as delivered, the rest follow
        }
        FCurrentPort = nullptr;
        // The main thread is not held longer than this at a time.
        if (Mode == pedSynchronized && std::chrono::steady_clock::now() > Deadline)
            break;
    }
}

void TCustomPortMonitor::ParseBatch() {
    ReadBatch([this] {
        std::optional<std::string> StreamFolder; // asked once per batch, if at all
        for (size_t I = FBatchNext; I < FBatch.size(); ++I) {
            TPortMonitorEvent& Event = FBatch[I];
            if (Event.Texts.Parsed)
                continue;
            ParseEventTexts(*Event.Port, Event);
            if (!Event.Texts.StreamName.empty()) {
                if (!StreamFolder)
                    StreamFolder = StreamFilesFolder();
                Event.Texts.StreamPath = *StreamFolder + Event.Texts.StreamName;
            }
        }
    });
}

bool TCustomPortMonitor::RemovedDuringBatch(const TCustomPortItem* Port) const {
    return !FRemovedDuringBatch.empty() &&
           std::find(FRemovedDuringBatch.begin(), FRemovedDuringBatch.end(), Port) !=
               FRemovedDuringBatch.end();
}

void TCustomPortMonitor::EndBatchReading() {
    std::lock_guard Guard(FQueueLock);
    FBatchReader = std::thread::id();
    FBatchEnded.notify_all();
}

void TCustomPortMonitor::EndBatch() {
    // The handed-out events are freed after the lock is let go.
    std::deque<TPortMonitorEvent> Done;
    std::lock_guard Guard(FQueueLock);
    // What was not handed out goes back in front, in order, but for the
    // events of ports removed meanwhile.
    const auto First = FBatch.begin() + static_cast<std::ptrdiff_t>(FBatchNext);
    const auto Last = std::remove_if(
        First, FBatch.end(), [this](const auto& Event) { return RemovedDuringBatch(Event.Port); });
    for (auto It = First; It != Last; ++It)
        FQueuedBytes += PortMonitorEventBytes(*It);
    FEventQueue.insert(FEventQueue.begin(), std::make_move_iterator(First),
                       std::make_move_iterator(Last));
    Done.swap(FBatch);
    FBatchNext = 0;
    FBatchOut = false;
    FBatchReader = std::thread::id();
    FRemovedDuringBatch.clear();
    FBatchEnded.notify_all();
}

bool TCustomPortMonitor::GetEnabled() {
    std::lock_guard Guard(FStateLock);
    return FEnabled;
}

int32_t TCustomPortMonitor::GetIdleCount() {
    std::lock_guard Guard(FStateLock);
    return FIdleCount;
}

TCustomPortItem* TCustomPortMonitor::GetPort(int Index) {
    std::lock_guard Guard(FStateLock);
    if (Index < 0 || static_cast<size_t>(Index) >= FPorts.size())
        throw EListError(Format("List index out of bounds (%d)", Index));
    return FPorts[static_cast<size_t>(Index)].get();
}

int TCustomPortMonitor::GetPortCount() {
    std::lock_guard Guard(FStateLock);
    return static_cast<int>(FPorts.size());
}

void TCustomPortMonitor::SetEnabled(bool Value) {
    // The hooks run without StateLock: a port's Stopped may take its own lock,
    // which a delivery holds while it takes StateLock; and a slow start (a
    // connection, a socket) must not hold up the source threads.
    std::lock_guard Switch(FSwitchLock);
    const bool WasEnabled = GetEnabled();
    const auto Store = [this](bool V) {
        std::lock_guard Guard(FStateLock);
        FEnabled = V;
    };
    if (Value && !WasEnabled) {
        StartPorts();
    } else if (!Value && WasEnabled) {
        try {
            StopPorts();
        } catch (...) {
            Store(false);
            throw;
        }
    }
    Store(Value);
}

void TCustomPortMonitor::SetDelivery(TPortEventDelivery Mode) {
    std::lock_guard Guard(FQueueLock);
    if (Mode == pedSynchronized && !FDispatcher) {
        FDispatcher = MainThreadDispatcher();
        if (!FDispatcher)
            throw EPortMonitor("No main-thread dispatcher for synchronised delivery");
    }
    FDelivery.store(Mode, std::memory_order_release);
    if (Mode != pedNone) {
        FGeneratorThread->Start();
        FGeneratorThread->Resume();
    }
}

void TCustomPortMonitor::SetServer(TTolva* AServer) {
    FServer = AServer;
}

void TCustomPortMonitor::SetAllMessageKinds(TPortMessageKinds Kinds) {
    std::lock_guard Switch(FSwitchLock);
    for (TCustomPortItem* Port : PortSnapshot())
        Port->SetMessageKinds(Kinds);
}

std::string TCustomPortMonitor::StreamFilesFolder() {
    return {};
}

void TCustomPortMonitor::DisableTraces() {}
void TCustomPortMonitor::EnableTraces() {}

bool TCustomPortMonitor::PortNamed(TCustomPortItem& Port, const std::string& Name) {
    // The name's own lock is a leaf, taken last; compared in place, not copied.
    std::lock_guard NameGuard(Port.FNameLock);
    return Port.FPortName == Name;
}

TCustomPortItem* TCustomPortMonitor::FindPort(const std::string& Name) {
    // The trace feed looks a port up for every datagram: a name found once is
    // remembered, and the hit is checked against the port's name now, so a
    // renamed port is looked for again. Under StateLock, like the ports.
    std::lock_guard Guard(FStateLock);
    if (const auto Known = FPortByName.find(Name); Known != FPortByName.end()) {
        if (PortNamed(*Known->second, Name))
            return Known->second;
        FPortByName.erase(Known);
    }
    for (const auto& Port : FPorts)
        if (PortNamed(*Port, Name)) {
            // Names of renamed ports linger until asked for; start over
            // rather than let them pile up.
            if (FPortByName.size() > 2 * FPorts.size() + 16)
                FPortByName.clear();
            FPortByName.emplace(Name, Port.get());
            return Port.get();
        }
    return nullptr;
}

void TCustomPortMonitor::DispatchEvent(TPortMonitorEvent& Event) {
    TCustomPortItem* Port = Event.Port;
    // Read on the generator thread already, unless posted by hand.
    if (!Event.Texts.Parsed)
        ParseEventTexts(*Port, Event);
    const TPortEventTexts& Texts = Event.Texts;
    const bool NewIdle = Texts.Idle;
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
    // A listener may remove (and free) the port: from then on it is not touched.
    if (DeliveryAbandoned())
        return;
    if (OnEvent)
        OnEvent(this, Event);
    if (DeliveryAbandoned())
        return;
    if (Event.Kind == pmkCall) {
        if (!Event.CallEnded && OnNewCall)
            OnNewCall(this, Event);
        else if (Event.CallEnded && OnCallEnded)
            OnCallEnded(this, Event);
        return;
    }
    if (OnPortState && Texts.HasState) {
        OnPortState(Port, Texts.StateName, Texts.StateDetail);
        return;
    }
    if (OnStream && Texts.HasStream)
        OnStream(Port, Texts.StreamName);
    else if (OnPrompt && Texts.HasPrompt)
        OnPrompt(Port, Texts.PromptName);
}

void TCustomPortMonitor::Lock() {
    FStateLock.lock();
}
void TCustomPortMonitor::Unlock() {
    FStateLock.unlock();
}

void TCustomPortMonitor::ChangeIdleCount(int Delta) {
    std::lock_guard Guard(FStateLock);
    FIdleCount += Delta;
}

bool TCustomPortMonitor::PopEvent(TPortMonitorEvent& Event) {
    std::lock_guard Guard(FQueueLock);
    if (FEventQueue.empty())
        return false;
    FQueuedBytes -= PortMonitorEventBytes(FEventQueue.front());
    Event = std::move(FEventQueue.front());
    FEventQueue.pop_front();
    return true;
}

void TCustomPortMonitor::Post(TPortMonitorEvent&& Event) {
    if (Event.Arrived == 0)
        Event.Arrived = PortEventClockNs();
    // Cut before it is queued, so the queue's bytes count what is delivered.
    CutEventTexts(Event);
    const size_t Bytes = PortMonitorEventBytes(Event);
    std::string FullLine;
    {
        std::lock_guard Guard(FQueueLock);
        const bool FullInEvents = FEventQueue.size() >= FQueueLimit;
        if (FullInEvents || (!FEventQueue.empty() && FQueuedBytes + Bytes > FQueueByteLimit)) {
            ++FDroppedEvents;
            if (FDropping)
                return;
            FDropping = true;
            FullLine = FullInEvents ? Format("%zu events", FQueueLimit)
                                    : Format("%zu bytes", FQueuedBytes);
        } else {
            FDropping = false;
            FQueuedBytes += Bytes;
            FEventQueue.push_back(std::move(Event));
            // Only the event that ends the generator's wait wakes it: the
            // first one for an idle thread, the batch's last for a gathering
            // one. Under the lock, so no wake is lost between its look and its wait.
            if (FGeneratorWait == TGeneratorWait::First ||
                (FGeneratorWait == TGeneratorWait::Batch && FEventQueue.size() >= WakeBatchSize)) {
                FGeneratorWait = TGeneratorWait::None;
                FQueueChanged.notify_one();
            }
        }
    }
    if (!FullLine.empty()) {
        // One line per run of drops, written outside the lock.
        OutputDebugLine(Format("Port monitor queue full at %s: new events are dropped", FullLine));
    }
}

void TCustomPortMonitor::PostEvent(TPortMonitorEvent Event) {
    Post(std::move(Event));
}

void TCustomPortMonitor::PostCallEnded(TCustomPortItem* Port, TDateTime Time) {
    TPortMonitorEvent Event;
    Event.Kind = pmkCall;
    Event.CallEnded = true;
    Event.Port = Port;
    Event.Time = Time;
    Post(std::move(Event));
}

void TCustomPortMonitor::PostNewCall(TCustomPortItem* Port, int32_t Trunk,
                                     const std::string& DialedNumber,
                                     const std::string& CallingNumber,
                                     const std::string& ForwardedNumber, int32_t Reason,
                                     int32_t Origin, TDateTime Time) {
    TPortMonitorEvent Event;
    Event.Kind = pmkCall;
    Event.CallEnded = false;
    Event.Port = Port;
    Event.Time = Time;
    Event.Trunk = Trunk;
    Event.DialedNumber = DialedNumber;
    Event.CallingNumber = CallingNumber;
    Event.ForwardedNumber = ForwardedNumber;
    Event.Reason = Reason;
    Event.Origin = Origin;
    Post(std::move(Event));
}

void TCustomPortMonitor::PostPortMessage(TCustomPortItem* Port, TPortMessageKind Kind,
                                         const std::string& Text, TDateTime Time) {
    TPortMonitorEvent Event;
    Event.Kind = Kind;
    Event.Text = Text;
    Event.Port = Port;
    Event.Time = Time;
    Post(std::move(Event));
}

bool TCustomPortMonitor::WaitForEvent(int TimeoutMs) {
    using namespace std::chrono;
    std::unique_lock Guard(FQueueLock);
    const auto Until = [&](TGeneratorWait Kind, int Ms, auto Done) {
        if (FGeneratorStop || Done())
            return;
        FGeneratorWait = Kind;
        FQueueChanged.wait_for(Guard, milliseconds(Ms), [&] { return FGeneratorStop || Done(); });
        FGeneratorWait = TGeneratorWait::None;
    };
    if (FGatherNext && TimeoutMs > 0) {
        // The source was busy a moment ago: a batch gathers instead of one
        // wake per event. Once it stays quiet, the next event wakes at once.
        Until(TGeneratorWait::Batch, std::min(TimeoutMs, GatherDelayMs),
              [this] { return FEventQueue.size() >= WakeBatchSize; });
        FGatherNext = !FEventQueue.empty();
        return FGatherNext;
    }
    Until(TGeneratorWait::First, TimeoutMs, [this] { return !FEventQueue.empty(); });
    return !FEventQueue.empty();
}

size_t TCustomPortMonitor::QueuedEventCount() {
    std::lock_guard Guard(FQueueLock);
    return FEventQueue.size();
}

void TCustomPortMonitor::SetQueueLimit(size_t Limit) {
    std::lock_guard Guard(FQueueLock);
    FQueueLimit = std::max<size_t>(Limit, 1);
}

size_t TCustomPortMonitor::GetQueueLimit() {
    std::lock_guard Guard(FQueueLock);
    return FQueueLimit;
}

uint64_t TCustomPortMonitor::DroppedEventCount() {
    std::lock_guard Guard(FQueueLock);
    return FDroppedEvents;
}

void TCustomPortMonitor::CountDroppedEvents(uint64_t Count) {
    std::lock_guard Guard(FQueueLock);
    FDroppedEvents += Count;
}

void TCustomPortMonitor::SetQueueByteLimit(size_t Limit) {
    std::lock_guard Guard(FQueueLock);
    FQueueByteLimit = Limit;
}

size_t TCustomPortMonitor::GetQueueByteLimit() {
    std::lock_guard Guard(FQueueLock);
    return FQueueByteLimit;
}

size_t TCustomPortMonitor::QueuedEventBytes() {
    std::lock_guard Guard(FQueueLock);
    return FQueuedBytes;
}

} // namespace tessaline
