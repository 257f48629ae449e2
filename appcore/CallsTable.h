// TCallsTable: every call of every system as one row, in the order the calls
// began, for the calls view and its export. Fed with every port event; the
// call history's tracker turns the events into call summaries, so a call here
// reads as it would in the history. Bounded: past MaxCalls rows the oldest
// call leaves first (its later events are then ignored), and a row's texts
// from the server are cut to MaxCallTextSize, so the table is bounded in bytes
// too whatever a server sends. The view learns what
// changed in batches (TakeChanges). Main thread only.
#pragma once

#include "appcore/ShellObserver.h"
#include "history/HistoryCallTracker.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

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

// What changed since the last TakeChanges: Removed rows left the front, then
// the rows FirstChanged..LastChanged (positions after the removal, among the
// rows the view had) changed, then Added rows joined at the end.
struct TCallsTableChanges {
    size_t Removed = 0;
    size_t Added = 0;
    bool AnyChanged = false;
    size_t FirstChanged = 0;
    size_t LastChanged = 0;
};

class TCallsTable : public TShellObserver {
public:
    static constexpr size_t DefaultMaxCalls = 10000;
    // The longest number or state a row keeps; longer ones end in "… (N bytes cut)".
    static constexpr size_t MaxCallTextSize = 256;

    explicit TCallsTable(size_t MaxCalls = DefaultMaxCalls);

    // One port event of the named system, in the port's posting order.
    void AddEvent(const std::string& System, const TPortMonitorEvent& Event);
    void AddEvent(THistoryEvent Event);
    // The system's server stopped, its link was lost or it went: its calls
    // still going end as interrupted at their last event.
    void InterruptSystem(const std::string& System);

    // A smaller bound drops the oldest rows at once; 0 counts as 1.
    void SetMaxCalls(size_t MaxCalls);
    size_t MaxCalls() const { return FMaxCalls; }

    size_t Count() const { return FRows.size(); }
    // Index 0 is the oldest call kept.
    const THistoryCall& Row(size_t Index) const { return FRows[Index]; }
    // The row of the call with this id; -1 when it is not kept.
    ptrdiff_t IndexOf(int64_t CallId) const;
    // Calls that left the table to keep it bounded.
    uint64_t DroppedCount() const { return FDropped; }

    bool HasChanges() const;
    TCallsTableChanges TakeChanges();
    // The rows as of the last TakeChanges, for a view between two looks:
    // ShownRow is null for a row that left the table since.
    size_t ShownCount() const { return static_cast<size_t>(FShownEnd - FShownFirst); }
    const THistoryCall* ShownRow(size_t Index) const;

    // TShellObserver.
    void PortEvent(TPort& Port, const TPortMonitorEvent& Event) override;
    void SystemStopped(TPortSystem& System) override;
    void SystemForgotten(TPortSystem& System) override;

private:
    void Apply(THistoryCall&& Call);
    void Trim();
    void Changed(uint64_t Seq);

    THistoryCallTracker FTracker;
    size_t FMaxCalls;
    std::deque<THistoryCall> FRows;
    std::unordered_map<int64_t, uint64_t> FSeqById; // kept rows by call id
    uint64_t FFirstSeq = 0;                         // sequence number of FRows.front()
    uint64_t FDropped = 0;
    // What the view knows: rows [FShownFirst, FShownEnd) by sequence number,
    // and the known rows changed since.
    uint64_t FShownFirst = 0;
    uint64_t FShownEnd = 0;
    bool FAnyChanged = false;
    uint64_t FChangedFirst = 0;
    uint64_t FChangedLast = 0;
};

} // namespace tessaline
