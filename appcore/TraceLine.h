// One line of a port trace window (TDataLineObj) and its kinds. Plain data,
// made off the toolkit by the trace-line builder; the window shows it and
// makes its displayed texts, in the language shown, only when the view asks.
#pragma once

#include "platform/DateTime.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tessaline {

enum TDataLineKind : uint8_t {
    dlkApplication = 0,     // application message (event kind 0)
    dlkConversation = 1,    // conversation message (event kind 2)
    dlkDisplay = 2,         // display message (event kind 1)
    dlkPromptText = 3,      // the text of a played prompt, indented
    dlkCallHeader = 4,      // start of a call, or the first line after opening or clearing
    dlkServerStopped = 5,   // the server stopped
    dlkServerRestarted = 6, // the server runs again
    dlkDroppedEvents = 7,   // the monitor's queue was full and events were lost
};
constexpr int DataLineKindCount = 8;

// The icon of each kind; the first seven are fixed by the trace window's icon list.
constexpr int DataLineIconIndex(TDataLineKind Kind) {
    constexpr int Icons[DataLineKindCount] = {2, 0, 1, 4, 3, 5, 6, 7};
    return Kind < DataLineKindCount ? Icons[Kind] : 2;
}

// Kinds drawn in bold in the Message column.
constexpr bool DataLineIsBold(TDataLineKind Kind) {
    return Kind >= dlkPromptText;
}

// What a line's Message column says when that is not the event's own text:
// kept untranslated, so the line reads in the language shown whenever it is
// drawn (TraceLineText, appcore/TraceLineBuilder.h).
enum TDataLineText : uint8_t {
    dltMessage = 0,        // Message as it is
    dltNewCall = 1,        // a new call's header, from Call
    dltPortIdle = 2,       // the first header of an empty window on an idle port
    dltCallInProgress = 3, // the first header of an empty window on a busy port
};

// The numbers of a new call, as its header shows them.
struct TDataLineCall {
    int32_t Trunk = 0;
    std::string CallingNumber;
    std::string DialedNumber;
    std::string ForwardedNumber;
    int32_t Reason = 0;
    int32_t Origin = 0;
};

struct TDataLineObj {
    std::string PromptFile; // the prompt or stream file played on this line, when known
    TDataLineKind LineKind = dlkApplication;
    TDateTime Time = 0;        // the event's time (server lines: when the line was added)
    std::string Message;       // the event text, or the call header text
    std::string PromptText;    // the text of the prompt played on this line, when known
    std::string StateName;     // the conversation state named on this line
    std::string StateDetail;   // its part after "!"
    uint64_t DroppedCount = 0; // dlkDroppedEvents: how many events were lost
    // Header lines: what they say, translated when shown; Message holds the
    // same untranslated, for readers that want the line's meaning as text.
    TDataLineText Text = dltMessage;
    std::shared_ptr<const TDataLineCall> Call; // dltNewCall: the call's numbers
};

} // namespace tessaline
