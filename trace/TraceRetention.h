// tessaline-trace --history-retention: sets how long a shared history keeps
// what it recorded, in its database, for every instance that writes to it.
// Qt-free.
#pragma once

#include "trace/TraceOptions.h"

#include <cstdio>

namespace tessaline {

// Sets the retention the options give and writes what the history now keeps
// to Output; its exit status (tesDone, tesHistoryUnavailable when the history
// cannot be reached or the setting cannot be stored, tesWriteFailed).
int RunHistoryRetention(const TTraceOptions& Options, std::FILE* Output, std::FILE* Errors);

} // namespace tessaline
