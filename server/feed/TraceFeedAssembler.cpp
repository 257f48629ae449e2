/*
 * Turns popped trace-feed datagrams into port events by joining each message's fragments under a
 * key until its last fragment arrives. ProcessDatagram first looks the datagram's port field up as
 * a port. A hit joins into FPartial and gives an application, display or conversation event. A
 * miss of kind CallInformation goes to CallInformation, which joins into FCallPartial, parses the
 * pairs and finds the port from PortID. Both maps share FPendingBytes, which Join and Forget keep
 * equal to the sum of their texts.
 */
#include "server/feed/TraceFeedAssembler.h"

#include "server/feed/TraceFeedCallInformation.h"

namespace tessaline {

TTraceFeedAssembler::TTraceFeedAssembler(TTraceFeedPortLookup FindPort,
                                         TDisplayTextDecoder* Decoder)
    : FFindPort(std::move(FindPort)), FDecoder(Decoder) {}

// Bumps the atomic counter that DroppedCount reads from any thread, then reports one drop to the
// handler, if one is set, on this thread.
void TTraceFeedAssembler::CountDropped() {
    FDropped.fetch_add(1, std::memory_order_relaxed);
    if (FOnDropped)
        FOnDropped(1);
}

// Every erase goes through here so FPendingBytes stays the sum of both maps' texts.
void TTraceFeedAssembler::Forget(std::map<std::string, TPending>& Pending,
                                 std::map<std::string, TPending>::iterator It) {
    FPendingBytes -= It->second.Text.size();
    Pending.erase(It);
}

std::optional<std::string> TTraceFeedAssembler::Join(std::map<std::string, TPending>& Pending,
                                                     const std::string& Key,
                                                     const TTolvaUDPPortMonitorJitterData& Item) {
    auto It = Pending.find(Key);
    // TooLarge counts held plus incoming bytes: with 1,048,000 held and 600 arriving, 1,048,600
    // exceeds MaxMessageSize (1,048,576).
    const size_t Held = It == Pending.end() ? 0 : It->second.Text.size();
    const bool TooLarge = Held + Item.Text.size() > MaxMessageSize;
    if (Item.Marker == TTraceFeedMarker::More) {
        if (It == Pending.end())
            It = Pending.try_emplace(Key).first;
        TPending& Entry = It->second;
        if (Entry.Overflowed)
            return std::nullopt;
        // Overflow keeps the entry with Overflowed set, so later fragments are refused silently
        // and this message is counted only once; swapping with an empty string releases the text's
        // memory, not just its length.
        if (TooLarge || FPendingBytes + Item.Text.size() > MaxPendingBytes) {
            Entry.Overflowed = true;
            FPendingBytes -= Entry.Text.size();
            std::string().swap(Entry.Text);
            CountDropped();
        } else {
            Entry.Text += Item.Text;
            FPendingBytes += Item.Text.size();
        }
        return std::nullopt;
    }
    // A last fragment ends any pending entry: an overflowed one was counted already, while one
    // that overflows only now is counted here.
    if (It != Pending.end() && (It->second.Overflowed || TooLarge)) {
        if (!It->second.Overflowed)
            CountDropped();
        Forget(Pending, It);
        return std::nullopt;
    }
    // Held fragments go in front: "ab" pending, then a last fragment "c" plus NUL, gives "abc"
    // once the NUL is popped.
    std::string Message = Item.Text;
    if (It != Pending.end()) {
        Message.insert(0, It->second.Text);
        Forget(Pending, It);
    }
    if (!Message.empty() && Message.back() == '\0')
        Message.pop_back();
    return Message;
}

std::optional<TPortMonitorEvent>
TTraceFeedAssembler::CallInformation(const TTolvaUDPPortMonitorJitterData& Item, TDateTime Time) {
    // A More fragment is refused only under a new key while MaxPendingCalls keys are pending; a
    // key already pending, or a Last fragment, still goes through Join.
    if (Item.Marker == TTraceFeedMarker::More && !FCallPartial.contains(Item.PortName) &&
        FCallPartial.size() >= MaxPendingCalls) {
        CountDropped();
        return std::nullopt;
    }
    const std::optional<std::string> Message = Join(FCallPartial, Item.PortName, Item);
    if (!Message)
        return std::nullopt;
    TTraceFeedCall Call = ParseCallInformation(*Message);
    TPortMonitorEvent Event;
    // A PortID that names no port gives nothing and is not counted as a drop.
    Event.Port = FFindPort("Port " + Call.PortID);
    if (!Event.Port)
        return std::nullopt;
    Event.Kind = pmkCall;
    Event.Time = Time;
    Event.Trunk = Call.Trunk;
    Event.DialedNumber = std::move(Call.DialedNumber);
    Event.CallingNumber = std::move(Call.CallingNumber);
    Event.ForwardedNumber = std::move(Call.Forwarding);
    Event.Reason = Call.Reason;
    Event.Origin = Call.Origin;
    return Event;
}

std::optional<TPortMonitorEvent>
TTraceFeedAssembler::ProcessDatagram(const TTolvaUDPPortMonitorJitterData& Item, TDateTime Time) {
    TCustomPortItem* const Port = FFindPort(Item.PortName);
    if (!Port) {
        // A port field that names no port is used only for call information; other kinds under it
        // are discarded.
        if (Item.Kind == TTraceFeedKind::CallInformation)
            return CallInformation(Item, Time);
        return std::nullopt;
    }
    std::optional<std::string> Message = Join(FPartial, Item.PortName, Item);
    if (!Message)
        return std::nullopt;
    TPortMonitorEvent Event;
    switch (Item.Kind) {
    case TTraceFeedKind::Application:
        Event.Kind = pmkApplication;
        break;
    case TTraceFeedKind::Display:
        Event.Kind = pmkDisplay;
        break;
    case TTraceFeedKind::Conversation:
        Event.Kind = pmkConversation;
        break;
    // Join has already consumed the message here, so its fragments are not left pending.
    case TTraceFeedKind::CallInformation:
        // Under a port's own name the message carries no call information.
        return std::nullopt;
    }
    // Only display text is decoded, and only when a decoder was given; other texts move out
    // unchanged.
    Event.Text = Event.Kind == pmkDisplay && FDecoder ? FDecoder->DecodeDisplayText(*Message)
                                                      : std::move(*Message);
    Event.Port = Port;
    Event.Time = Time;
    return Event;
}

std::optional<TPortMonitorEvent> TTraceFeedAssembler::ProcessDatagram(const TJitterBufferData& Item,
                                                                      TDateTime Time) {
    // Items of other kinds in the jitter buffer give nothing rather than being misread.
    const auto* const Datagram = dynamic_cast<const TTolvaUDPPortMonitorJitterData*>(&Item);
    if (!Datagram)
        return std::nullopt;
    return ProcessDatagram(*Datagram, Time);
}

// Only the port's own pending text goes; call fragments in FCallPartial are keyed by the
// datagram's field and stay.
void TTraceFeedAssembler::Started(const std::string& PortName) {
    if (const auto It = FPartial.find(PortName); It != FPartial.end())
        Forget(FPartial, It);
}

void TTraceFeedAssembler::Clear() {
    FPartial.clear();
    FCallPartial.clear();
    FPendingBytes = 0;
}

} // namespace tessaline
