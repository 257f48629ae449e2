// TCallsTable: every call of every system as one row, in the order the calls
// began, for the calls view and its export. It takes every port event as a
// record sink, on the monitors' generator threads (several at once) before
// the windows see the event, so a lagging main thread neither delays nor
// loses calls; the call history's tracker turns the events into call
// summaries, so a call here reads as it would in the history. A call's
// start and end are its events' own times.
//
// Bounded: past MaxCalls rows a call leaves, and the room is shared fairly
// between the systems: the oldest call of the system holding the most rows
// leaves first, so a busy system cannot push out another's calls (a call
// that left is not taken back: its later events are ignored). A row's texts
// from the server are cut to MaxCallTextSize, so the table is bounded in
// bytes too whatever a server sends.
//
// Its state is guarded by its own lock, never held while calling out. The
// view learns what changed in batches (TakeChanges) and keeps its own copy
// of the rows it shows (TCallsShownRows), so painting takes no lock.
#pragma once

#include "appcore/ShellRecordSink.h"
#include "history/HistoryCallTracker.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tessaline {

struct TPortMonitorEvent;

// Which calls a view shows. Texts match anywhere, ASCII letter case ignored;
// an empty text matches every call.
struct TCallsFilter {
    std::string Number; // in the calling, dialled or forwarded number
    std::string System;
    std::string Port;
    bool OnlyActive = false; // calls still going

    bool Matches(const THistoryCall& Call) const;
};

// A row with its key: rows are ordered by key, and a key is never used twice.
struct TCallsTableRow {
    uint64_t Key = 0;
    THistoryCall Call;
};

// What changed since the last TakeChanges, all in key order: the rows the
// view had that left (from anywhere: fair bounds take a busy system's oldest
// call from the middle), the rows it had that changed (as they are now), and
// the rows that joined (after every row it had).
struct TCallsTableChanges {
    std::vector<uint64_t> Removed;
    std::vector<TCallsTableRow> Changed;
    std::vector<TCallsTableRow> Added;

    bool Empty() const { return Removed.empty() && Changed.empty() && Added.empty(); }
};

class TCallsTable final : public TShellRecordSink {
public:
    static constexpr size_t DefaultMaxCalls = 10000;
    // The longest number or state a row keeps; longer ones end in "… (N bytes cut)".
    static constexpr size_t MaxCallTextSize = 256;
    // A system whose latest event reached the table later than this after
    // its monitor took it in is lagging: events still queued may end its
    // open calls, so they do not count on (see SystemTimes).
    static constexpr int64_t MaxRecordLagMs = 2000;

    // The steady clock, in nanoseconds, as TPortMonitorEvent::Arrived counts.
    using TClock = std::function<int64_t()>;

    // An empty clock: PortEventClockNs.
    explicit TCallsTable(size_t MaxCalls = DefaultMaxCalls, TClock Clock = {});

    // TShellRecordSink: any thread.
    void RecordEvent(const std::string& System, const TPortMonitorEvent& Event,
                     const std::string& PromptText) override;
    void RecordSystemStopped(const std::string& System) override;

    // One port event of the named system, in the port's posting order.
    void AddEvent(const std::string& System, const TPortMonitorEvent& Event);
    // One event record; ArrivedNs as TPortMonitorEvent::Arrived (0: unknown,
    // taken as not late).
    void AddEvent(THistoryEvent Event, int64_t ArrivedNs = 0);

    // A smaller bound makes calls leave at once, fairly; 0 counts as 1.
    void SetMaxCalls(size_t MaxCalls);
    size_t MaxCalls() const;

    size_t Count() const;
    // A copy of a row (index 0 is the oldest call kept); an empty call (Id 0)
    // out of range. Rows can leave from anywhere at any moment: for looking
    // at one row; Rows and PortCalls give a consistent set.
    THistoryCall Row(size_t Index) const;
    std::vector<THistoryCall> Rows() const;
    // The calls kept of one port of a system, oldest first.
    std::vector<THistoryCall> PortCalls(const std::string& System, const std::string& Port) const;
    // The row of the call with this id; -1 when it is not kept.
    ptrdiff_t IndexOf(int64_t CallId) const;
    // Calls that left the table to keep it bounded.
    uint64_t DroppedCount() const;

    bool HasChanges() const;
    // For one view: what changed since its last look.
    TCallsTableChanges TakeChanges();

    // Each system's time now as its events tell it (milliseconds since
    // 1970-01-01 UTC), which an open call's running end is: the time of the
    // system's latest event, counted on by the time since the table took
    // that event in, so an idle system's open call goes on counting while a
    // late delivery never stretches a call (its own time places it). A
    // lagging system (MaxRecordLagMs) stays at its latest event time: the
    // events still queued for it say where its calls are. Systems that
    // stopped are not listed (their calls ended).
    std::unordered_map<std::string, int64_t> SystemTimes() const;
    // The table's clock now.
    int64_t NowNs() const;

private:
    struct TSystemRows {
        std::deque<uint64_t> Keys; // its rows, oldest first
    };
    struct TSystemTime {
        int64_t LatestUtcMs = 0; // the time of its latest event
        int64_t TakenNs = 0;     // when the table took that event in
        bool Lagging = false;
    };

    void AddLocked(THistoryEvent& Event, int64_t ArrivedNs, int64_t TakenNs);
    void Apply(THistoryCall&& Call);
    void Trim();
    void Changed(uint64_t Key);

    const TClock FClock;
    mutable std::mutex FLock;
    THistoryCallTracker FTracker;
    size_t FMaxCalls;
    std::map<uint64_t, THistoryCall> FRows;
    std::unordered_map<int64_t, uint64_t> FKeyById; // kept rows by call id
    std::unordered_map<std::string, TSystemRows> FSystems;
    std::unordered_map<std::string, TSystemTime> FTimes;
    uint64_t FNextKey = 0;
    uint64_t FDropped = 0;
    // What the view knows: every row below FShownEnd that is still kept, and
    // of those the ones that left or changed since.
    uint64_t FShownEnd = 0;
    std::vector<uint64_t> FRemoved;
    std::unordered_set<uint64_t> FChanged;
};

// The rows a view shows, a copy kept up to date from the table's changes
// on the view's thread, so reading a row takes no lock. A model applies a
// batch in steps, telling its views around each: RemovedRuns and Remove,
// then Change, then Append.
class TCallsShownRows {
public:
    size_t Count() const { return FRows.size(); }
    // Null out of range.
    const THistoryCall* Row(size_t Index) const {
        return Index < FRows.size() ? &FRows[Index].Call : nullptr;
    }

    // The positions [First, Last] of the rows with these keys (ascending),
    // in runs of neighbours, the last run first: removing them in that
    // order, each run's positions hold when its turn comes.
    std::vector<std::pair<size_t, size_t>> RemovedRuns(const std::vector<uint64_t>& Keys) const;
    void Remove(size_t First, size_t Last);
    // Takes the changed rows in; the positions from the first to the last
    // that changed, none when no shown row did.
    std::optional<std::pair<size_t, size_t>> Change(std::vector<TCallsTableRow>& Rows);
    // The rows that joined, after every row shown.
    void Append(std::vector<TCallsTableRow>& Rows);

private:
    // The position of the row with this key; Count() when it is not shown.
    size_t Find(uint64_t Key) const;

    std::deque<TCallsTableRow> FRows;
};

} // namespace tessaline
