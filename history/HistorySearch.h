// A search of the call history: the criteria the command line and the
// application's history view pass, and the rows it returns as log lines or
// JSON lines. The same on every engine. Qt-free.
#pragma once

#include "history/HistoryRecord.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaline {

// Where the next page starts: the last row of the page before.
struct THistoryPageKey {
    int64_t UtcMs = 0;
    int64_t Id = 0;
};

// Every criterion that is set must hold; rows come oldest first.
struct THistoryCriteria {
    std::optional<int64_t> SinceUtcMs;                  // at or after
    std::optional<int64_t> UntilUtcMs;                  // before
    std::string System;                                 // the system's name; empty: all
    std::vector<std::string> Ports;                     // port names; empty: all
    TPortMessageKinds Kinds = TPortMessageKinds::All(); // events only
    // Calls whose calling, dialled or forwarded number is exactly this; for
    // events, every event of such a call.
    std::string Number;
    // Events whose text or prompt text holds every one of these words (a
    // full-text match: whole words, any case); for calls, calls holding such an event.
    std::string Text;
    bool Calls = false;                   // call summaries instead of events
    int Count = 100;                      // page size; at most MaxHistoryPage
    std::optional<THistoryPageKey> After; // the next page after this row
};

inline constexpr int MaxHistoryPage = 100000;

// How long one search of a shared history (a database server) may run before
// it is given up with "the search took too long".
inline constexpr std::chrono::seconds HistorySearchTimeLimit{30};

struct THistoryEventRow {
    int64_t Id = 0;
    THistoryEvent Event;
};

struct THistoryCallRow {
    THistoryCall Call;
};

struct THistoryPage {
    std::vector<THistoryEventRow> Events; // when searching events
    std::vector<THistoryCallRow> Calls;   // when searching calls
    // The criterion for the following page, when this one was full.
    std::optional<THistoryPageKey> Next;

    // Sets Next when the page holds Count rows: its last row starts the next one.
    void SetNextWhenFull(bool CallsSearched, size_t Count) {
        if (CallsSearched && !Calls.empty() && Calls.size() == Count)
            Next = THistoryPageKey{Calls.back().Call.StartUtcMs, Calls.back().Call.Id};
        else if (!CallsSearched && !Events.empty() && Events.size() == Count)
            Next = THistoryPageKey{Events.back().Event.UtcMs, Events.back().Id};
    }
};

// ISO 8601 local time: "2026-12-12", "2026-12-12T14:03", "2026-12-12 14:03:05"
// or with ".mmm"; a trailing "Z" or "+hh:mm"/"-hh:mm" names the offset
// instead of the machine's zone. nullopt when the text is not such a time, or
// its year is not from 1900 to 2199.
std::optional<int64_t> ParseHistoryTime(const std::string& Text);

// The event as a trace log line (the log file's five fields, a sixth with the
// prompt text where known) and as a JSON line (the trace command's fields,
// with "System" and, where known, "PromptText").
std::string HistoryEventLogLine(const THistoryEvent& Event);
std::string HistoryEventJsonLine(const THistoryEvent& Event);

// A call summary as one comma-separated line of quoted fields: system, port,
// start date, start time, end date, end time, duration in seconds, trunk,
// calling, dialled and forwarded numbers, reason, origin, last state,
// prompts played and how it ended; and as a JSON line with the same fields
// (times as ISO 8601 local time with milliseconds).
std::string HistoryCallLogLine(const THistoryCall& Call);
std::string HistoryCallJsonLine(const THistoryCall& Call);

} // namespace tessaline
