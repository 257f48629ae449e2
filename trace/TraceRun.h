// One run of tessaline-trace against a tool server: connects and logs in,
// switches monitoring on for the chosen ports and kinds, writes one line per
// port event until the count, the duration or a stop request ends it (or the
// link is lost), then switches monitoring off and disconnects.
// Thread contract: construct and Run on one thread, which is the main thread
// of the headless dispatcher the run owns; RequestStop from any thread (a
// signal watcher).
#pragma once

#include "trace/TraceOptions.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace tessaline {

// The exit statuses scripts rely on.
enum TTraceExitStatus : int {
    tesDone = 0,
    tesBadUsage = 2,
    tesCannotConnect = 3,
    tesCredentialsRefused = 4,
    tesLinkLost = 5,
};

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
    void Fail(const std::string& Message);

    const TTraceOptions FOptions;
    std::FILE* const FOutput;
    std::FILE* const FErrors;
    std::atomic<bool> FStopRequested{false};
    int64_t FLinesWritten = 0;
};

} // namespace tessaline
