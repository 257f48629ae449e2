// One run of tessaline-trace: against a tool server it connects and logs in;
// against the local server it opens the server's registry store and watches
// its UDP trace feed or its callbacks. Each try makes its system afresh through
// the application's factory (appcore), the same systems the desktop program
// watches, without its prompt cache. Either way it switches monitoring on for
// the chosen ports and kinds, writes one line per port event until the count,
// the duration or a stop request ends it (or the server is lost, unless it is
// to reconnect), then switches monitoring off and disconnects. Output that
// cannot be written ends the run at once: quietly with status 0 when the
// reader has gone (| head), with status 6 and a message otherwise.
// With --record every event it writes (or, with --quiet, would write) goes to
// the call history's recorder too, which never holds the run up: what its
// queue cannot take is dropped, and the drops are told at the end (status 7
// for a run that would have ended with 0). It prunes nothing: the history's
// limits are the application's preference.
// Thread contract: construct and Run on one thread, which is the main thread
// of the headless dispatcher the run owns; RequestStop from any thread (a
// signal watcher): it also ends a link step under way (connecting, waiting
// for an answer), so a stop never waits for the network.
#pragma once

#include "trace/TraceOptions.h"

#include "core/PortMonitorBase.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tessaline {

// The exit statuses scripts rely on.
enum TTraceExitStatus : int {
    tesDone = 0,
    tesBadUsage = 2,
    tesCannotConnect = 3, // also: no local server, or not the feed asked for
    tesCredentialsRefused = 4,
    tesLinkLost = 5,           // also: the local server stopped or went away
    tesWriteFailed = 6,        // standard output cannot be written (other than closed)
    tesHistoryUnavailable = 7, // the call history cannot be opened or reached, or an
                               // event of the run was not recorded
};

class THeadlessDispatcher;
class THistoryRecorder;
class TPortSystemFactory;
struct TPromptFile;

class TTraceRun {
public:
    // Output receives the event lines, Errors the one-line failures.
    TTraceRun(TTraceOptions Options, std::FILE* Output, std::FILE* Errors);
    ~TTraceRun();

    // Runs to the end and gives the exit status.
    int Run();
    // Ends the run soon (within one pump of the dispatcher), cleanly.
    void RequestStop();
    // Events written (with --quiet: handed to the recorder) so far.
    int64_t LinesWritten() const { return FLinesWritten; }
    // A stop was asked for while a write to the output is under way: a reader
    // that does not read holds that write, so the stopper interrupts it
    // (a signal without restart) until the run ends.
    bool StopHeldByOutput() const { return FStopRequested.load() && FWriting.load(); }

private:
    // The prompt of a played prompt's name, or null.
    using TPromptFinder = std::function<const TPromptFile*(const std::string& Name)>;
    // Why the watched server is lost, or nothing while it is there.
    using TLossCheck = std::function<std::optional<std::string>()>;

    // One try at the server, for the reconnecting loop: how it ended.
    struct TAttempt {
        int Status = tesDone;
        // When monitoring began (the link or the server was there), if it did.
        std::optional<std::chrono::steady_clock::time_point> UpSince;
        std::string Reason; // why it ended or failed, when it may be tried again
        bool Retry = false; // with --reconnect: try again after a pause
    };

    TAttempt RemoteAttempt(THeadlessDispatcher& Dispatcher, TPortSystemFactory& Factory);
    TAttempt LocalAttempt(THeadlessDispatcher& Dispatcher, TPortSystemFactory& Factory);
    // Runs Attempt until the run ends, again after each pause while it asks
    // to be retried (with --reconnect), telling each loss and return.
    int RunAttempts(THeadlessDispatcher& Dispatcher, const std::function<TAttempt()>& Attempt);
    // Pumps Dispatcher for Delay; false when the run is to end instead.
    bool PauseBeforeRetry(THeadlessDispatcher& Dispatcher, std::chrono::seconds Delay);
    // Monitoring runs: noted in Attempt, and told after a reconnection.
    void LinkUp(TAttempt& Attempt);
    // One line to standard error, "tessaline-trace: " first.
    void Fail(const std::string& Message);
    void Tell(const std::string& Message);
    // Whatever RequestStop must end at once while a link step runs; empty: nothing.
    void SetInterrupt(std::function<void()> Interrupt);
    // A write to the output failed with Error: the run ends.
    void NoteWriteFailure(int Error);
    // One line to the output, or its flush; false when it failed (errno tells).
    bool WriteOutput(const std::string& Line);
    bool FlushOutput();
    // The reader of a pipe on the output has gone.
    bool OutputClosed() const;
    // Whether the run is to end now: a stop request, the duration or the output.
    bool RunOver() const;
    // The listener that writes the wanted events; sets CountReached.
    TPortEventHandler EventWriter(TPromptFinder FindPrompt, bool& CountReached);
    // Switches the wanted ports on with the chosen kinds.
    void StartPorts(TCustomPortMonitor& Monitor);
    // Handles events until the count, the duration, a stop request, the
    // output or a loss ends the run; the loss's reason, if that ended it.
    std::optional<std::string> Pump(THeadlessDispatcher& Dispatcher, bool& CountReached,
                                    const TLossCheck& Lost);
    // Ends an attempt with Shutdown (switching monitoring off, disconnecting):
    // a failure there turns a good status into tesLinkLost; a failed output
    // gives its own status. The attempt's status.
    int Finish(int Status, const std::function<void()>& Shutdown);
    // With --record: opens the history before watching (false, told, when it
    // cannot be opened); at the end writes what is queued and tells the drops.
    bool StartRecording();
    // Ends the recorder; false (told in one line) when an event of the run
    // was not recorded.
    bool StopRecording();

    const TTraceOptions FOptions;
    std::FILE* const FOutput;
    std::FILE* const FErrors;
    std::atomic<bool> FStopRequested{false};
    std::atomic<bool> FWriting{false}; // a write or flush of the output is under way
    std::mutex FInterruptLock;         // guards FInterrupt and its call
    std::function<void()> FInterrupt;
    std::chrono::steady_clock::time_point FStarted;
    std::optional<int> FOutputEnd; // the status once the output failed
    bool FRetrying = false;        // a loss was told; the next success is told too
    int64_t FLinesWritten = 0;
    std::unique_ptr<THistoryRecorder> FRecorder; // with --record
    std::string FSystemName;                     // the name the events are recorded under
};

} // namespace tessaline
