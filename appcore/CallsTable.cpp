/*
 * Keeps every call as a row in one ordered map, keyed by a counter that only rises. Rows are fed
 * by the history call tracker under a single mutex and bounded fairly per system. Side indexes map
 * call ids to keys and each system to its keys, oldest first, which serve Trim, IndexOf and
 * PortCalls. FShownEnd splits the rows the view has already seen from new ones: TakeChanges hands
 * over removals, changes and additions, then moves the split up. TCallsShownRows replays each
 * batch on the view's own copy and finds rows by binary search on key.
 */
#include "appcore/CallsTable.h"

#include "core/PortMonitorEvent.h"
#include "platform/AsciiText.h"
#include "platform/TextCut.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace tessaline {

namespace {

bool ContainsText(std::string_view Text, std::string_view Part) {
    if (Part.empty())
        return true;
    // Case is folded byte by byte, so only ASCII letters match across case. For example, "busy" is
    // found in "Line BUSY".
    const auto Found = std::search(Text.begin(), Text.end(), Part.begin(), Part.end(),
                                   [](char A, char B) { return AsciiLower(A) == AsciiLower(B); });
    return Found != Text.end();
}

constexpr int64_t NsPerMs = 1'000'000;

} // namespace

bool TCallsFilter::Matches(const THistoryCall& Call) const {
    if (OnlyActive && Call.HowEnded != THistoryCallEnd::Open)
        return false;
    if (!ContainsText(Call.System, System) || !ContainsText(Call.Port, Port))
        return false;
    return Number.empty() || ContainsText(Call.CallingNumber, Number) ||
           ContainsText(Call.DialedNumber, Number) || ContainsText(Call.ForwardedNumber, Number);
}

TCallsTable::TCallsTable(size_t MaxCalls, TClock Clock)
    : FClock(Clock ? std::move(Clock) : TClock(PortEventClockNs)),
      FMaxCalls(std::max<size_t>(MaxCalls, 1)) {}

int64_t TCallsTable::NowNs() const {
    return FClock();
}

void TCallsTable::RecordEvent(const std::string& System, const TPortMonitorEvent& Event,
                              const std::string& /*PromptText: not part of a call's row*/) {
    AddEvent(System, Event);
}

void TCallsTable::AddEvent(const std::string& System, const TPortMonitorEvent& Event) {
    // Made before the lock: only the tracking needs it.
    THistoryEvent Record = HistoryEventFromPortEvent(System, Event);
    // TakenNs is read before the lock is taken, so time spent waiting for the lock is not part of
    // the lag.
    const int64_t TakenNs = FClock();
    const std::lock_guard Lock(FLock);
    AddLocked(Record, Event.Arrived, TakenNs);
}

void TCallsTable::AddEvent(THistoryEvent Event, int64_t ArrivedNs) {
    const int64_t TakenNs = FClock();
    const std::lock_guard Lock(FLock);
    AddLocked(Event, ArrivedNs, TakenNs);
}

void TCallsTable::AddLocked(THistoryEvent& Event, int64_t ArrivedNs, int64_t TakenNs) {
    // Every event moves its system's time, and an open call's last time.
    TSystemTime& Time = FTimes[Event.System];
    Time.LatestUtcMs = Event.UtcMs;
    Time.TakenNs = TakenNs;
    // With MaxRecordLagMs at 2000, the limit is 2,000,000,000 ns. An event taken 2.5 s after it
    // arrived marks its system as lagging, and an ArrivedNs of 0 never does.
    Time.Lagging = ArrivedNs != 0 && TakenNs - ArrivedNs > MaxRecordLagMs * NsPerMs;
    // One event can change several calls. Each one is applied while the lock is still held, so no
    // reader ever sees only part of them.
    FTracker.Track(Event);
    for (THistoryCall& Call : FTracker.TakeChanged())
        Apply(std::move(Call));
}

void TCallsTable::RecordSystemStopped(const std::string& System) {
    const std::lock_guard Lock(FLock);
    FTracker.InterruptSystem(System);
    for (THistoryCall& Call : FTracker.TakeChanged())
        Apply(std::move(Call));
    // The system's time entry is erased after its interrupted calls are applied, so SystemTimes no
    // longer lists it. Its rows stay until they are trimmed.
    FTimes.erase(System);
}

void TCallsTable::Apply(THistoryCall&& Call) {
    for (std::string* Text :
         {&Call.CallingNumber, &Call.DialedNumber, &Call.ForwardedNumber, &Call.LastState})
        CutText(*Text, MaxCallTextSize);
    const auto It = FKeyById.find(Call.Id);
    if (It == FKeyById.end()) {
        // A call this table has not seen begins: the tracker reports it open.
        // A known call that left to keep the table bounded is not taken back.
        if (Call.HowEnded != THistoryCallEnd::Open)
            return;
        // FNextKey only rises, so inserting at the end keeps FRows in start order, and the front
        // of a system's deque is always its oldest key.
        const uint64_t Key = FNextKey++;
        FKeyById.emplace(Call.Id, Key);
        FSystems[Call.System].Keys.push_back(Key);
        FRows.emplace_hint(FRows.end(), Key, std::move(Call));
        Trim();
        return;
    }
    const auto Row = FRows.find(It->second);
    // A call that ended stays so: the tracker ends a call once.
    if (Row == FRows.end() || Row->second.HowEnded != THistoryCallEnd::Open)
        return;
    // The tracker's newer summary replaces the whole row. Changed records the key only if the view
    // already has the row.
    Row->second = std::move(Call);
    Changed(Row->first);
}

void TCallsTable::SetMaxCalls(size_t MaxCalls) {
    const std::lock_guard Lock(FLock);
    FMaxCalls = std::max<size_t>(MaxCalls, 1);
    Trim();
}

size_t TCallsTable::MaxCalls() const {
    const std::lock_guard Lock(FLock);
    return FMaxCalls;
}

void TCallsTable::Trim() {
    while (FRows.size() > FMaxCalls) {
        // The system holding the most rows gives up its oldest; of systems
        // holding as many, the one whose oldest call is the oldest. A few
        // tens of systems: a look at each costs less than keeping them sorted.
        auto Busiest = FSystems.begin();
        for (auto It = FSystems.begin(); It != FSystems.end(); ++It) {
            const size_t Held = It->second.Keys.size();
            const size_t Most = Busiest->second.Keys.size();
            // Ties go to the smaller front key, which is the older call. For example, system A
            // with keys 3 and 7 and system B with keys 5 and 9 both hold two rows, so A gives up
            // key 3.
            if (Held > Most ||
                (Held == Most && It->second.Keys.front() < Busiest->second.Keys.front()))
                Busiest = It;
        }
        const uint64_t Key = Busiest->second.Keys.front();
        Busiest->second.Keys.pop_front();
        if (Busiest->second.Keys.empty())
            FSystems.erase(Busiest);
        const auto Row = FRows.find(Key);
        FKeyById.erase(Row->second.Id);
        FRows.erase(Row);
        ++FDropped;
        // A key below FShownEnd has already been handed to the view, so it is reported as removed
        // and any pending change for it is dropped. A newer row simply never shows up in Added.
        if (Key < FShownEnd) {
            FRemoved.push_back(Key);
            FChanged.erase(Key);
        }
    }
}

void TCallsTable::Changed(uint64_t Key) {
    if (Key < FShownEnd) // else the view learns of it as an added row
        FChanged.insert(Key);
}

size_t TCallsTable::Count() const {
    const std::lock_guard Lock(FLock);
    return FRows.size();
}

THistoryCall TCallsTable::Row(size_t Index) const {
    const std::lock_guard Lock(FLock);
    if (Index >= FRows.size())
        return {};
    return std::next(FRows.begin(), static_cast<ptrdiff_t>(Index))->second;
}

std::vector<THistoryCall> TCallsTable::Rows() const {
    const std::lock_guard Lock(FLock);
    std::vector<THistoryCall> Calls;
    Calls.reserve(FRows.size());
    for (const auto& [Key, Call] : FRows)
        Calls.push_back(Call);
    return Calls;
}

std::vector<THistoryCall> TCallsTable::PortCalls(const std::string& System,
                                                 const std::string& Port) const {
    const std::lock_guard Lock(FLock);
    std::vector<THistoryCall> Calls;
    const auto Held = FSystems.find(System);
    if (Held == FSystems.end())
        return Calls;
    for (const uint64_t Key : Held->second.Keys) {
        const auto Row = FRows.find(Key);
        if (Row != FRows.end() && Row->second.Port == Port)
            Calls.push_back(Row->second);
    }
    return Calls;
}

ptrdiff_t TCallsTable::IndexOf(int64_t CallId) const {
    const std::lock_guard Lock(FLock);
    const auto It = FKeyById.find(CallId);
    if (It == FKeyById.end())
        return -1;
    // FKeyById and FRows are updated together in Apply and Trim, so the key has a row here. Its
    // position is found by walking from the start of FRows.
    return std::distance(FRows.begin(), FRows.find(It->second));
}

uint64_t TCallsTable::DroppedCount() const {
    const std::lock_guard Lock(FLock);
    return FDropped;
}

bool TCallsTable::HasChanges() const {
    const std::lock_guard Lock(FLock);
    return !FRemoved.empty() || !FChanged.empty() ||
           (!FRows.empty() && FRows.rbegin()->first >= FShownEnd);
}

TCallsTableChanges TCallsTable::TakeChanges() {
    TCallsTableChanges Changes;
    std::vector<uint64_t> ChangedKeys;
    {
        const std::lock_guard Lock(FLock);
        Changes.Removed.swap(FRemoved);
        ChangedKeys.assign(FChanged.begin(), FChanged.end());
        FChanged.clear();
        // An unordered set has no order, so the changed keys are sorted to hand the changes over
        // in key order.
        std::sort(ChangedKeys.begin(), ChangedKeys.end());
        Changes.Changed.reserve(ChangedKeys.size());
        for (const uint64_t Key : ChangedKeys)
            if (const auto Row = FRows.find(Key); Row != FRows.end())
                Changes.Changed.push_back({Key, Row->second});
        for (auto Row = FRows.lower_bound(FShownEnd); Row != FRows.end(); ++Row)
            Changes.Added.push_back({Row->first, Row->second});
        // Every key below FNextKey is now known to the view. Later edits to these rows go to
        // FChanged, and newer rows go to Added.
        FShownEnd = FNextKey;
    }
    // FRemoved fills in trim order, which need not be key order. The sort runs after the lock is
    // released, on a vector that no one else can reach.
    std::sort(Changes.Removed.begin(), Changes.Removed.end());
    return Changes;
}

std::unordered_map<std::string, int64_t> TCallsTable::SystemTimes() const {
    const int64_t Now = FClock();
    const std::lock_guard Lock(FLock);
    std::unordered_map<std::string, int64_t> Times;
    Times.reserve(FTimes.size());
    for (const auto& [System, Time] : FTimes) {
        // A lagging system gets no idle time. Otherwise the time since the table took its latest
        // event is added, clamped at zero. For example, a latest time of 10,000 ms taken 3.5 s ago
        // gives 13,500 ms, and the division drops any fraction of a millisecond.
        const int64_t Idle = Time.Lagging ? 0 : std::max<int64_t>(Now - Time.TakenNs, 0);
        Times.emplace(System, Time.LatestUtcMs + Idle / NsPerMs);
    }
    return Times;
}

// --- TCallsShownRows ------------------------------------------------------

size_t TCallsShownRows::Find(uint64_t Key) const {
    // Removing rows keeps their order and appended rows carry higher keys, so FRows stays in
    // ascending key order and a binary search finds a key.
    const auto It = std::lower_bound(
        FRows.begin(), FRows.end(), Key,
        [](const TCallsTableRow& Row, uint64_t Wanted) { return Row.Key < Wanted; });
    return It != FRows.end() && It->Key == Key ? static_cast<size_t>(It - FRows.begin())
                                               : FRows.size();
}

std::vector<std::pair<size_t, size_t>>
TCallsShownRows::RemovedRuns(const std::vector<uint64_t>& Keys) const {
    std::vector<std::pair<size_t, size_t>> Runs;
    for (const uint64_t Key : Keys) {
        const size_t At = Find(Key);
        if (At == FRows.size())
            continue;
        // Keys ascend, so their positions do too, and a position right after the last run's end
        // extends that run. For example, positions 2, 3, 4 and 8 give runs (2,4) and (8,8), which
        // are reversed to (8,8) then (2,4).
        if (!Runs.empty() && Runs.back().second + 1 == At)
            Runs.back().second = At;
        else
            Runs.emplace_back(At, At);
    }
    std::reverse(Runs.begin(), Runs.end());
    return Runs;
}

void TCallsShownRows::Remove(size_t First, size_t Last) {
    if (First > Last || Last >= FRows.size())
        return;
    FRows.erase(FRows.begin() + static_cast<ptrdiff_t>(First),
                FRows.begin() + static_cast<ptrdiff_t>(Last) + 1);
}

std::optional<std::pair<size_t, size_t>>
TCallsShownRows::Change(std::vector<TCallsTableRow>& Rows) {
    std::optional<std::pair<size_t, size_t>> Range;
    for (TCallsTableRow& Row : Rows) {
        const size_t At = Find(Row.Key);
        if (At == FRows.size())
            continue;
        FRows[At].Call = std::move(Row.Call);
        // The range spans from the lowest to the highest changed position, so unchanged rows in
        // between are included. For example, changes at 1 and 6 give (1,6).
        if (!Range)
            Range.emplace(At, At);
        Range->first = std::min(Range->first, At);
        Range->second = std::max(Range->second, At);
    }
    return Range;
}

void TCallsShownRows::Append(std::vector<TCallsTableRow>& Rows) {
    for (TCallsTableRow& Row : Rows)
        FRows.push_back(std::move(Row));
}

} // namespace tessaline
