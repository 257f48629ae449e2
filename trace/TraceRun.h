// One run of tessaline-trace: against a tool server it connects and logs in;
// against the local server it opens the server's registry store and watches
// its UDP trace feed or its callbacks. Either way it switches monitoring on for
// the chosen ports and kinds, writes one line per port event until the count,
// the duration or a stop request ends it (or the server is lost), then
// switches monitoring off and disconnects.
// Thread contract: construct and Run on one thread, which is the main thread
// of the headless dispatcher the run owns; RequestStop from any thread (a
// signal watcher).
#pragma once

#include "trace/TraceOptions.h"

#include "core/PortMonitorBase.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace tessaline {

// The exit statuses scripts rely on.
enum TTraceExitStatus : int {
    tesDone = 0,
    tesBadUsage = 2,
    tesCannotConnect = 3, // also: no local server, or not the feed asked for
    tesCredentialsRefused = 4,
    tesLinkLost = 5, // also: the local server stopped or went away
};

class THeadlessDispatcher;
struct TPromptFile;

class TTraceRun {
public:
    // Output receives the event lines, Errors the one-line failures.
    TTraceRun(TTraceOptions Options, std::FILE* Output, std::FILE* Errors);

    // Runs to the end and gives the exit status.
    int Run();
    // Ends the run soon (within one pump of the dispatcher), cleanly.
    void RequestStop() { FStopRequested.store(true); }
    // Lines written so far.
    int64_t LinesWritten() const { return FLinesWritten; }

private:
    // The prompt of a played prompt's name, or null.
    using TPromptFinder = std::function<const TPromptFile*(const std::string& Name)>;
    // Why the watched server is lost, or nothing while it is there.
    using TLossCheck = std::function<std::optional<std::string>()>;

    int RunRemote();
    int RunLocal();
    void Fail(const std::string& Message);
    // The listener that writes the wanted events; sets CountReached.
    TPortEventHandler EventWriter(TPromptFinder FindPrompt, bool& CountReached);
    // Switches the wanted ports on with the chosen kinds.
    void StartPorts(TCustomPortMonitor& Monitor);
    // Handles events until the count, the duration, a stop request or a loss
    // ends the run; the run's status.
    int Pump(THeadlessDispatcher& Dispatcher, bool& CountReached, const TLossCheck& Lost);
    // Ends the run with Shutdown (switching monitoring off, disconnecting): a
    // failure there turns a good status into tesLinkLost. The run's status.
    int Finish(int Status, const std::function<void()>& Shutdown);

    const TTraceOptions FOptions;
    std::FILE* const FOutput;
    std::FILE* const FErrors;
    std::atomic<bool> FStopRequested{false};
    int64_t FLinesWritten = 0;
};

} // namespace tessaline
