// The recorder: takes every port event it is given without ever blocking the
// caller, and writes the events and their call summaries in batches from its
// own thread. Its queue is bounded in bytes; what does not fit, or cannot be
// written, is dropped and counted. A database server that goes away, a full
// disk or a file another program holds locked pauses writing: it is tried
// again with growing pauses while the queue holds what comes in, and
// recording goes on by itself once the cause has gone. A file that fails for
// good (damaged, not a history) switches recording off with the error kept.
// Old history is pruned on the same thread, by age and by size: a file's by
// the limits given here, a shared database's only by the retention kept in it.
//
// The application's shell owns one recorder for its systems and hands it each
// port event with the system's name (Record); tessaline-trace does the same
// for the events it prints. Both show Status(): its drops like the monitors'
// drops, its state and last error. Qt-free.
#pragma once

#include "history/HistoryCallTracker.h"
#include "history/HistoryStore.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tessaline {

struct THistoryRecorderOptions {
    size_t MaxQueueBytes = 64 * 1024 * 1024;
    size_t MaxBatchEvents = 50000; // events per transaction
    // How long the first queued event waits for more before a batch is written.
    std::chrono::milliseconds BatchDelay{200};
    // Retention: what happened longer ago than MaxAge goes (zero: kept), and
    // the oldest goes while the history takes more than MaxBytes (0: no limit).
    // A history that keeps its own retention (a shared database) ignores these.
    std::chrono::milliseconds MaxAge{0};
    int64_t MaxBytes = 0;
    // How often the history is pruned (which also refreshes the database's
    // statistics for the searches), the first time at the start.
    std::chrono::milliseconds PruneInterval{std::chrono::minutes(10)};
    // Pauses between tries while writing is paused (a database that went
    // away, a full disk, a locked file): doubling from the first to the
    // longest, from the first again after each success.
    std::chrono::milliseconds FirstRetry{1000};
    std::chrono::milliseconds MaxRetry{60000};
};

enum class THistoryRecorderState {
    Opening,   // the store is being opened
    Recording, // writing
    Retrying,  // writing is paused (Pause says why); events queue while it is tried again
    Off,       // the history failed for good (see LastError); events are dropped
    Stopped,
};

struct THistoryRecorderStatus {
    THistoryRecorderState State = THistoryRecorderState::Opening;
    uint64_t Written = 0; // events stored
    uint64_t Dropped = 0; // events that will never be stored
    uint64_t Queued = 0;  // events waiting (in the queue or a batch being written)
    std::string LastError;
    // While Retrying: why writing is paused, and how long until the next try
    // (0: being tried now).
    THistoryPause Pause = THistoryPause::None;
    std::chrono::milliseconds RetryIn{0};
};

class THistoryRecorder {
public:
    using TOpener = std::function<std::unique_ptr<THistoryStore>()>;

    // Opens the history at Location (OpenHistoryStore) on the recorder's
    // thread; a PostgreSQL location that cannot be reached is tried again
    // like a lost one, a file that cannot be opened switches recording off.
    THistoryRecorder(const std::string& Location, THistoryRecorderOptions Options = {});
    // The same with the caller's opener; RetryOpen: a failed open is tried again.
    THistoryRecorder(TOpener Opener, bool RetryOpen, THistoryRecorderOptions Options = {});
    // Stop() with its default time.
    ~THistoryRecorder();
    THistoryRecorder(const THistoryRecorder&) = delete;
    THistoryRecorder& operator=(const THistoryRecorder&) = delete;

    // Queues the event; never waits on the database. False when it was
    // dropped (queue full, recording off or stopped).
    bool Record(THistoryEvent Event);
    bool Record(const std::string& System, const TPortMonitorEvent& Event,
                const std::string& PromptText = {});

    THistoryRecorderStatus Status() const;

    // Waits (at most Timeout) until every event queued before the call is
    // written or dropped; true when that happened in time.
    bool Flush(std::chrono::milliseconds Timeout);

    // Writes what is queued (for at most Timeout), ends the open calls as
    // interrupted, and ends the thread; what could not be written in time is
    // dropped and counted. Later events are dropped. At the end of Timeout
    // what the store still waits for is interrupted (a database server's
    // statement), then the thread is waited for.
    void Stop(std::chrono::milliseconds Timeout = std::chrono::seconds(5));

    // Stop in two steps, for an end that must not wait past its time:
    // BeginStop asks for it (Timeout as for Stop) and returns at once;
    // AwaitStopped waits until the thread has ended, at most until Deadline,
    // and tells whether it did; once the stop's Timeout has passed it
    // interrupts the store as Stop does. A recorder whose thread has not
    // ended (a write its store holds up) must be kept until it has;
    // Status().Queued then counts what is still unwritten.
    void BeginStop(std::chrono::milliseconds Timeout);
    bool AwaitStopped(std::chrono::steady_clock::time_point Deadline);

private:
    using TClock = std::chrono::steady_clock;

    void Run();
    bool OpenStore();
    // Writes one batch, retrying a lost database; false when it was dropped.
    bool WriteBatch(std::vector<THistoryEvent>& Events, std::vector<THistoryCall> Calls);
    void PruneIfDue();
    // Waits for stop or the pause; true when stopping.
    bool PauseUnlessStopped(std::chrono::milliseconds Pause);
    void SetState(THistoryRecorderState State, const std::string& Error = {});
    // Writing paused for Cause; the next try comes after Delay.
    void SetPaused(THistoryPause Cause, const std::string& Error, std::chrono::milliseconds Delay);
    bool StopDeadlinePassed();
    // Ends what the store waits for, once the stop's time is up (any thread).
    void InterruptStore();
    // Drops the queue and InBatch events of the batch being written, counted.
    void DropQueued(size_t InBatch);

    TOpener FOpener;
    bool FRetryOpen;
    THistoryRecorderOptions FOptions;

    mutable std::mutex FLock;
    std::condition_variable FWake;     // the thread: events, stop
    std::condition_variable FProgress; // Flush: written or dropped; AwaitStopped: ended
    std::deque<THistoryEvent> FQueue;
    size_t FQueueBytes = 0;
    size_t FInBatch = 0;
    uint64_t FAccepted = 0;
    uint64_t FDone = 0; // accepted and then written or dropped
    uint64_t FWritten = 0;
    uint64_t FDropped = 0;
    uint64_t FFlushTarget = 0; // a Flush waits until FDone reaches it
    bool FStopping = false;
    TClock::time_point FStopDeadline{};
    THistoryRecorderState FState = THistoryRecorderState::Opening;
    std::string FLastError;
    THistoryPause FPause = THistoryPause::None;
    TClock::time_point FNextTry{};
    std::function<void()> FInterrupt; // the store's, once it is open
    bool FInterrupted = false;

    // Recorder thread only.
    std::unique_ptr<THistoryStore> FStore;
    THistoryCallTracker FCalls;
    TClock::time_point FNextPrune{};

    std::mutex FStopLock; // one Stop joins the thread
    std::thread FThread;
};

} // namespace tessaline
