// Follows the calls in a stream of event records: gives each event the call
// it belongs to and keeps one summary per call, from its new-call event to
// its end. Used by the recorder's thread alone.
#pragma once

#include "history/HistoryRecord.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tessaline {

class THistoryCallTracker {
public:
    THistoryCallTracker();

    // Sets Event.CallId and updates the summary of the port's call.
    void Track(THistoryEvent& Event);
    // Every open call ends as interrupted at its last event (recording stops).
    void InterruptAll();
    // The system's open calls end so (its server stopped, its link was lost
    // or it went); its next events begin afresh.
    void InterruptSystem(const std::string& System);
    // The summaries that changed since the last call, each once.
    std::vector<THistoryCall> TakeChanged();

    // Calls followed at once; past it a new call goes unsummarised (its
    // events keep CallId 0), so a flood of port names cannot grow memory.
    static constexpr size_t MaxOpenCalls = 100000;

private:
    int64_t NextId();
    // An open call changed (copied when the changes are taken) / a call closed.
    void Touched(THistoryCall& Call) { FTouched.insert(&Call); }
    void Closed(THistoryCall& Call);

    std::map<std::pair<std::string, std::string>, THistoryCall> FOpen; // by (system, port)
    std::unordered_set<THistoryCall*> FTouched;                        // entries of FOpen
    std::unordered_map<int64_t, THistoryCall> FChanged;                // closed ones
    int64_t FIdBase = 0;
    int64_t FIdCounter = 0;
};

} // namespace tessaline
