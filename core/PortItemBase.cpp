/*
 * Holds the common state of one watched port: its enabled flag, its chosen message kinds, its idle
 * flag and its name, each read and written under a lock. SetEnabled and SetMessageKinds turn kinds
 * on or off through SetMessageKind, which also works out idleness again from the last texts seen.
 * SetIdle reports each idle change to the owning monitor's count. The parsers take a state, prompt
 * or stream name out of an event's text by its marker.
 */
#include "core/PortItemBase.h"

#include "core/PortMonitorBase.h"
#include "core/PortTextParsers.h"

namespace tessaline {

namespace {
constexpr std::string_view StateMarker = "State - ";
constexpr std::string_view PromptMarker = "Prompt Name - ";
constexpr std::string_view StreamMarker = "$Stream - ";
} // namespace

// Stopping and starting both forget the last texts, so idleness after either one rests only on
// texts that arrive afterward.
void TCustomPortItem::Stopped() {
    LastApplicationText.clear();
    LastDisplayText.clear();
    LastConversationText.clear();
}

void TCustomPortItem::Started() {
    LastApplicationText.clear();
    LastDisplayText.clear();
    LastConversationText.clear();
}

void TCustomPortItem::SetMessageKind(TPortMessageKind Kind, bool On) {
    ApplyMessageKind(Kind, On);
    // The port counts as idle when any of the three last texts is exactly "Idle"; with all three
    // empty it is not idle.
    SetIdle(IsIdleText(LastApplicationText.Get()) || IsIdleText(LastDisplayText.Get()) ||
            IsIdleText(LastConversationText.Get()));
}

// Does nothing here; SetMessageKind calls it before working out idleness again.
void TCustomPortItem::ApplyMessageKind(TPortMessageKind, bool) {}

bool TCustomPortItem::GetEnabled() {
    std::lock_guard Guard(FPortLock);
    return FEnabled;
}

TPortMessageKinds TCustomPortItem::GetMessageKinds() {
    std::lock_guard Guard(FPortLock);
    return FMessageKinds;
}

bool TCustomPortItem::GetIdle() {
    std::lock_guard Guard(FPortLock);
    return FIdle;
}

// The name has its own lock, so reading it does not wait on FPortLock.
std::string TCustomPortItem::GetPortName() {
    std::lock_guard Guard(FNameLock);
    return FPortName;
}

void TCustomPortItem::WalkKinds(TPortMessageKinds Kinds, bool On) {
    for (int K = 0; K < PortMessageKindCount; ++K) {
        const auto Kind = static_cast<TPortMessageKind>(K);
        if (!Kinds.Contains(Kind))
            continue;
        try {
            // A refusal of one kind is swallowed, so the remaining kinds are still tried.
            SetMessageKind(Kind, On);
        } catch (const Exception&) {
            // one kind the source refuses does not keep the others from it
        }
    }
}

void TCustomPortItem::SetEnabled(bool Value) {
    std::lock_guard Guard(FPortLock);
    if (Value && !FEnabled) {
        // Enabling turns on every recorded kind and then clears the last texts. Disabling turns
        // the kinds off before calling Stopped.
        WalkKinds(FMessageKinds, true);
        Started();
    } else if (!Value && FEnabled) {
        WalkKinds(FMessageKinds, false);
        try {
            Stopped();
        } catch (...) {
            // If Stopped throws, the port is still marked disabled before the error goes on, since
            // its kinds were already turned off.
            FEnabled = false;
            throw;
        }
    }
    FEnabled = Value;
}

void TCustomPortItem::SetMessageKinds(TPortMessageKinds Kinds) {
    std::lock_guard Guard(FPortLock);
    if (FEnabled) {
        try {
            for (int K = 0; K < PortMessageKindCount; ++K) {
                const auto Kind = static_cast<TPortMessageKind>(K);
                // Only kinds whose membership changes are sent. Unlike WalkKinds, the first
                // refusal ends the loop, so later kinds are not sent.
                if (Kinds.Contains(Kind) != FMessageKinds.Contains(Kind))
                    SetMessageKind(Kind, Kinds.Contains(Kind));
            }
        } catch (const Exception&) {
            // the kinds are recorded even when the source refused one
        }
    }
    // While the port is disabled, the kinds are only recorded; SetEnabled(true) applies them
    // later.
    FMessageKinds = Kinds;
}

void TCustomPortItem::SetIdle(bool Value) {
    std::lock_guard Guard(FPortLock);
    // The monitor's count moves by one only on a real change: false to true adds 1, and a repeated
    // true adds nothing. Without a monitor, only the flag changes.
    if (Value == FIdle)
        return;
    if (FMonitor)
        FMonitor->ChangeIdleCount(Value ? 1 : -1);
    FIdle = Value;
}

void TCustomPortItem::SetPortName(const std::string& Name) {
    std::lock_guard Guard(FNameLock);
    FPortName = Name;
}

bool TCustomPortItem::ParseState(const TPortMonitorEvent& Event, std::string& StateName,
                                 std::string& StateDetail) {
    StateName.clear();
    StateDetail.clear();
    // Unlike the prompt and stream markers, the state marker must open the text.
    if (!Event.Text.starts_with(StateMarker))
        return false;
    const std::string S = RemoveMarker(Event.Text, StateMarker);
    if (S.empty())
        return false;
    // In S, the name is everything before the first '!' and the detail everything after it.
    // "Playing!greeting" gives "Playing" and "greeting"; with no '!', the detail stays empty.
    const size_t Bang = S.find('!');
    StateName = S.substr(0, Bang);
    if (Bang != std::string::npos)
        StateDetail = S.substr(Bang + 1);
    return true;
}

bool TCustomPortItem::IsIdleText(const std::string& Text) {
    return Text == "Idle";
}

bool TCustomPortItem::ParsePrompt(const TPortMonitorEvent& Event, std::string& PromptName) {
    PromptName.clear();
    // The prompt and stream markers may appear anywhere in the text.
    if (Event.Text.find(PromptMarker) == std::string::npos)
        return false;
    // The prompt name goes through CanonicalPromptPath, while a stream name is kept as
    // RemoveMarker gives it.
    PromptName = CanonicalPromptPath(RemoveMarker(Event.Text, PromptMarker));
    return true;
}

bool TCustomPortItem::ParseStream(const TPortMonitorEvent& Event, std::string& StreamName) {
    StreamName.clear();
    if (Event.Text.find(StreamMarker) == std::string::npos)
        return false;
    StreamName = RemoveMarker(Event.Text, StreamMarker);
    return true;
}

void TCustomPortItem::Refresh() {}

// Lock and Unlock let callers hold FPortLock across several calls on the port.
void TCustomPortItem::Lock() {
    FPortLock.lock();
}
void TCustomPortItem::Unlock() {
    FPortLock.unlock();
}

} // namespace tessaline
