/*
 * Gives each port event the id of its call and keeps one summary per open call in FOpen, keyed by
 * (system, port). A new-call event closes any call still open on that port as NextCall and opens
 * another; an ending call event closes it as Ended; other events extend the end time and read
 * state and prompt lines. Open summaries that change are remembered by pointer in FTouched, while
 * closed ones are moved into FChanged by id, and TakeChanged hands out both.
 */
#include "history/HistoryCallTracker.h"

#include "core/PortTextParsers.h"

#include <random>
#include <string_view>

namespace tessaline {

namespace {

// The port texts that carry a state and a played prompt (as the port items read them).
constexpr std::string_view StateMarker = "State - ";
constexpr std::string_view PromptMarker = "Prompt Name - ";

// Call ids: a random base per recorder and a counter below it, so recorders
// writing one database do not collide.
constexpr int CounterBits = 23;

} // namespace

// The first base is drawn here, so the first id is used up at construction.
THistoryCallTracker::THistoryCallTracker() {
    NextId();
}

int64_t THistoryCallTracker::NextId() {
    // A new base is drawn on first use and once the counter reaches 2^23 - 1, so the counter
    // always fits the low 23 bits: counter 5 under base B gives id B | 5.
    if (FIdBase == 0 || FIdCounter >= (int64_t{1} << CounterBits) - 1) {
        std::random_device Random;
        const uint64_t Bits =
            (static_cast<uint64_t>(Random()) << 32 | Random()) & ((uint64_t{1} << 40) - 1);
        // Setting the lowest of the 40 random bits keeps the base nonzero, so FIdBase == 0 means
        // only "not drawn yet"; bits 23 to 62 keep every id positive.
        FIdBase = static_cast<int64_t>((Bits | 1) << CounterBits);
        FIdCounter = 0;
    }
    return FIdBase | ++FIdCounter;
}

void THistoryCallTracker::Closed(THistoryCall& Call) {
    // Dropped from FTouched first, because callers erase the FOpen entry that pointer refers to; a
    // later close of the same id replaces the moved summary.
    FTouched.erase(&Call);
    FChanged.insert_or_assign(Call.Id, std::move(Call));
}

void THistoryCallTracker::Track(THistoryEvent& Event) {
    const auto Key = std::make_pair(Event.System, Event.Port);
    auto It = FOpen.find(Key);
    // A new call on a port whose previous call never reported its end: that call closes as
    // NextCall, ending no earlier than this event.
    if (Event.Kind == pmkCall && !Event.CallEnded) {
        if (It != FOpen.end()) {
            It->second.EndUtcMs = std::max(It->second.EndUtcMs, Event.UtcMs);
            It->second.HowEnded = THistoryCallEnd::NextCall;
            Closed(It->second);
            FOpen.erase(It);
        }
        // Past the limit the call is not followed, and its later events find no entry and keep
        // CallId 0.
        if (FOpen.size() >= MaxOpenCalls) {
            Event.CallId = 0;
            return;
        }
        THistoryCall Call;
        Call.Id = NextId();
        Call.System = Event.System;
        Call.Port = Event.Port;
        Call.StartUtcMs = Call.EndUtcMs = Event.UtcMs;
        Call.OffsetMinutes = Event.OffsetMinutes;
        Call.Trunk = Event.Trunk;
        Call.DialedNumber = Event.DialedNumber;
        Call.CallingNumber = Event.CallingNumber;
        Call.ForwardedNumber = Event.ForwardedNumber;
        Call.Reason = Event.Reason;
        Call.Origin = Event.Origin;
        Event.CallId = Call.Id;
        // std::map nodes do not move, so the pointer kept by Touched stays valid until the entry
        // is erased.
        Touched(FOpen.emplace(Key, std::move(Call)).first->second);
        return;
    }
    if (It == FOpen.end()) {
        Event.CallId = 0;
        return;
    }
    THistoryCall& Call = It->second;
    Event.CallId = Call.Id;
    Call.EndUtcMs = std::max(Call.EndUtcMs, Event.UtcMs);
    // Only ended call events reach this point, so the call closes as Ended.
    if (Event.Kind == pmkCall) {
        Call.HowEnded = THistoryCallEnd::Ended;
        Closed(Call);
        FOpen.erase(It);
        return;
    }
    // The remainder after the marker is cut at its first '!': a remainder "Menu!2" leaves
    // LastState "Menu".
    if (Event.Text.starts_with(StateMarker)) {
        const std::string State = RemoveMarker(Event.Text, StateMarker);
        if (!State.empty())
            Call.LastState = State.substr(0, State.find('!'));
    }
    // Counted wherever the marker appears in the text, not only at its start.
    if (Event.Text.find(PromptMarker) != std::string::npos)
        ++Call.PromptsPlayed;
    Touched(Call);
}

void THistoryCallTracker::InterruptAll() {
    for (auto& [Key, Call] : FOpen) {
        Call.HowEnded = THistoryCallEnd::Interrupted;
        Closed(Call);
    }
    FOpen.clear();
}

void THistoryCallTracker::InterruptSystem(const std::string& System) {
    // The empty port name sorts first, so lower_bound lands on the system's first entry, and its
    // entries follow one another in key order.
    auto It = FOpen.lower_bound(std::make_pair(System, std::string()));
    while (It != FOpen.end() && It->first.first == System) {
        It->second.HowEnded = THistoryCallEnd::Interrupted;
        Closed(It->second);
        It = FOpen.erase(It);
    }
}

// Open summaries are copied, since they stay in FOpen; closed ones are moved out. A call touched
// and then closed appears once, since Closed removed it from FTouched.
std::vector<THistoryCall> THistoryCallTracker::TakeChanged() {
    std::vector<THistoryCall> Calls;
    Calls.reserve(FChanged.size() + FTouched.size());
    for (const THistoryCall* Call : FTouched)
        Calls.push_back(*Call);
    FTouched.clear();
    for (auto& [Id, Call] : FChanged)
        Calls.push_back(std::move(Call));
    FChanged.clear();
    return Calls;
}

} // namespace tessaline
