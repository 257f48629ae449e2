// The port event record and the small types around it: message kinds and
// their sets, delivery modes, and the monitor's exceptions.
#pragma once

#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/TextCut.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tessaline {

class TCustomPortItem;

enum TPortMessageKind : uint8_t {
    pmkApplication = 0,
    pmkDisplay = 1,
    pmkConversation = 2,
    pmkCall = 3,
};
constexpr int PortMessageKindCount = 4;

// Short names, as written in the trace log files.
inline const char* PortMessageKindShortName(TPortMessageKind Kind) {
    static constexpr std::array<const char*, PortMessageKindCount> Names{"Appl", "Disp", "Conv",
                                                                         "Call"};
    return Kind < PortMessageKindCount ? Names[Kind] : "";
}

// A set of message kinds in one byte, bit n standing for kind n.
class TPortMessageKinds {
public:
    constexpr TPortMessageKinds() = default;
    constexpr TPortMessageKinds(std::initializer_list<TPortMessageKind> Kinds) {
        for (const auto Kind : Kinds)
            Include(Kind);
    }
    static constexpr TPortMessageKinds FromByte(uint8_t Value) {
        TPortMessageKinds Set;
        Set.FBits = Value;
        return Set;
    }
    static constexpr TPortMessageKinds All() { return FromByte(0x0F); }

    constexpr bool Contains(TPortMessageKind Kind) const { return (FBits >> Kind) & 1U; }
    constexpr void Include(TPortMessageKind Kind) {
        FBits = static_cast<uint8_t>(FBits | 1U << Kind);
    }
    constexpr void Exclude(TPortMessageKind Kind) {
        FBits = static_cast<uint8_t>(FBits & ~(1U << Kind));
    }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr uint8_t ToByte() const { return FBits; }
    constexpr bool operator==(const TPortMessageKinds&) const = default;

private:
    uint8_t FBits = 0;
};
static_assert(sizeof(TPortMessageKinds) == 1);

enum TPortEventDelivery : uint8_t {
    pedNone = 0,         // nothing handed out; events wait in the queue
    pedThread = 1,       // listeners run on the generator thread
    pedSynchronized = 2, // listeners run on the main thread, one blocking call per event
};

// What a message's text says, read once on the generator thread
// (ParseEventTexts) and carried with the event, so the listeners on the main
// thread never read the text again. All empty for a call event.
struct TPortEventTexts {
    bool Parsed = false;    // filled in; an event made by hand is read when used
    bool Idle = false;      // the text is the port's idle text
    bool HasState = false;  // "State - Name!Detail" at the start
    bool HasPrompt = false; // "Prompt Name - <path>" anywhere
    bool HasStream = false; // "$Stream - " anywhere
    std::string StateName;
    std::string StateDetail;
    std::string PromptName; // the path made canonical
    std::string StreamName;
    std::string StreamPath; // the stream's file: the server's stream folder, then the name
};

// One port event. Fields a kind does not use are zero or empty.
struct TPortMonitorEvent {
    TPortMessageKind Kind = pmkApplication;
    std::string Text;                // kinds 0 to 2
    TCustomPortItem* Port = nullptr; // not owned; never empty once posted
    TDateTime Time = 0;              // local time the source produced or received it
    int32_t Trunk = 0;               // new call only
    std::string DialedNumber;        // new call only
    std::string CallingNumber;       // new call only
    std::string ForwardedNumber;     // new call only
    int32_t Reason = 0;              // new call only: forwarding reason, as the source says
    int32_t Origin = 0;              // new call only: call origin, as the source says
    bool CallEnded = false;          // kind 3: false for a new call, true for its end
    // When the monitor took the event in (PostEvent), on the steady clock in
    // nanoseconds (PortEventClockNs); how far the windows lag is measured by it.
    int64_t Arrived = 0;
    TPortEventTexts Texts; // kinds 0 to 2, once the generator thread read them
};

// The steady clock of TPortMonitorEvent::Arrived, in nanoseconds.
inline int64_t PortEventClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The longest text of one event that reaches a window, a view or a log; a
// longer one is cut there with a visible "… (N bytes cut)" (a window measures
// every line it shows on the main thread).
inline constexpr size_t MaxEventTextSize = 16 * 1024;

// Cuts the event's texts to MaxEventTextSize; true when any was cut.
inline bool CutEventTexts(TPortMonitorEvent& Event) {
    bool Cut = CutText(Event.Text, MaxEventTextSize);
    Cut = CutText(Event.DialedNumber, MaxEventTextSize) || Cut;
    Cut = CutText(Event.CallingNumber, MaxEventTextSize) || Cut;
    Cut = CutText(Event.ForwardedNumber, MaxEventTextSize) || Cut;
    return Cut;
}

// The memory a queued event holds, counted against the queue's byte limit.
inline size_t PortMonitorEventBytes(const TPortMonitorEvent& Event) {
    return sizeof(TPortMonitorEvent) + Event.Text.size() + Event.DialedNumber.size() +
           Event.CallingNumber.size() + Event.ForwardedNumber.size() +
           Event.Texts.StateName.size() + Event.Texts.StateDetail.size() +
           Event.Texts.PromptName.size() + Event.Texts.StreamName.size() +
           Event.Texts.StreamPath.size();
}

class EPortMonitor : public Exception {
public:
    using Exception::Exception;
};

// The monitor could not reach its server at all: the server is not available.
class EPortMonitorInitialize : public EPortMonitor {
public:
    using EPortMonitor::EPortMonitor;
};

} // namespace tessaline
