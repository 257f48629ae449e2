/*
 * Turns trace-feed datagrams into port events. Fragments marked More are gathered per port name
 * and joined with the final fragment into one message. Datagrams under a port name the lookup
 * knows use FPartial and become application, display or conversation events. Call information
 * under any other name uses FCallPartial, is parsed, and is credited to the port named by the
 * parsed port ID. Started drops one port's pending fragments and Clear drops all of them.
 */
#include "server/TraceFeedAssembler.h"

#include "server/TraceFeedCallInformation.h"

namespace tessaline {

TTraceFeedAssembler::TTraceFeedAssembler(TTraceFeedPortLookup FindPort,
                                         TDisplayTextDecoder* Decoder)
    : FFindPort(std::move(FindPort)), FDecoder(Decoder) {}

// Returns a message only when a fragment without More arrives; a More fragment is appended and
// nothing is returned. Once the joined size would pass MaxMessageSize the entry is marked
// Overflowed and its text is dropped. Later fragments of it are then discarded too, and its final
// fragment erases it without a message. Example: with "ab" pending and a final "c" plus NUL, the
// result is "abc".
std::optional<std::string> TTraceFeedAssembler::Join(std::map<std::string, TPending>& Pending,
                                                     const std::string& Key,
                                                     const TTolvaUDPPortMonitorJitterData& Item) {
    const auto It = Pending.find(Key);
    TPending* Entry = It == Pending.end() ? nullptr : &It->second;
    // The size counts the text already held plus this fragment, so the limit is checked before
    // anything is appended.
    const size_t Size = (Entry ? Entry->Text.size() : 0) + Item.Text.size();
    if (Item.Marker == TTraceFeedMarker::More) {
        if (!Entry)
            Entry = &Pending[Key];
        if (Entry->Overflowed || Size > MaxMessageSize) {
            Entry->Overflowed = true;
            Entry->Text.clear();
        } else {
            Entry->Text += Item.Text;
        }
        return std::nullopt;
    }
    // A final fragment with no pending entry is passed on whole, whatever its size.
    if (Entry && (Entry->Overflowed || Size > MaxMessageSize)) {
        Pending.erase(It);
        return std::nullopt;
    }
    // The entry is erased after its text is taken, so the next fragment for this key starts a new
    // message.
    std::string Message = Entry ? std::move(Entry->Text) + Item.Text : Item.Text;
    if (Entry)
        Pending.erase(It);
    // Only one trailing NUL is removed; NULs inside the message stay.
    if (!Message.empty() && Message.back() == '\0')
        Message.pop_back();
    return Message;
}

std::optional<TTraceFeedEvent>
TTraceFeedAssembler::CallInformation(const TTolvaUDPPortMonitorJitterData& Item, TDateTime Time) {
    // Limits how many names may hold partial call messages. A More fragment for a new name beyond
    // MaxPendingCalls is dropped. Fragments for names already pending, and final fragments, still
    // pass.
    if (Item.Marker == TTraceFeedMarker::More && !FCallPartial.contains(Item.PortName) &&
        FCallPartial.size() >= MaxPendingCalls)
        return std::nullopt;
    const std::optional<std::string> Message = Join(FCallPartial, Item.PortName, Item);
    if (!Message)
        return std::nullopt;
    TTraceFeedCall Call = ParseCallInformation(*Message);
    TTraceFeedEvent Event;
    // The event goes to the port found under "Port " followed by the parsed port ID; a call for a
    // port the lookup does not know yields nothing.
    Event.PortName = "Port " + Call.PortID;
    Event.Port = FFindPort(Event.PortName);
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

std::optional<TTraceFeedEvent>
TTraceFeedAssembler::ProcessDatagram(const TTolvaUDPPortMonitorJitterData& Item, TDateTime Time) {
    // An unknown name is only accepted for call information, which is joined separately in
    // FCallPartial so it cannot mix with a port's own fragments.
    TCustomPortItem* const Port = FFindPort(Item.PortName);
    if (!Port) {
        if (Item.Kind == TTraceFeedKind::CallInformation)
            return CallInformation(Item, Time);
        return std::nullopt;
    }
    std::optional<std::string> Message = Join(FPartial, Item.PortName, Item);
    if (!Message)
        return std::nullopt;
    TTraceFeedEvent Event;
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
    case TTraceFeedKind::CallInformation:
        // Under a port's own name the message carries no call information.
        return std::nullopt;
    }
    // Only display texts go through the decoder, and only when one was given; other texts are
    // moved in unchanged.
    Event.Text = Event.Kind == pmkDisplay && FDecoder ? FDecoder->DecodeDisplayText(*Message)
                                                      : std::move(*Message);
    Event.PortName = Item.PortName;
    Event.Port = Port;
    Event.Time = Time;
    return Event;
}

std::optional<TTraceFeedEvent> TTraceFeedAssembler::ProcessDatagram(const TJitterBufferData& Item,
                                                                    TDateTime Time) {
    // Jitter-buffer items of any other type are ignored.
    const auto* const Datagram = dynamic_cast<const TTolvaUDPPortMonitorJitterData*>(&Item);
    if (!Datagram)
        return std::nullopt;
    return ProcessDatagram(*Datagram, Time);
}

// A port that starts loses its half-joined message, so new fragments do not join stale ones;
// FCallPartial keeps its entries.
void TTraceFeedAssembler::Started(const std::string& PortName) {
    FPartial.erase(PortName);
}

void TTraceFeedAssembler::Clear() {
    FPartial.clear();
    FCallPartial.clear();
}

} // namespace tessaline
