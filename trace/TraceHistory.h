// tessaline-trace --history: searches a call history instead of watching a
// server, and writes the events or call summaries found, oldest first, in the
// chosen format. Qt-free.
#pragma once

#include "trace/TraceOptions.h"

#include <cstdio>

namespace tessaline {

// Runs the search the options describe; its exit status (tesDone, or
// tesHistoryUnavailable when the history cannot be opened, reached or read,
// tesWriteFailed when Output cannot be written). Output that has lost its
// reader (| head) ends the search quietly.
int RunHistorySearch(const TTraceOptions& Options, std::FILE* Output, std::FILE* Errors);

} // namespace tessaline
