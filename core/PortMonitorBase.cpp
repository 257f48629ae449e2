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

void TPortEventDeliveryThread::Execute() {
    while (!Terminated()) {
        if (Monitor->GetDelivery() != pedSynchronized) {
            Pause(10);
            continue;
        }
        try {
            Monitor->DeliveryStep();
        } catch (const std::exception& E) {
            OutputDebugLine(std::string("MonitorEventDelivery: ") + E.what());
        } catch (...) {
            OutputDebugLine("MonitorEventDelivery: unknown exception");
        }
    }
}

void TCustomPortMonitor::TLagGap::Add(TPortMonitorEvent& Event) {
    if (Count++ == 0)
        First = Event.Time;
    Last = Event.Time;
    if (Event.Kind == pmkCall)
        return;
    Texts[Event.Kind] = std::move(Event.Text);
    if (Event.Texts.Parsed)
        Idle = Event.Texts.Idle;
}

void TCustomPortMonitor::TLagGap::Prepend(TLagGap&& Older) {
    if (Older.Count == 0)
        return;
    if (Count == 0) {
        *this = std::move(Older);
        return;
    }
    Count += Older.Count;
    First = Older.First;
    // What this gap says last stands; the older one fills in the rest.
    for (size_t Kind = 0; Kind < std::size(Texts); ++Kind)
        if (!Texts[Kind])
            Texts[Kind] = std::move(Older.Texts[Kind]);
    if (!Idle)
        Idle = Older.Idle;
}

TCustomPortMonitor::TCustomPortMonitor(TMainThreadDispatcher* ADispatcher)
    : FDispatcher(ADispatcher), FGeneratorThread(std::make_unique<TPortEventGeneratorThread>(this)),
      FDeliveryThread(std::make_unique<TPortEventDeliveryThread>(this)) {}

TCustomPortMonitor::~TCustomPortMonitor() {
    ShutdownGenerator();
}

void TCustomPortMonitor::ShutdownGenerator() {
    // The commands first: they call the descendant's part too.
    EndSourceCommands();
    FGeneratorThread->Terminate();
    FDeliveryThread->Terminate();
    {
        std::lock_guard Guard(FQueueLock);
        FGeneratorStop = true;
        FQueueChanged.notify_all();
        FReadyChanged.notify_all();
    }
    if (FDispatcher)
        FDispatcher->Close(FSyncGate);
    FGeneratorThread->WaitFor();
    FDeliveryThread->WaitFor();
    // Nothing is recorded any more: whoever waits for the record is told.
    std::vector<std::function<void()>> Waits;
    {
        std::lock_guard Guard(FQueueLock);
        Waits = TakeDueRecordWaits(true);
    }
    for (const auto& Done : Waits) {
        try {
            Done();
        } catch (const std::exception&) {
            // the monitor goes all the same
        }
    }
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
    const std::thread::id Self = std::this_thread::get_id();
    // Events being recorded or handed out by another thread are waited for:
    // a batch cut short comes back to the ready queue, so the port's events
    // are taken out everywhere only once nobody else holds any.
    FBatchEnded.wait(Guard, [&] {
        const bool RecordingElsewhere = FRecordingOut && FRecordingReader != Self;
        const bool ReadingElsewhere =
            FBatchOut && FBatchReader != std::thread::id() && FBatchReader != Self;
        return !RecordingElsewhere && !ReadingElsewhere;
    });
    const auto Forget = [this, Port](std::deque<TPortMonitorEvent>& Queue, size_t& Bytes) {
        std::erase_if(Queue, [Port, &Bytes](const auto& Event) {
            if (Event.Port != Port)
                return false;
            Bytes -= PortMonitorEventBytes(Event);
            return true;
        });
    };
    Forget(FEventQueue, FQueuedBytes);
    Forget(FReady, FReadyBytes);
    FGaps.erase(Port);
    if (FRecordingOut) // by this very thread: its own listener removes the port
        FRemovedDuringRecording.push_back(Port);
    if (!FBatchOut)
        return;
    if (FBatchReader == Self) {
        // A listener of the batch's reader removes the port: the reader
        // skips its events and stops touching the one being handed out.
        FRemovedDuringBatch.push_back(Port);
        if (FCurrentPort == Port)
            FCurrentAbandoned.store(true, std::memory_order_relaxed);
        return;
    }
    // Taken but not being read: nobody touches the batch but under this
    // lock, so the port's events simply leave it.
    const auto First = FBatch.begin() + static_cast<std::ptrdiff_t>(FBatchNext);
    FBatch.erase(std::remove_if(First, FBatch.end(),
                                [Port](const auto& Event) { return Event.Port == Port; }),
                 FBatch.end());
    FBatchGaps.erase(Port);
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
        if (WaitForEvent(10) && TakePosted()) {
            RecordPosted();
        } else {
            std::vector<std::function<void()>> Waits;
            {
                std::unique_lock Guard(FQueueLock);
                Waits = TakeDueRecordWaits(false);
                // A descendant's wait may not wait while events are ready to
                // hand out (it looks at QueuedEventCount): a short pause
                // instead of a busy loop while the main thread lags.
                if (Waits.empty() && !FReady.empty() && GetDelivery() == pedSynchronized)
                    FQueueChanged.wait_for(Guard, std::chrono::milliseconds(GatherDelayMs), [this] {
                        return FGeneratorStop || !FEventQueue.empty();
                    });
            }
            for (const auto& Done : Waits) {
                try {
                    Done();
                } catch (const std::exception&) {
                    // the others are still told
                }
            }
        }
        // On this thread, what is ready goes out at once.
        while (GetDelivery() == pedThread && TakeBatch()) {
            struct TBatchEnd {
                TCustomPortMonitor& Monitor;
                ~TBatchEnd() { Monitor.EndBatch(); }
            } End{*this};
            DeliverBatch(pedThread);
        }
    } catch (const Exception&) {
        // a listener's failure ends this step only; the event counts as delivered
    }
}

void TCustomPortMonitor::DeliveryStep() {
    try {
        if (!WaitForReady(10) || !TakeBatch())
            return;
        struct TBatchEnd {
            TCustomPortMonitor& Monitor;
            ~TBatchEnd() { Monitor.EndBatch(); }
        } End{*this};
        // Delivery switched again after the batch was taken: it goes back in
        // front, to be handed out first once delivery resumes.
        if (GetDelivery() == pedSynchronized && FDispatcher)
            FDispatcher->Synchronize(FSyncGate, [this] { DeliverBatch(pedSynchronized); });
    } catch (const Exception&) {
        // a listener's failure ends this step only; the event counts as delivered
    }
}

bool TCustomPortMonitor::WaitForReady(int TimeoutMs) {
    std::unique_lock Guard(FQueueLock);
    const auto Ready = [this] { return !FReady.empty() || !FGaps.empty(); };
    if (!FGeneratorStop && !Ready()) {
        FReadyWait = true;
        FReadyChanged.wait_for(Guard, std::chrono::milliseconds(TimeoutMs),
                               [&] { return FGeneratorStop || Ready(); });
        FReadyWait = false;
    }
    return !FGeneratorStop && Ready();
}

void TCustomPortMonitor::DispatchCurrentEvent() {
    DispatchEvent(FCurrentEvent);
}

bool TCustomPortMonitor::TakePosted() {
    std::lock_guard Guard(FQueueLock);
    if (FEventQueue.empty() || GetDelivery() == pedNone || FRecordingOut)
        return false;
    FRecording.clear();
    if (FEventQueue.size() <= BatchLimit) {
        // The whole queue, the usual case: no event is moved under the lock.
        FRecording.swap(FEventQueue);
        FQueuedBytes = 0;
    } else {
        const auto End = FEventQueue.begin() + static_cast<std::ptrdiff_t>(BatchLimit);
        for (auto It = FEventQueue.begin(); It != End; ++It)
            FQueuedBytes -= PortMonitorEventBytes(*It);
        FRecording.assign(std::make_move_iterator(FEventQueue.begin()),
                          std::make_move_iterator(End));
        FEventQueue.erase(FEventQueue.begin(), End);
    }
    FRecordingOut = true;
    FRecordingReader = std::this_thread::get_id();
    FRecordingThrough = FPostSequence - FEventQueue.size();
    FGatherNext = true;
    return true;
}

void TCustomPortMonitor::RecordPosted() {
    struct TRecordingEnd {
        TCustomPortMonitor& Monitor;
        ~TRecordingEnd() { Monitor.EndRecording(); }
    } RecordingEnd{*this};
    // Only this thread touches the events now; a removal by another thread waits.
    std::optional<std::string> StreamFolder; // asked once per batch, if at all
    for (TPortMonitorEvent& Event : FRecording) {
        if (!FRemovedDuringRecording.empty() &&
            std::find(FRemovedDuringRecording.begin(), FRemovedDuringRecording.end(), Event.Port) !=
                FRemovedDuringRecording.end())
            continue;
        try {
            ParseEventTexts(*Event.Port, Event);
            if (!Event.Texts.StreamName.empty()) {
                if (!StreamFolder)
                    StreamFolder = StreamFilesFolder();
                Event.Texts.StreamPath = *StreamFolder + Event.Texts.StreamName;
            }
        } catch (const std::exception&) {
            // A text that cannot be read is still recorded and shown, as read so far.
            Event.Texts.Parsed = true;
        }
        if (!OnRecord)
            continue;
        try {
            OnRecord(this, Event);
        } catch (const std::exception&) {
            // one record that fails costs neither the others nor the windows
        }
    }
}

void TCustomPortMonitor::EndRecording() {
    std::vector<std::function<void()>> Waits;
    {
        std::lock_guard Guard(FQueueLock);
        for (TPortMonitorEvent& Event : FRecording) {
            if (std::find(FRemovedDuringRecording.begin(), FRemovedDuringRecording.end(),
                          Event.Port) != FRemovedDuringRecording.end())
                continue;
            FReadyBytes += PortMonitorEventBytes(Event);
            FReady.push_back(std::move(Event));
        }
        FRecording.clear();
        FRecordingOut = false;
        FRecordingReader = std::thread::id();
        FRemovedDuringRecording.clear();
        FRecordedSequence = FRecordingThrough;
        SkipLaggingReady(PortEventClockNs());
        Waits = TakeDueRecordWaits(false);
        FBatchEnded.notify_all();
        if (FReadyWait)
            FReadyChanged.notify_one();
    }
    for (const auto& Done : Waits) {
        try {
            Done();
        } catch (const std::exception&) {
            // the others are still told
        }
    }
}

std::vector<std::function<void()>> TCustomPortMonitor::TakeDueRecordWaits(bool All) {
    std::vector<std::function<void()>> Due;
    if (FRecordWaits.empty())
        return Due;
    const bool NothingWaits = FEventQueue.empty() && !FRecordingOut;
    std::erase_if(FRecordWaits, [&](auto& Wait) {
        if (!All && !NothingWaits && Wait.first > FRecordedSequence)
            return false;
        Due.push_back(std::move(Wait.second));
        return true;
    });
    return Due;
}

void TCustomPortMonitor::AfterRecorded(std::function<void()> Done) {
    {
        std::lock_guard Guard(FQueueLock);
        if (!FEventQueue.empty() || FRecordingOut) {
            FRecordWaits.emplace_back(FPostSequence, std::move(Done));
            return;
        }
    }
    Done();
}

bool TCustomPortMonitor::TooLate(const TPortMonitorEvent& Event, int64_t NowNs) const {
    const int64_t Limit = GetLagLimitMs();
    return Limit > 0 && NowNs - Event.Arrived > Limit * 1000000;
}

void TCustomPortMonitor::SkipLaggingReady(int64_t NowNs) {
    if (GetLagLimitMs() <= 0)
        return;
    // Half the queue's bounds at most wait for the windows, so the posted
    // events always find room and the record stays whole; the events that
    // waited too long go anyway.
    const size_t EventRoom = std::max<size_t>(FQueueLimit / 2, 1);
    const size_t ByteRoom = FQueueByteLimit / 2;
    while (!FReady.empty()) {
        TPortMonitorEvent& Front = FReady.front();
        const bool Crowded = FReady.size() > EventRoom || FReadyBytes > ByteRoom;
        if (!Crowded && !TooLate(Front, NowNs))
            break;
        FReadyBytes -= PortMonitorEventBytes(Front);
        FGaps[Front.Port].Add(Front);
        FReady.pop_front();
        FLagSkipped.fetch_add(1, std::memory_order_relaxed);
    }
}

bool TCustomPortMonitor::TakeBatch() {
    std::lock_guard Guard(FQueueLock);
    // Delivery is switched under this lock: once it is off, no batch leaves
    // the queue, so a held-back queue stays at its limit and drops what is
    // beyond it instead of taking more for a while.
    if (FBatchOut || (FReady.empty() && FGaps.empty()) || GetDelivery() == pedNone)
        return false;
    // The gaps so far came before every ready event: they go out first.
    FBatchGaps.clear();
    FBatchGaps.swap(FGaps);
    if (FReady.size() <= BatchLimit) {
        FBatch.clear();
        FBatch.swap(FReady);
        FReadyBytes = 0;
    } else {
        const auto End = FReady.begin() + static_cast<std::ptrdiff_t>(BatchLimit);
        for (auto It = FReady.begin(); It != End; ++It)
            FReadyBytes -= PortMonitorEventBytes(*It);
        FBatch.assign(std::make_move_iterator(FReady.begin()), std::make_move_iterator(End));
        FReady.erase(FReady.begin(), End);
    }
    FBatchNext = 0;
    FBatchOut = true;
    FBatchFrontArrived.store(FBatch.empty() ? 0 : FBatch.front().Arrived,
                             std::memory_order_relaxed);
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

void TCustomPortMonitor::DeliverGap(TCustomPortItem* Port, TLagGap& Gap) {
    FCurrentPort = Port;
    FCurrentAbandoned.store(false, std::memory_order_relaxed);
    try {
        // The port ends as the skipped events left it.
        if (Gap.Texts[pmkApplication])
            Port->LastApplicationText = *Gap.Texts[pmkApplication];
        if (Gap.Texts[pmkDisplay])
            Port->LastDisplayText = *Gap.Texts[pmkDisplay];
        if (Gap.Texts[pmkConversation])
            Port->LastConversationText = *Gap.Texts[pmkConversation];
        if (Gap.Idle && *Gap.Idle != Port->GetIdle()) {
            Port->SetIdle(*Gap.Idle);
            if (OnIdleChanged)
                OnIdleChanged(this, Port, *Gap.Idle);
        }
        if (!DeliveryAbandoned() && OnGap)
            OnGap(this, Port, Gap.Count, Gap.First, Gap.Last);
    } catch (const Exception&) {
        // a listener's failure: the gap counts as told, the rest follow
    }
    FCurrentPort = nullptr;
}

void TCustomPortMonitor::HandOutBatch(TPortEventDelivery Mode) {
    const auto Deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(BatchTimeLimitMs);
    const int64_t Now = PortEventClockNs();
    // Only this thread touches the batch now; a removal by another thread waits.
    // The skipped events by port, the gaps that came before the batch first:
    // each gap goes out before its port's next event, the rest when the step
    // ends, so a run of skipped events makes one gap.
    TLagGaps Skipped;
    if (GetDelivery() == Mode)
        Skipped.swap(FBatchGaps);
    while (FBatchNext < FBatch.size() && GetDelivery() == Mode) {
        TPortMonitorEvent& Event = FBatch[FBatchNext++];
        FBatchFrontArrived.store(FBatchNext < FBatch.size() ? FBatch[FBatchNext].Arrived : 0,
                                 std::memory_order_relaxed);
        if (RemovedDuringBatch(Event.Port))
            continue;
        if (TooLate(Event, Now)) {
            Skipped[Event.Port].Add(Event);
            FLagSkipped.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        if (const auto Gap = Skipped.find(Event.Port); Gap != Skipped.end()) {
            TLagGap Earlier = std::move(Gap->second);
            Skipped.erase(Gap);
            DeliverGap(Event.Port, Earlier);
            if (RemovedDuringBatch(Event.Port))
                continue;
        }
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
    if (FBatchNext == FBatch.size() && GetDelivery() == Mode) {
        // The whole batch is out: the gaps made meanwhile come next, and
        // join those of this step.
        TLagGaps Later;
        {
            std::lock_guard Guard(FQueueLock);
            Later.swap(FGaps);
        }
        for (auto& [Port, Gap] : Later) {
            TLagGap& Joined = Skipped[Port];
            Gap.Prepend(std::move(Joined));
            Joined = std::move(Gap);
        }
    }
    for (auto& [Port, Gap] : Skipped)
        if (!RemovedDuringBatch(Port))
            DeliverGap(Port, Gap);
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
    // events of ports removed meanwhile. A port whose later events became a
    // gap meanwhile gets these in front of that gap: they are older still.
    std::deque<TPortMonitorEvent> Back;
    TLagGaps Older;
    for (size_t I = FBatchNext; I < FBatch.size(); ++I) {
        TPortMonitorEvent& Event = FBatch[I];
        if (RemovedDuringBatch(Event.Port))
            continue;
        if (FGaps.count(Event.Port)) {
            Older[Event.Port].Add(Event);
            FLagSkipped.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        FReadyBytes += PortMonitorEventBytes(Event);
        Back.push_back(std::move(Event));
    }
    for (auto& [Port, Gap] : Older)
        FGaps[Port].Prepend(std::move(Gap));
    // Gaps the batch did not get to hand out came before all of it.
    for (auto& [Port, Gap] : FBatchGaps)
        if (!RemovedDuringBatch(Port))
            FGaps[Port].Prepend(std::move(Gap));
    FBatchGaps.clear();
    FReady.insert(FReady.begin(), std::make_move_iterator(Back.begin()),
                  std::make_move_iterator(Back.end()));
    Done.swap(FBatch);
    FBatchNext = 0;
    FBatchOut = false;
    FBatchReader = std::thread::id();
    FBatchFrontArrived.store(0, std::memory_order_relaxed);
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
    if (Mode == pedSynchronized)
        FDeliveryThread->Start();
    FReadyChanged.notify_all();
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
    // The ready events are the older ones.
    auto& Queue = FReady.empty() ? FEventQueue : FReady;
    auto& Bytes = FReady.empty() ? FQueuedBytes : FReadyBytes;
    if (Queue.empty())
        return false;
    Bytes -= PortMonitorEventBytes(Queue.front());
    Event = std::move(Queue.front());
    Queue.pop_front();
    return true;
}

void TCustomPortMonitor::Post(TPortMonitorEvent&& Event) {
    if (Event.Arrived == 0)
        Event.Arrived = PortEventClockNs();
    // Read (and recorded) on the generator thread, whatever the source put there.
    Event.Texts = TPortEventTexts();
    // Cut before it is queued, so the queue's bytes count what is delivered.
    CutEventTexts(Event);
    const size_t Bytes = PortMonitorEventBytes(Event);
    std::string FullLine;
    {
        std::lock_guard Guard(FQueueLock);
        // What waits for the windows counts too: a main thread that lags
        // holds it (for as long as the lag limit lets it).
        const size_t Held = FEventQueue.size() + FReady.size();
        const size_t HeldBytes = FQueuedBytes + FReadyBytes;
        const bool FullInEvents = Held >= FQueueLimit;
        if (FullInEvents || (Held != 0 && HeldBytes + Bytes > FQueueByteLimit)) {
            ++FDroppedEvents;
            if (FDropping)
                return;
            FDropping = true;
            FullLine =
                FullInEvents ? Format("%zu events", FQueueLimit) : Format("%zu bytes", HeldBytes);
        } else {
            FDropping = false;
            FQueuedBytes += Bytes;
            FEventQueue.push_back(std::move(Event));
            ++FPostSequence;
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
    return FEventQueue.size() + FReady.size();
}

void TCustomPortMonitor::SetLagLimitMs(int64_t Limit) {
    FLagLimitMs.store(std::max<int64_t>(Limit, 0), std::memory_order_relaxed);
}

int64_t TCustomPortMonitor::DeliveryLagMs() {
    int64_t Oldest = 0;
    {
        std::lock_guard Guard(FQueueLock);
        // In posting order: the batch, the ready events, those being recorded,
        // those posted. Only the Arrived of an event being recorded is read,
        // which its reader never writes.
        if (FBatchOut)
            Oldest = FBatchFrontArrived.load(std::memory_order_relaxed);
        if (Oldest == 0 && !FReady.empty())
            Oldest = FReady.front().Arrived;
        if (Oldest == 0 && !FRecording.empty())
            Oldest = FRecording.front().Arrived;
        if (Oldest == 0 && !FEventQueue.empty())
            Oldest = FEventQueue.front().Arrived;
    }
    if (Oldest == 0)
        return 0;
    return std::max<int64_t>(PortEventClockNs() - Oldest, 0) / 1000000;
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
    return FQueuedBytes + FReadyBytes;
}

} // namespace tessaline
