// TPromptUpdateJob: one remote prompt update on a thread of its own, so the
// main thread never waits for the server's table (which may take minutes):
// the request, the wait for its answer and the reading of the table into
// prompt objects run on the job's thread; progress (the table's INI files
// read) and the result reach the main thread through the dispatcher, where
// the shell applies the table to the system's scanner.
//
// Everything the thread uses of the client is used before the result is
// handed over, so once Done runs, the client may be renewed or freed.
//
// Cancel (main thread) ends the wait for the answer at once without ending
// the link, and abandons the progress and the result not yet delivered; the
// thread then ends by itself (Over). The destructor cancels and joins the
// thread, which by then waits for nothing; it must not run while Done or
// Progress of this job runs (the thread waits for them): the shell sets an
// answered job aside first and frees it later.
#pragma once

#include "platform/MainThreadDispatcher.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tessaline {

class TToolServerClient;
struct TRemotePromptTable;

struct TPromptUpdateResult {
    TPromptUpdateResult();
    ~TPromptUpdateResult();
    TPromptUpdateResult(TPromptUpdateResult&&) noexcept;
    TPromptUpdateResult& operator=(TPromptUpdateResult&&) noexcept;

    std::unique_ptr<TRemotePromptTable> Table; // null when the update failed
    std::string Reason;                        // why it failed
};

class TPromptUpdateJob {
public:
    using TProgress = std::function<void(int Index, int Count)>;
    using TDone = std::function<void(TPromptUpdateResult& Result)>;

    // Starts at once. Client must stay until the job is over or freed.
    TPromptUpdateJob(TToolServerClient& Client, TMainThreadDispatcher& Dispatcher,
                     TProgress Progress, TDone Done);
    ~TPromptUpdateJob();
    TPromptUpdateJob(const TPromptUpdateJob&) = delete;
    TPromptUpdateJob& operator=(const TPromptUpdateJob&) = delete;

    // Main thread: ends the wait and abandons what is not yet delivered.
    void Cancel();
    // The thread has done everything: joining it waits for nothing.
    bool Over() const { return FOver.load(); }
    // Done or Progress is running (main thread): the thread waits for it.
    bool Delivering() const { return FDelivering; }

    // Progress is handed over at most this often (and at the end).
    static constexpr int ProgressIntervalMs = 100;

private:
    void Run();
    TPromptUpdateResult Fetch();
    // Runs Call on the main thread (Delivering meanwhile) unless cancelled.
    void Deliver(const std::function<void()>& Call);

    TToolServerClient& FClient;
    TMainThreadDispatcher& FDispatcher;
    const TProgress FProgress;
    const TDone FDone;
    TSyncGate FGate;
    std::atomic<bool> FCancelled{false};
    std::atomic<bool> FExchangeOver{false}; // the client is not used any more
    std::atomic<bool> FOver{false};
    bool FDelivering = false; // main thread only
    std::thread FThread;      // last: started once everything above exists
};

} // namespace tessaline
