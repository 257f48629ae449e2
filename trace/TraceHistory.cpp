/*
 * Runs a --history search. A "sqlite:" history must already exist as a file. The store is then
 * asked for pages of at most HistoryPageRows rows, filtered by the trace options, and each page's
 * events and then its calls are written as JSON lines or log lines. Each page's Next cursor
 * becomes the After of the following query, and the --count budget can end the loop earlier. Write
 * errors become exit statuses, and a reader that has gone counts as done; store errors become
 * tesHistoryUnavailable.
 */
#include "trace/TraceHistory.h"

#include "history/HistoryStore.h"
#include "trace/TraceRun.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>

namespace tessaline {

namespace {

// Rows fetched per query: a long history is read a page at a time, so memory
// stays bounded whatever the search finds.
constexpr int HistoryPageRows = 1000;

// Copies only the filters; RunHistorySearch sets Count and After for each page.
THistoryCriteria CriteriaOf(const TTraceOptions& Options) {
    THistoryCriteria Criteria;
    Criteria.SinceUtcMs = Options.SinceUtcMs;
    Criteria.UntilUtcMs = Options.UntilUtcMs;
    Criteria.System = Options.System;
    Criteria.Ports = Options.PortNames;
    Criteria.Kinds = Options.Kinds;
    Criteria.Number = Options.Number;
    Criteria.Text = Options.Text;
    Criteria.Calls = Options.Calls;
    return Criteria;
}

void Tell(std::FILE* Errors, const std::string& Message) {
    std::fprintf(Errors, "tessaline-trace: %s\n", OneLineMessage(Message).c_str());
    std::fflush(Errors);
}

// Writes Line; the run's status when the output failed, else nothing.
std::optional<int> Write(const std::string& Line, std::FILE* Output, std::FILE* Errors) {
    // A short count means the output stream failed, and errno tells why.
    if (std::fwrite(Line.data(), 1, Line.size(), Output) == Line.size())
        return std::nullopt;
    if (errno == EPIPE)
        return tesDone; // the reader has gone: nothing more is wanted
    Tell(Errors, std::string("cannot write the history: ") + std::strerror(errno));
    return tesWriteFailed;
}

} // namespace

int RunHistorySearch(const TTraceOptions& Options, std::FILE* Output, std::FILE* Errors) {
    const bool Json = Options.OutputFormat == TTraceFormat::Jsonl;
    // A search reads a history that is there: a mistyped file name is told,
    // not made into an empty history.
    if (Options.HistoryLocation.starts_with("sqlite:")) {
        // The seven characters of "sqlite:" are stripped, leaving the file path. The error_code
        // overload keeps is_regular_file from throwing, so a path that cannot be examined is also
        // reported as missing.
        const std::string Path = Options.HistoryLocation.substr(7);
        std::error_code Error;
        if (!std::filesystem::is_regular_file(Path, Error)) {
            Tell(Errors, "The history " + Options.HistoryLocation + " does not exist");
            return tesHistoryUnavailable;
        }
    }
    try {
        const std::unique_ptr<THistoryStore> Store = OpenHistoryForSearch(Options.HistoryLocation);
        THistoryCriteria Criteria = CriteriaOf(Options);
        // Without --count the budget is the largest int64, so only a page without Next ends the
        // loop.
        int64_t Left = Options.Count.value_or(std::numeric_limits<int64_t>::max());
        while (Left > 0) {
            // For example, a count of 2500 asks for 1000, 1000 and then 500 rows when every page
            // comes back full.
            Criteria.Count = static_cast<int>(std::min<int64_t>(Left, HistoryPageRows));
            const THistoryPage Page = Store->Search(Criteria);
            for (const THistoryEventRow& Row : Page.Events)
                if (auto Status = Write(Json ? HistoryEventJsonLine(Row.Event)
                                             : HistoryEventLogLine(Row.Event),
                                        Output, Errors))
                    return *Status;
            for (const THistoryCallRow& Row : Page.Calls)
                if (auto Status =
                        Write(Json ? HistoryCallJsonLine(Row.Call) : HistoryCallLogLine(Row.Call),
                              Output, Errors))
                    return *Status;
            // Subtracts the rows actually returned, so a short page leaves the rest of the budget
            // for the next query.
            Left -= static_cast<int64_t>(Page.Events.size() + Page.Calls.size());
            if (!Page.Next)
                break;
            Criteria.After = Page.Next;
        }
    } catch (const std::exception& E) {
        Tell(Errors, E.what());
        return tesHistoryUnavailable;
    }
    // Lines still buffered can fail only here, so the flush gets the same EPIPE and error handling
    // as Write.
    if (std::fflush(Output) != 0) {
        if (errno == EPIPE)
            return tesDone;
        Tell(Errors, std::string("cannot write the history: ") + std::strerror(errno));
        return tesWriteFailed;
    }
    return tesDone;
}

} // namespace tessaline
