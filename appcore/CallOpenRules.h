// Where a call the calls view lists is shown when the user opens it, without
// a window: the port's live trace window when it holds the call, otherwise
// the call history's record of it, read-only; and the status bar's text when
// neither does. Qt-free, so the rules are tested without a display.
//
// The calls table and the history's recorder follow the calls apart and
// number them apart: the history's record of a call is the one of the same
// system and port that began at the same instant.
//
// A call that has just begun may not be stored yet (the recorder writes in
// batches). The lookup does not wait for the recorder: it says so, and the
// user opens the call again a moment later.
#pragma once

#include "history/HistoryRecord.h"
#include "history/HistoryRecorder.h"
#include "history/HistorySearch.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaline {

// Why the port's live trace window does not show the call.
enum class TLiveCallTrace : uint8_t {
    PortGone,        // the port (or its system) is no longer open
    NoWindow,        // the port has no trace window open
    WindowLacksCall, // its window began after the call, or let it go
};

// Why the call history did not give the call.
enum class TCallHistoryMissReason : uint8_t {
    RecordingOff, // recording is off by choice
    Unreadable,   // the search failed
    NotWritten,   // the recorder cannot write now
    NotStoredYet, // events were still waiting to be written when it was asked
    NotHeld,      // everything recorded before was stored, and the call is not
};
struct TCallHistoryMiss {
    TCallHistoryMissReason Reason = TCallHistoryMissReason::NotHeld;
    std::string Detail; // the error, where there is one
};

// The search that finds the history's record of Call: the calls of its port
// that began at its start.
THistoryCriteria HistoryCallCriteria(const THistoryCall& Call);

// The history's record of Call among Found; its end is the later of the
// two, so that the events of an open call written since its record was are
// read too. nullopt when none matches.
std::optional<THistoryCall> MatchHistoryCall(const std::vector<THistoryCall>& Found,
                                             const THistoryCall& Call);

// Why the history lacks the call: Recording and Recorder are the history's
// state when the search was asked, Error the search's.
TCallHistoryMiss CallHistoryMiss(bool Recording, const THistoryRecorderStatus& Recorder,
                                 const std::string& Error);

// The status bar's text for a call shown nowhere: what the live window
// lacks, then what the history lacks; translated.
std::string CallNotShownText(TLiveCallTrace Live, const TCallHistoryMiss& Miss,
                             const THistoryCall& Call);

} // namespace tessaline
