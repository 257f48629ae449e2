/*
 * Runs a thread that drains a queue of history events into a store made by FOpener. Record queues
 * under FLock within a byte limit and wakes the thread; Run gathers batches, sets each event's
 * call id through FCalls and has WriteBatch write the events with the changed call summaries,
 * pausing and reconnecting on causes that may pass. FAccepted counts queued events and FDone those
 * written or dropped, which Flush compares. Stop sets a deadline, waits for Run to reach Stopped,
 * interrupts the store and joins the thread.
 */
#include "history/HistoryRecorder.h"

#include "platform/ThreadName.h"

#include <algorithm>

namespace tessaline {

namespace {

int64_t NowUtcMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

THistoryRecorder::THistoryRecorder(const std::string& Location, THistoryRecorderOptions Options)
    : THistoryRecorder([Location] { return OpenHistoryStore(Location); },
                       Location.starts_with("postgresql://") || Location.starts_with("postgres://"),
                       std::move(Options)) {}

THistoryRecorder::THistoryRecorder(TOpener Opener, bool RetryOpen, THistoryRecorderOptions Options)
    : FOpener(std::move(Opener)), FRetryOpen(RetryOpen), FOptions(std::move(Options)) {
    // Clamped so a batch holds at least one event, the first retry waits at least 1 ms and the
    // backoff cap is never below its start.
    FOptions.MaxBatchEvents = std::max<size_t>(1, FOptions.MaxBatchEvents);
    FOptions.FirstRetry = std::max(FOptions.FirstRetry, std::chrono::milliseconds(1));
    FOptions.MaxRetry = std::max(FOptions.MaxRetry, FOptions.FirstRetry);
    // Started last, once FOptions is clamped, since Run reads it.
    FThread = std::thread([this] { Run(); });
}

THistoryRecorder::~THistoryRecorder() {
    Stop();
}

bool THistoryRecorder::Record(THistoryEvent Event) {
    const size_t Bytes = HistoryEventBytes(Event);
    bool Wake;
    {
        std::lock_guard Guard(FLock);
        // Refused events count as dropped: once a stop has begun, while off or stopped, or when
        // the queue's bytes would pass MaxQueueBytes.
        if (FStopping || FState == THistoryRecorderState::Off ||
            FState == THistoryRecorderState::Stopped ||
            FQueueBytes + Bytes > FOptions.MaxQueueBytes) {
            ++FDropped;
            return false;
        }
        Wake = FQueue.empty();
        FQueue.push_back(std::move(Event));
        FQueueBytes += Bytes;
        ++FAccepted;
        // The thread is woken only when the queue leaves empty or reaches a full batch; in between
        // it is already gathering and returns at its batch deadline.
        Wake = Wake || FQueue.size() == FOptions.MaxBatchEvents;
    }
    if (Wake)
        FWake.notify_one();
    return true;
}

bool THistoryRecorder::Record(const std::string& System, const TPortMonitorEvent& Event,
                              const std::string& PromptText) {
    return Record(HistoryEventFromPortEvent(System, Event, PromptText));
}

THistoryRecorderStatus THistoryRecorder::Status() const {
    std::lock_guard Guard(FLock);
    THistoryRecorderStatus Status;
    Status.State = FState;
    Status.Written = FWritten;
    Status.Dropped = FDropped;
    // The batch being written has left FQueue, so it is added back through FInBatch.
    Status.Queued = FQueue.size() + FInBatch;
    Status.LastError = FLastError;
    if (FState == THistoryRecorderState::Retrying) {
        // Filled only while retrying; RetryIn is rounded up and never below zero.
        Status.Pause = FPause;
        Status.RetryIn =
            std::max(std::chrono::milliseconds(0),
                     std::chrono::ceil<std::chrono::milliseconds>(FNextTry - TClock::now()));
    }
    return Status;
}

bool THistoryRecorder::Flush(std::chrono::milliseconds Timeout) {
    std::unique_lock Guard(FLock);
    // Only events accepted before this call are waited for; raising FFlushTarget makes Run write
    // at once instead of waiting BatchDelay. True when they were all written or dropped in time.
    const uint64_t Target = FAccepted;
    FFlushTarget = std::max(FFlushTarget, Target);
    FWake.notify_one();
    return FProgress.wait_for(Guard, Timeout, [&] { return FDone >= Target; });
}

void THistoryRecorder::Stop(std::chrono::milliseconds Timeout) {
    // FStopLock serialises concurrent stops; BeginStop keeps the first stop's deadline, so later
    // timeouts have no effect.
    std::lock_guard StopGuard(FStopLock);
    BeginStop(Timeout);
    // Skipped on the recorder's own thread, which cannot join itself.
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) {
        {
            std::unique_lock Guard(FLock);
            FProgress.wait_until(Guard, FStopDeadline,
                                 [&] { return FState == THistoryRecorderState::Stopped; });
        }
        // After the deadline the store is interrupted so a blocked write returns; this does
        // nothing once Run has stopped.
        InterruptStore();
        FThread.join();
    }
}

void THistoryRecorder::BeginStop(std::chrono::milliseconds Timeout) {
    {
        std::lock_guard Guard(FLock);
        if (!FStopping) {
            FStopping = true;
            FStopDeadline = TClock::now() + Timeout;
        }
    }
    FWake.notify_all();
}

bool THistoryRecorder::AwaitStopped(std::chrono::steady_clock::time_point Deadline) {
    std::unique_lock Guard(FLock);
    const auto Ended = [&] { return FState == THistoryRecorderState::Stopped; };
    // No stop has begun: only waits, with no interrupt.
    if (!FStopping)
        return FProgress.wait_until(Guard, Deadline, Ended);
    if (FProgress.wait_until(Guard, std::min(Deadline, FStopDeadline), Ended))
        return true;
    // Deadline came before the stop deadline: false, leaving the stop its full time.
    if (TClock::now() < FStopDeadline)
        return false;
    Guard.unlock();
    InterruptStore();
    Guard.lock();
    return FProgress.wait_until(Guard, Deadline, Ended);
}

void THistoryRecorder::InterruptStore() {
    std::function<void()> Interrupt;
    {
        std::lock_guard Guard(FLock);
        // Interrupts at most once, and never after Run has stopped.
        if (FState == THistoryRecorderState::Stopped || FInterrupted)
            return;
        FInterrupted = true;
        Interrupt = FInterrupt;
    }
    if (Interrupt)
        Interrupt();
}

void THistoryRecorder::SetState(THistoryRecorderState State, const std::string& Error) {
    std::lock_guard Guard(FLock);
    FState = State;
    // The pause cause belongs to Retrying only; any other state clears it, and an empty Error
    // keeps the last message.
    if (State != THistoryRecorderState::Retrying)
        FPause = THistoryPause::None;
    if (!Error.empty())
        FLastError = Error;
}

void THistoryRecorder::SetPaused(THistoryPause Cause, const std::string& Error,
                                 std::chrono::milliseconds Delay) {
    std::lock_guard Guard(FLock);
    FState = THistoryRecorderState::Retrying;
    FPause = Cause;
    FNextTry = TClock::now() + Delay;
    if (!Error.empty())
        FLastError = Error;
}

bool THistoryRecorder::StopDeadlinePassed() {
    std::lock_guard Guard(FLock);
    return FStopping && TClock::now() >= FStopDeadline;
}

bool THistoryRecorder::PauseUnlessStopped(std::chrono::milliseconds Pause) {
    std::unique_lock Guard(FLock);
    return FWake.wait_for(Guard, Pause, [&] { return FStopping; });
}

void THistoryRecorder::DropQueued(size_t InBatch) {
    {
        std::lock_guard Guard(FLock);
        const uint64_t Count = FQueue.size() + InBatch;
        FDropped += Count;
        // Dropped events also count as done, so Flush waiters are released.
        FDone += Count;
        FQueue.clear();
        FQueueBytes = 0;
        FInBatch = 0;
    }
    FProgress.notify_all();
}

bool THistoryRecorder::OpenStore() {
    // Delay doubles from FirstRetry up to MaxRetry: with 1 s and 30 s, waits of 1, 2, 4, 8, 16,
    // 30, 30 s.
    auto Delay = FOptions.FirstRetry;
    for (;;) {
        try {
            FStore = FOpener();
            // Published under FLock so a concurrent InterruptStore can reach it; a stop that set
            // FInterrupted before it existed is honoured just below.
            std::function<void()> Interrupt = FStore->Interrupter();
            bool Late;
            {
                std::lock_guard Guard(FLock);
                FInterrupt = Interrupt;
                Late = FInterrupted;
            }
            // A stop whose time ran out while the store was opening.
            if (Late && Interrupt)
                Interrupt();
            SetState(THistoryRecorderState::Recording);
            return true;
        } catch (const EHistoryPaused& E) {
            // Full, locked or away: tried again like a lost server.
            SetPaused(E.Cause(), E.what(), Delay);
        } catch (const std::exception& E) {
            if (!FRetryOpen) {
                SetState(THistoryRecorderState::Off, E.what());
                // Off with no store: the queue is dropped, and Record refuses what follows.
                DropQueued(0);
                return false;
            }
            SetPaused(THistoryPause::Away, E.what(), Delay);
        }
        // A stop during the wait ends opening with no store, and Run then drops each batch.
        if (PauseUnlessStopped(Delay))
            return false;
        Delay = std::min(Delay * 2, FOptions.MaxRetry);
    }
}

bool THistoryRecorder::WriteBatch(std::vector<THistoryEvent>& Events,
                                  std::vector<THistoryCall> Calls) {
    auto Delay = FOptions.FirstRetry;
    for (;;) {
        // Without a store, the batch and the whole queue behind it are dropped.
        if (!FStore) {
            DropQueued(Events.size());
            return false;
        }
        THistoryPause Cause = THistoryPause::Away;
        std::string Error;
        try {
            // Events and call summaries go in one Write; success turns a paused state back to
            // Recording.
            FStore->Write(Events, Calls);
            {
                std::lock_guard Guard(FLock);
                FWritten += Events.size();
                FDone += Events.size();
                FInBatch = 0;
                if (FState == THistoryRecorderState::Retrying) {
                    FState = THistoryRecorderState::Recording;
                    FPause = THistoryPause::None;
                }
            }
            FProgress.notify_all();
            return true;
        } catch (const EHistoryPaused& E) {
            // No room, a lock or a file away: paused, not off; the cause may go.
            Cause = E.Cause();
            Error = E.what();
        } catch (const EHistoryUnavailable& E) {
            // A store that reconnects goes on to the pause loop below with cause Away.
            if (!FStore->Reconnects()) {
                // A file that fails for good (damaged, not a history) stays
                // failed: recording goes off, the error stays for the user to see.
                FStore.reset();
                SetState(THistoryRecorderState::Off, E.what());
                DropQueued(Events.size());
                return false;
            }
            Error = E.what();
        } catch (const std::exception& E) {
            // The database refused this batch: it goes, the next may fare better.
            {
                std::lock_guard Guard(FLock);
                FLastError = E.what();
                FDropped += Events.size();
                FDone += Events.size();
                FInBatch = 0;
            }
            FProgress.notify_all();
            return false;
        }
        // Paused: tried again after a pause, the batch held meanwhile (the
        // queue takes what fits behind it, and counts what does not).
        for (;;) {
            SetPaused(Cause, Error, Delay);
            // Stopping while paused: the batch cannot be written.
            if (PauseUnlessStopped(Delay)) {
                {
                    std::lock_guard Guard(FLock);
                    FDropped += Events.size();
                    FDone += Events.size();
                    FInBatch = 0;
                }
                FProgress.notify_all();
                return false;
            }
            Delay = std::min(Delay * 2, FOptions.MaxRetry);
            try {
                // The pause loop ends only when Reconnect succeeds; the outer loop then writes the
                // same batch and Calls again, with Delay still growing.
                FStore->Reconnect();
                break;
            } catch (const EHistoryPaused& E) {
                Cause = E.Cause();
                Error = E.what();
            } catch (const std::exception& E) {
                Cause = THistoryPause::Away;
                Error = E.what();
            }
        }
    }
}

void THistoryRecorder::PruneIfDue() {
    // Also without limits: pruning keeps the planner's statistics up to date.
    if (!FStore)
        return;
    const auto Now = TClock::now();
    if (Now < FNextPrune)
        return;
    // Scheduled before trying, so a failing prune is tried again only after PruneInterval.
    FNextPrune = Now + FOptions.PruneInterval;
    try {
        // A MaxAge of zero or less gives a cutoff of 0.
        int64_t Cutoff = FOptions.MaxAge.count() > 0 ? NowUtcMs() - FOptions.MaxAge.count() : 0;
        int64_t MaxBytes = FOptions.MaxBytes;
        // A shared history is one history for every instance: its own
        // retention rules, never this caller's preference.
        if (const auto Own = FStore->OwnRetention()) {
            // Days and megabytes: 30 days puts the cutoff 2592000000 ms before now, and 512 MB
            // gives 536870912 bytes.
            Cutoff = Own->MaxAgeDays > 0 ? NowUtcMs() - int64_t{Own->MaxAgeDays} * 86400000 : 0;
            MaxBytes = Own->MaxMB * 1024 * 1024;
        }
        FStore->Prune(Cutoff, MaxBytes);
    } catch (const std::exception& E) {
        std::lock_guard Guard(FLock);
        FLastError = E.what();
    }
}

void THistoryRecorder::Run() {
    NameCurrentThread("History");
    // Opening runs on this thread, so Record can queue while the store opens.
    OpenStore();
    for (;;) {
        PruneIfDue();
        std::vector<THistoryEvent> Batch;
        {
            std::unique_lock Guard(FLock);
            if (FQueue.empty() && !FStopping) {
                const auto Woken = [&] { return FStopping || !FQueue.empty(); };
                // With a store the idle wait ends at FNextPrune so pruning runs on time; without
                // one only an event or a stop wakes it.
                if (FStore)
                    FWake.wait_until(Guard, FNextPrune, Woken);
                else
                    FWake.wait(Guard, Woken);
            }
            // Gather a batch: until it is full, a flush or stop asks for it,
            // or the first event has waited long enough.
            const auto BatchEnd = TClock::now() + FOptions.BatchDelay;
            FWake.wait_until(Guard, BatchEnd, [&] {
                return FStopping || FQueue.size() >= FOptions.MaxBatchEvents ||
                       FFlushTarget > FDone;
            });
            if (FStopping && TClock::now() >= FStopDeadline) {
                // Out of time: what is left will not be written.
                FDropped += FQueue.size();
                FDone += FQueue.size();
                FQueue.clear();
                FQueueBytes = 0;
                FProgress.notify_all();
            }
            if (FQueue.empty()) {
                if (FStopping)
                    break;
                continue;
            }
            // At most MaxBatchEvents are taken; the rest wait for the next round with their bytes
            // still counted.
            const size_t Take = std::min(FQueue.size(), FOptions.MaxBatchEvents);
            Batch.reserve(Take);
            for (size_t I = 0; I < Take; ++I) {
                FQueueBytes -= HistoryEventBytes(FQueue.front());
                Batch.push_back(std::move(FQueue.front()));
                FQueue.pop_front();
            }
            // Keeps the taken events visible to Status and DropQueued until they are written or
            // dropped.
            FInBatch = Batch.size();
        }
        // Call ids are set on this thread, outside the lock and in queue order, before the write.
        for (auto& Event : Batch)
            FCalls.Track(Event);
        WriteBatch(Batch, FCalls.TakeChanged());
    }
    // The calls still going end here; their summaries say so.
    FCalls.InterruptAll();
    auto Calls = FCalls.TakeChanged();
    // Only summaries are written here; a failure just records the error.
    if (FStore && !Calls.empty()) {
        try {
            FStore->Write({}, Calls);
        } catch (const std::exception& E) {
            std::lock_guard Guard(FLock);
            FLastError = E.what();
        }
    }
    // The store is released before Stopped is set, so whoever sees Stopped finds it closed.
    FStore.reset();
    SetState(THistoryRecorderState::Stopped);
    FProgress.notify_all();
}

} // namespace tessaline
