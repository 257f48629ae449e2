// What the call history keeps: one row per port event and one summary row per
// call. The system and port travel as names, so the application's shell and
// the headless trace command feed the recorder alike. Qt-free.
#pragma once

#include "core/PortMonitorEvent.h"

#include <cstdint>
#include <string>

namespace tessaline {

// One recorded port event.
struct THistoryEvent {
    std::string System;        // the system's name
    std::string Port;          // the port item's name
    int64_t UtcMs = 0;         // milliseconds since 1970-01-01 UTC
    int32_t OffsetMinutes = 0; // local time minus UTC when the event happened
    TPortMessageKind Kind = pmkApplication;
    std::string Text;       // the event's text; empty for call events
    std::string PromptText; // the played prompt's spoken text, where known
    int32_t Trunk = 0;      // new call only, as in the port event
    std::string DialedNumber;
    std::string CallingNumber;
    std::string ForwardedNumber;
    int32_t Reason = 0;
    int32_t Origin = 0;
    bool CallEnded = false;
    // The call the event belongs to (0: none open on its port when it
    // happened); the recorder sets it.
    int64_t CallId = 0;
};

// How a call's summary came to an end.
enum class THistoryCallEnd : uint8_t {
    Open = 0,        // still going (or the recorder has not seen its end yet)
    Ended = 1,       // the source reported its end
    NextCall = 2,    // a new call began on the port without an end before it
    Interrupted = 3, // recording stopped while the call was going
};
const char* HistoryCallEndName(THistoryCallEnd End);

// One call: from its new-call event to its end.
struct THistoryCall {
    int64_t Id = 0; // unique across recorders writing one database
    std::string System;
    std::string Port;
    int64_t StartUtcMs = 0;
    int64_t EndUtcMs = 0; // the last event seen while Open
    int32_t OffsetMinutes = 0;
    int32_t Trunk = 0;
    std::string DialedNumber;
    std::string CallingNumber;
    std::string ForwardedNumber;
    int32_t Reason = 0;
    int32_t Origin = 0;
    std::string LastState;     // the last "State - Name" the port reported in the call
    int32_t PromptsPlayed = 0; // prompt lines seen in the call
    THistoryCallEnd HowEnded = THistoryCallEnd::Open;

    int64_t DurationMs() const { return EndUtcMs - StartUtcMs; }
};

// The record of a port event of the named system; Port gives the port's name
// (an event always has a port once posted; a missing one gives an empty name).
// Time is the event's local time: the UTC instant and the offset follow from
// the machine's time zone.
THistoryEvent HistoryEventFromPortEvent(const std::string& System, const TPortMonitorEvent& Event,
                                        const std::string& PromptText = {});

// The local date-time <-> UTC milliseconds, through the machine's time zone.
int64_t LocalDateTimeToUtcMs(TDateTime Local);
TDateTime UtcMsToLocalDateTime(int64_t UtcMs, int32_t OffsetMinutes);
int32_t LocalOffsetMinutes(TDateTime Local, int64_t UtcMs);

// The port event an event record stands for (its Port stays empty: callers
// pass the port name beside it to the trace line formats).
TPortMonitorEvent HistoryEventToPortEvent(const THistoryEvent& Event);

// Memory a queued record holds, counted against the recorder's byte limit.
size_t HistoryEventBytes(const THistoryEvent& Event);

} // namespace tessaline
