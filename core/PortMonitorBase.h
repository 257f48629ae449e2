// TCustomPortMonitor: accepts the port events of one server from any thread,
// queues them, has every one recorded (OnRecord) and hands them one at a time,
// in posting order, to listeners on the thread the owner chose; keeps the
// server's ports and their idle count. Descendants supply how ports are found
// and how the source is switched.
//
// Two stages: the generator thread takes what was posted, reads the texts,
// records each event and moves it on to the ready queue; the events are then
// handed out from there (on the generator thread itself for pedThread, through
// the delivery thread's blocking call to the main thread for pedSynchronized).
// So a main thread that lags never holds up the record. Events that waited
// longer than the lag limit are not handed to OnEvent: per port they become
// one gap (OnGap) and the port's texts and idle flag still end as after them.
//
// Locks, in the only order they are ever nested: SwitchLock (re-entrant)
// serialises switching the monitor on and off, walks over the ports and the
// removal of a port, and is held while the port hooks run; a port's own lock;
// StateLock (re-entrant) guards Enabled, IdleCount and Ports and is never held
// while a port hook or a listener runs; QueueLock guards both queues, the
// delivery switch, the gaps and the record of the events being recorded and
// delivered, and is held for one queue operation at a time. No listener runs
// under any of them.
// A port hook must not wait for another thread that removes ports.
//
// Owner's order: create; SetServer (local kinds); bind OnRecord/OnEvent/
// OnIdleChanged/OnGap; SetDelivery(pedSynchronized); SetEnabled(true); per port
// SetMessageKinds, SetEnabled(true), Refresh; ...; SetEnabled(false); destroy.
#pragma once

#include "core/PortItemBase.h"
#include "core/PortMonitorEvent.h"
#include "core/PortSourceCommands.h"
#include "platform/Events.h"
#include "platform/MainThreadDispatcher.h"
#include "platform/Thread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tessaline {

class TTolva;
class TCustomPortMonitor;

using TPortStateHandler = std::function<void(TCustomPortItem* Port, const std::string& StateName,
                                             const std::string& StateDetail)>;
using TPortEventHandler =
    std::function<void(TCustomPortMonitor* Sender, const TPortMonitorEvent& Event)>;
using TPortIdleChangedHandler =
    std::function<void(TCustomPortMonitor* Sender, TCustomPortItem* Port, bool Idle)>;
using TPortGapHandler = std::function<void(TCustomPortMonitor* Sender, TCustomPortItem* Port,
                                           uint64_t Count, TDateTime First, TDateTime Last)>;
using TPortNameHandler = std::function<void(TCustomPortItem* Port, const std::string& Name)>;
// Source commands of Count ports failed; Reason is the first one's message.
using TSourceCommandsFailedHandler =
    std::function<void(TCustomPortMonitor* Sender, int Count, const std::string& Reason)>;

// Takes the posted events, reads and records them and moves them to the ready
// queue (handing them out itself for pedThread); created with the monitor,
// started by the first SetDelivery that is not pedNone, and "suspended" (idle
// between steps) while the delivery is pedNone.
class TPortEventGeneratorThread final : public TThread {
public:
    explicit TPortEventGeneratorThread(TCustomPortMonitor* AMonitor)
        : TThread("MonitorEventGenerator"), Monitor(AMonitor) {}
    ~TPortEventGeneratorThread() override { TerminateAndWait(); }

    TCustomPortMonitor* const Monitor; // not owned

    void Resume() { Wake(); }

protected:
    void Execute() override;
};

// Hands the ready events to the main thread for pedSynchronized, one blocking
// call per batch; started by the first SetDelivery(pedSynchronized).
class TPortEventDeliveryThread final : public TThread {
public:
    explicit TPortEventDeliveryThread(TCustomPortMonitor* AMonitor)
        : TThread("MonitorEventDelivery"), Monitor(AMonitor) {}
    ~TPortEventDeliveryThread() override { TerminateAndWait(); }

    TCustomPortMonitor* const Monitor; // not owned

protected:
    void Execute() override;
};

class TCustomPortMonitor {
public:
    // Dispatcher: where pedSynchronized delivery runs listeners; when empty,
    // the process-wide dispatcher at the time SetDelivery is called.
    explicit TCustomPortMonitor(TMainThreadDispatcher* Dispatcher = nullptr);
    // Stops the generator and delivery threads (a pending synchronised
    // delivery is abandoned), runs the AfterRecorded calls still waiting,
    // then frees queued events and the ports. Never destroy a
    // monitor from inside one of its own listeners: the generator thread it
    // waits for is waiting for that very listener.
    virtual ~TCustomPortMonitor();
    TCustomPortMonitor(const TCustomPortMonitor&) = delete;
    TCustomPortMonitor& operator=(const TCustomPortMonitor&) = delete;

    // Takes the item into Ports and makes this monitor its owner.
    virtual TCustomPortItem* AddPort(std::unique_ptr<TCustomPortItem> Item);
    virtual void StopPorts();
    // One step of the generator thread: wait (WaitForEvent(10)), take what is
    // posted, read and record it (OnRecord), and move it to the ready queue;
    // for pedThread it then hands the ready events out one at a time. For
    // pedSynchronized the delivery thread hands a batch (up to BatchLimit
    // events) to the main thread in one blocking call, which stops after
    // BatchTimeLimitMs and puts the rest back in front of the ready queue.
    virtual void GenerateEvent();
    virtual void DispatchCurrentEvent();
    virtual bool GetEnabled();
    virtual int32_t GetIdleCount();
    // Raises EListError for an index outside 0..count-1.
    virtual TCustomPortItem* GetPort(int Index);
    virtual int GetPortCount();
    virtual void StartPorts();
    // Takes the item out of Ports without freeing it and hands it back (empty
    // when the item is not one of this monitor's ports). Its queued events are
    // dropped, and the monitor never touches it again: an event of it that is
    // being delivered on another thread is waited for; one not yet begun, or
    // the one whose listener is removing it, is abandoned.
    virtual std::unique_ptr<TCustomPortItem> RemovePort(TCustomPortItem* Item);
    virtual void SetEnabled(bool Value);
    // Raises EPortMonitor when pedSynchronized is asked for without a dispatcher.
    virtual void SetDelivery(TPortEventDelivery Mode);
    virtual void SetServer(TTolva* AServer);
    virtual void SetAllMessageKinds(TPortMessageKinds Kinds);
    virtual void DisableTraces();
    virtual void EnableTraces();
    // The folder of the server's stream files, "/"-ended, or empty when the
    // source has none here; asked on the generator thread for the events
    // that name a stream.
    virtual std::string StreamFilesFolder();
    // Exact, case-sensitive name match; nullptr when absent. Safe from any
    // thread while ports are added and removed. A name once found is
    // remembered while its port keeps it, so a lookup does not walk the
    // ports (should two ports carry one name, the one found first stays
    // found until it is renamed or removed).
    virtual TCustomPortItem* FindPort(const std::string& Name);
    virtual void DispatchEvent(TPortMonitorEvent& Event);
    virtual void Lock();
    virtual bool PopEvent(TPortMonitorEvent& Event);
    // The posting operations may be called from any thread, never wait and
    // never call a listener; beyond the queue's limits the event is dropped
    // and counted (DroppedEventCount), and a text longer than
    // MaxEventTextSize is cut with a visible "… (N bytes cut)". Port must be
    // one of this monitor's ports (a caller error otherwise; it is not
    // checked) and must stay in the monitor until the event has been handed
    // out.
    // The one way a source posts: the event as the source made it (Kind,
    // Port and Time set; the fields of its kind filled in).
    void PostEvent(TPortMonitorEvent Event);
    virtual void PostCallEnded(TCustomPortItem* Port, TDateTime Time);
    virtual void PostNewCall(TCustomPortItem* Port, int32_t Trunk, const std::string& DialedNumber,
                             const std::string& CallingNumber, const std::string& ForwardedNumber,
                             int32_t Reason, int32_t Origin, TDateTime Time);
    virtual void PostPortMessage(TCustomPortItem* Port, TPortMessageKind Kind,
                                 const std::string& Text, TDateTime Time);
    virtual void Unlock();
    // The generator thread's wait for posted events to record, at most
    // TimeoutMs; true when some are queued. Right after a step that took events it
    // lets the next batch gather first: it waits until WakeBatchSize events
    // are queued or GatherDelayMs have passed, so a busy source wakes the
    // thread about once per batch instead of once per event. Otherwise the
    // first event posted wakes it at once. So an event waits at most
    // GatherDelayMs beyond the batch being handed out when it was posted.
    virtual bool WaitForEvent(int TimeoutMs);

    TPortEventDelivery GetDelivery() const { return FDelivery.load(std::memory_order_acquire); }
    TTolva* GetServer() const { return FServer; }
    // Events posted and not yet handed out, but for those being recorded or
    // handed out at the moment.
    size_t QueuedEventCount();
    // The queue holds at most this many events (DefaultQueueLimit unless the
    // owner sets it; at least 1); a posting thread never waits, so beyond it
    // new events are dropped and counted.
    void SetQueueLimit(size_t Limit);
    size_t GetQueueLimit();
    // The queue also holds at most this many bytes of events
    // (PortMonitorEventBytes; DefaultQueueByteLimit unless the owner sets it).
    // One event is always let into an empty queue.
    void SetQueueByteLimit(size_t Limit);
    size_t GetQueueByteLimit();
    // The bytes of the events queued now.
    size_t QueuedEventBytes();
    // The windows' lag limit: an event that waited longer than this (since
    // Arrived) when its turn comes is not handed to OnEvent but becomes part
    // of its port's gap (OnGap); 0 (the default): none. Any thread.
    void SetLagLimitMs(int64_t Limit);
    int64_t GetLagLimitMs() const { return FLagLimitMs.load(std::memory_order_relaxed); }
    // How long the oldest event not yet handed to the listeners has waited,
    // in milliseconds; 0 when none waits. Any thread.
    int64_t DeliveryLagMs();
    // Events not handed to the listeners because they waited too long (the
    // lag limit), since creation; the queue's drops are counted apart.
    uint64_t LagSkippedCount() const { return FLagSkipped.load(std::memory_order_relaxed); }
    // Runs Done once every event posted before this call has been recorded
    // (or forgotten with its port): on the generator thread, or at once on
    // the calling thread when nothing waits to be recorded, or on the
    // destroying thread when the monitor goes first. Done must not wait for
    // the main thread.
    void AfterRecorded(std::function<void()> Done);
    // Events dropped since creation: because the queue was full, and those a
    // descendant's source lost before they became events (CountDroppedEvents).
    uint64_t DroppedEventCount();
    // Adds events a source lost before it could post them (a full buffer, a
    // message too large to join) to DroppedEventCount, which the windows and
    // the status bar show. Any thread; holds the queue's lock for a moment.
    void CountDroppedEvents(uint64_t Count);

    // Commands to the source made for the main thread (a port's message kinds,
    // the trace switches). With pedSynchronized delivery they run one at a
    // time on the monitor's command thread and Done comes later on the main
    // thread (PortSourceCommands.h; one waiting command per Key, "port:" and
    // the port's name for a port), also after the delivery changed again;
    // the failures of keyed ones are collected
    // and, once none waits any more, reported by one OnSourceCommandsFailed.
    // Otherwise Work and Done run at once on the calling thread, and Work's
    // failure passes to the caller. Refused (nothing runs) once stopped.
    void RunSourceCommand(const std::string& Key, std::function<void()> Work,
                          TPortSourceCommands::TDone Done = {});
    // The waiting keyed commands fail with Reason without running.
    void FailWaitingSourceCommands(const std::string& Reason);
    // Refuses further commands for good and drops the waiting ones; when one
    // runs, InterruptRunning is called (to close what it waits on), and the
    // command is waited for. Its Done and every later one are abandoned. For
    // an owner whose source goes before the monitor; ShutdownGenerator does
    // it too.
    void EndSourceCommands(const std::function<void()>& InterruptRunning = {});
    // EndSourceCommands, then later commands are taken again: for an owner
    // that replaces what the commands use (a renewed link).
    void RestartSourceCommands();
    // A source command waits, runs, or its Done is still to come.
    bool SourceCommandsBusy();

    static constexpr size_t DefaultQueueLimit = 200000;
    static constexpr size_t DefaultQueueByteLimit = 64 * 1024 * 1024;
    // Large: the main thread's time per hand-over is bounded by
    // BatchTimeLimitMs anyway, while each hand-over costs two thread
    // wake-ups, which a busy or virtual machine may take a millisecond or
    // more to serve; a small batch let those set the delivery rate.
    static constexpr size_t BatchLimit = 4096;
    static constexpr int BatchTimeLimitMs = 5;
    // Each wake of the generator costs a thread switch, which on a busy or
    // virtual machine outweighs handling a few hundred events; the delay below
    // bounds the wait all the same.
    static constexpr size_t WakeBatchSize = 256;
    static constexpr int GatherDelayMs = 2;

    TPortStateHandler OnPortState;
    TPortEventHandler OnNewCall;
    TPortEventHandler OnCallEnded;
    TPortEventHandler OnEvent;
    TPortIdleChangedHandler OnIdleChanged;
    // Every event once, on the generator thread, its texts read, before any
    // listener of OnEvent gets it, and also one the windows will not get
    // because it came too late (the windows' lag limit). Never under a lock
    // of the monitor; bound before delivery starts. Not called while the
    // delivery is pedNone.
    TPortEventHandler OnRecord;
    // A lagging port's events that its listeners were not handed (they came
    // too late): how many, and the times of the first and the last of them.
    // On the delivering thread, before the port's next event.
    TPortGapHandler OnGap;
    TPortNameHandler OnPrompt;
    TPortNameHandler OnStream;
    // On the main thread; see RunSourceCommand.
    TSourceCommandsFailedHandler OnSourceCommandsFailed;

protected:
    // Every descendant calls this first in its destructor, so the thread has
    // ended before the descendant's part (and its table of virtual functions,
    // which the thread calls through) is gone. Ends the source commands too
    // (the running one is waited for). Idempotent.
    void ShutdownGenerator();

    TTolva* FServer = nullptr; // not owned

private:
    friend class TCustomPortItem;           // adjusts IdleCount through SetIdle
    friend class TPortEventGeneratorThread; // reads GeneratorSuspended
    friend class TPortEventDeliveryThread;  // runs DeliveryStep

    // A port's run of events not handed out for lag: how many, the times of
    // the first and the last, and the port's texts and idle flag as they
    // leave them.
    struct TLagGap {
        uint64_t Count = 0;
        TDateTime First = 0;
        TDateTime Last = 0;
        std::optional<std::string> Texts[3]; // by kind: application, display, conversation
        std::optional<bool> Idle;
        void Add(TPortMonitorEvent& Event);
        // Older happened before this gap: this one absorbs it in front.
        void Prepend(TLagGap&& Older);
    };
    using TLagGaps = std::unordered_map<TCustomPortItem*, TLagGap>;

    void ChangeIdleCount(int Delta);
    static bool PortNamed(TCustomPortItem& Port, const std::string& Name);
    void Post(TPortMonitorEvent&& Event);
    // The ports as they are now, taken under StateLock; walked under SwitchLock
    // so none of them leaves while its hook runs.
    std::vector<TCustomPortItem*> PortSnapshot();
    // The batch: the generator thread takes it under one QueueLock; the
    // delivering thread (the generator itself, or the main thread) marks
    // itself as its reader, hands the events out in order, and the generator
    // ends it, putting back in front what was not handed out. While a thread
    // reads the batch, only that thread touches it; otherwise only under
    // QueueLock.
    bool TakeBatch();
    // The generator's recording: takes what was posted (under QueueLock),
    // reads and records it as the recording's reader, then moves it on.
    bool TakePosted();
    void RecordPosted();
    void EndRecording();
    // Under QueueLock: the ready events that waited too long become gaps.
    void SkipLaggingReady(int64_t NowNs);
    bool TooLate(const TPortMonitorEvent& Event, int64_t NowNs) const;
    // On the delivering thread: a gap's state onto its port, then OnGap.
    void DeliverGap(TCustomPortItem* Port, TLagGap& Gap);
    // One step of the delivery thread (pedSynchronized).
    void DeliveryStep();
    bool WaitForReady(int TimeoutMs);
    // Done callbacks of AfterRecorded that are due, taken under QueueLock.
    std::vector<std::function<void()>> TakeDueRecordWaits(bool All);
    // Runs Read as the batch's reader: marked under QueueLock, unmarked
    // however Read ends; nothing runs when no batch is out. A port removed
    // meanwhile by another thread waits for the reading to end, so every
    // port the reader meets is alive.
    void ReadBatch(const std::function<void()>& Read);
    void DeliverBatch(TPortEventDelivery Mode);
    // DeliverBatch's work, as the batch's reader.
    void HandOutBatch(TPortEventDelivery Mode);
    void EndBatchReading();
    void EndBatch();
    bool RemovedDuringBatch(const TCustomPortItem* Port) const;
    // The event being handed out belongs to a port its own listener removed.
    bool DeliveryAbandoned() const { return FCurrentAbandoned.load(std::memory_order_relaxed); }
    void ForgetEventsOf(TCustomPortItem* Port);
    bool GeneratorSuspended() const { return FDelivery.load(std::memory_order_acquire) == pedNone; }

    bool FEnabled = false;
    std::atomic<TPortEventDelivery> FDelivery{pedNone};
    std::deque<TPortMonitorEvent> FEventQueue;
    std::mutex FQueueLock;
    size_t FQueueLimit = DefaultQueueLimit;
    size_t FQueueByteLimit = DefaultQueueByteLimit;
    size_t FQueuedBytes = 0; // of the events in FEventQueue
    uint64_t FDroppedEvents = 0;
    bool FDropping = false; // in a run of drops, which wrote its one debug line
    // How the generator thread waits on FQueueChanged, so that a post wakes
    // it only when it has to: waiting for any event, or for a batch to gather.
    enum class TGeneratorWait : uint8_t { None, First, Batch };
    TGeneratorWait FGeneratorWait = TGeneratorWait::None;
    bool FGatherNext = false;    // the last step took events: the next wait gathers
    bool FGeneratorStop = false; // the thread is ending: no wait begins or lasts
    std::condition_variable FQueueChanged;
    // The posted events being read and recorded by the generator, outside
    // the lock; a removal waits for it (as for the batch's reader).
    std::deque<TPortMonitorEvent> FRecording;
    bool FRecordingOut = false;
    std::thread::id FRecordingReader;
    std::vector<const TCustomPortItem*> FRemovedDuringRecording; // by its own listener
    uint64_t FRecordingThrough = 0; // FPostSequence once FRecording is recorded
    uint64_t FPostSequence = 0;     // events let into the queue so far
    uint64_t FRecordedSequence = 0; // of them, recorded (or forgotten) so far
    std::vector<std::pair<uint64_t, std::function<void()>>> FRecordWaits;
    // Recorded, waiting to be handed out; a batch cut short goes back here.
    std::deque<TPortMonitorEvent> FReady;
    size_t FReadyBytes = 0;
    bool FReadyWait = false; // the delivery thread waits on FReadyChanged
    std::condition_variable FReadyChanged;
    // Gaps of events skipped from the ready queue while a batch was out:
    // later than the batch's events, earlier than the ready ones. A batch
    // takes them along (FBatchGaps) and hands them out first.
    TLagGaps FGaps;
    TLagGaps FBatchGaps;
    std::atomic<int64_t> FLagLimitMs{0};
    std::atomic<uint64_t> FLagSkipped{0};
    // Arrived of the batch's next event to hand out; 0 when none (the reader
    // keeps it as it goes, so DeliveryLagMs need not touch the batch).
    std::atomic<int64_t> FBatchFrontArrived{0};
    // A deque like the queue, so a batch of the whole queue is taken by a
    // swap: the posting threads never wait on the lock while events are moved.
    std::deque<TPortMonitorEvent> FBatch;
    size_t FBatchNext = 0;        // the first event of FBatch not yet handed out
    bool FBatchOut = false;       // a batch is taken and not yet ended
    std::thread::id FBatchReader; // the thread handing the batch out, if any
    std::vector<const TCustomPortItem*> FRemovedDuringBatch; // by the reader's own listeners
    const TCustomPortItem* FCurrentPort = nullptr;
    std::atomic<bool> FCurrentAbandoned{false};
    std::condition_variable FBatchEnded;
    std::recursive_mutex FSwitchLock;
    int32_t FIdleCount = 0;
    std::recursive_mutex FStateLock;
    // Ports by the name they were found by (FindPort), under FStateLock; never
    // holds a port that left Ports.
    std::unordered_map<std::string, TCustomPortItem*> FPortByName;
    TMainThreadDispatcher* FDispatcher;
    TSyncGate FSyncGate;
    std::mutex FSourceLock; // guards the two below
    std::unique_ptr<TPortSourceCommands> FSourceCommands;
    bool FSourceStopped = false;
    // The keys (ports) of failed source commands not reported yet, and the
    // first failure's message; main thread only.
    std::set<std::string> FSourceFailedKeys;
    std::string FSourceFailure;
    TPortMonitorEvent FCurrentEvent;
    // Declared after the locks so the ports go first on destruction: a port
    // being freed may still reach its monitor's StateLock.
    std::vector<std::unique_ptr<TCustomPortItem>> FPorts;
    std::unique_ptr<TPortEventGeneratorThread> FGeneratorThread;
    std::unique_ptr<TPortEventDeliveryThread> FDeliveryThread;
};

} // namespace tessaline
