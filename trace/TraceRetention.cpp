/*
 * Stores the --days and --max-mb limits in a PostgreSQL history, then reads the stored setting
 * back and prints it. A failure to open or store is reported on Errors, and a failed write is
 * reported separately.
 */
#include "trace/TraceRetention.h"

#include "history/PostgresHistoryStore.h"
#include "trace/TraceRun.h"

#include <cerrno>
#include <cstring>
#include <exception>

namespace tessaline {

int RunHistoryRetention(const TTraceOptions& Options, std::FILE* Output, std::FILE* Errors) {
    std::string Line;
    try {
        TPostgresHistoryStore Store(Options.RetentionLocation);
        THistoryRetention Retention;
        Retention.MaxAgeDays = static_cast<int32_t>(Options.RetentionDays);
        Retention.MaxMB = Options.RetentionMB;
        Store.SetRetention(Retention);
        // Read back: what the database keeps now.
        Line = Format("Retention of the history %s: %s\n",
                      HistoryLocationForDisplay(Options.RetentionLocation),
                      HistoryRetentionText(Store.Retention().value_or(THistoryRetention{})));
    } catch (const std::exception& E) {
        // A database message can span lines; it is flattened to one.
        std::fprintf(Errors, "tessaline-trace: %s\n", OneLineMessage(E.what()).c_str());
        return tesHistoryUnavailable;
    }
    if (std::fputs(Line.c_str(), Output) < 0 || std::fflush(Output) != 0) {
        // A reader that has gone (EPIPE) counts as done, as the usage text says.
        if (errno == EPIPE)
            return tesDone;
        std::fprintf(Errors, "tessaline-trace: cannot write: %s\n", std::strerror(errno));
        return tesWriteFailed;
    }
    return tesDone;
}

} // namespace tessaline
