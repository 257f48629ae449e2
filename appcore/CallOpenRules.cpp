/*
 * Turns a call from the calls table into a history search, picks the call's record out of what the
 * search found, and, when nothing shows the call, works out why and writes the status-bar text. A
 * caller searches with HistoryCallCriteria, matches the results with MatchHistoryCall, and on
 * nullopt passes CallHistoryMiss's answer to CallNotShownText.
 */
#include "appcore/CallOpenRules.h"

#include "appcore/ShellTexts.h"

#include <algorithm>

namespace tessaline {

THistoryCriteria HistoryCallCriteria(const THistoryCall& Call) {
    THistoryCriteria Criteria;
    Criteria.System = Call.System;
    Criteria.Ports = {Call.Port};
    Criteria.SinceUtcMs = Call.StartUtcMs;
    // Since and Until span one millisecond starting at the call's start. For example, a start of
    // 1000 searches from 1000 to 1001.
    Criteria.UntilUtcMs = Call.StartUtcMs + 1;
    // More than one only when several recorders write one database.
    Criteria.Count = 16;
    return Criteria;
}

std::optional<THistoryCall> MatchHistoryCall(const std::vector<THistoryCall>& Found,
                                             const THistoryCall& Call) {
    // Only a call with the same system, the same port and the exact start millisecond counts as
    // the record. If several match, the first one found wins.
    const auto It = std::find_if(Found.begin(), Found.end(), [&](const THistoryCall& Stored) {
        return Stored.System == Call.System && Stored.Port == Call.Port &&
               Stored.StartUtcMs == Call.StartUtcMs;
    });
    if (It == Found.end())
        return std::nullopt;
    THistoryCall Stored = *It;
    // The stored record may end earlier than the live call, for example a stored end of 5000
    // against a live end of 7000. The later of the two, 7000, is kept.
    Stored.EndUtcMs = std::max(Stored.EndUtcMs, Call.EndUtcMs);
    return Stored;
}

TCallHistoryMiss CallHistoryMiss(bool Recording, const THistoryRecorderStatus& Recorder,
                                 const std::string& Error) {
    // Off by choice, the default file was searched: whatever it says, the
    // call was not recorded while it ran.
    using R = TCallHistoryMissReason;
    if (!Recording)
        return {R::RecordingOff, {}};
    // A failed search outranks whatever the recorder's state says.
    if (!Error.empty())
        return {R::Unreadable, Error};
    switch (Recorder.State) {
    case THistoryRecorderState::Retrying:
    case THistoryRecorderState::Off:
        return {R::NotWritten, Recorder.LastError};
    case THistoryRecorderState::Opening:
        return {R::NotStoredYet, {}};
    case THistoryRecorderState::Recording:
    case THistoryRecorderState::Stopped:
        break;
    }
    // If the recorder is running or stopped, events still in its queue may hold the call. A queue
    // count above zero therefore means not stored yet, and an empty queue means the history lacks
    // the call.
    return {Recorder.Queued > 0 ? R::NotStoredYet : R::NotHeld, {}};
}

std::string CallNotShownText(TLiveCallTrace Live, const TCallHistoryMiss& Miss,
                             const THistoryCall& Call) {
    std::string Text;
    switch (Live) {
    case TLiveCallTrace::PortGone:
        Text = TranslateFill("The port %s of %s is no longer open.", Call.Port, Call.System);
        break;
    case TLiveCallTrace::NoWindow:
        Text = TranslateFill("No trace window of %s holds the call.", Call.Port);
        break;
    case TLiveCallTrace::WindowLacksCall:
        Text = TranslateFill("The trace window of %s no longer holds the call.", Call.Port);
        break;
    }
    // A single space joins the live sentence and the history sentence, for example "No trace
    // window of 3 holds the call. The call history does not hold it either."
    Text += ' ';
    switch (Miss.Reason) {
    case TCallHistoryMissReason::RecordingOff:
        Text += TranslateText("The call history does not hold it either: recording is off.");
        break;
    case TCallHistoryMissReason::Unreadable:
        Text += TranslateFill("The call history cannot be read: %s", Miss.Detail);
        break;
    case TCallHistoryMissReason::NotWritten:
        Text += TranslateFill("The call history does not hold it either: it cannot be written "
                              "now (%s).",
                              Miss.Detail);
        break;
    case TCallHistoryMissReason::NotStoredYet:
        Text += TranslateText("The call history has not stored it yet: open it again in a moment.");
        break;
    case TCallHistoryMissReason::NotHeld:
        Text += TranslateText("The call history does not hold it either.");
        break;
    }
    return Text;
}

} // namespace tessaline
