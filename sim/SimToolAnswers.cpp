// The simulated tool server's side of the packets.
#include "sim/SimToolAnswers.h"

#include "sim/SimMonitorSettings.h"
#include "sim/SimServerModel.h"
#include "wire/DataPacketGenericError.h"
#include "wire/DataPacketPortMonitor.h"
#include "wire/DataPacketPromptScanner.h"
#include "wire/DataPacketTolva.h"
#include "wire/DataPacketTolvaDiag.h"

#include <functional>
#include <string_view>
#include <unordered_map>

namespace tessaline {

namespace {

// Serializes Packet into Data (false means writing), then copies the data stream's saved bytes
// into one immutable shared string that every session can queue without copying it again.
TSimPacketBytes Written(TDataPacketBase& Packet, TDataPacketData& Data) {
    Packet.Serialize(false, Data);
    TMemoryStream Bytes;
    Data.Stream().SaveToStream(Bytes);
    return std::make_shared<const std::string>(Bytes.Bytes());
}

// The response carries the request's ID, which is how the client pairs it with its request.
TSimPacketBytes Response(TDataPacketBase& Packet, int32_t ID) {
    TDataPacketData Data(dptResponse);
    Data.ID = ID;
    return Written(Packet, Data);
}

// An error answer is a GenericError packet in place of the requested type, still tagged with the
// request's ID.
TSimPacketBytes GenericError(int32_t ID, int64_t Code, const std::string& Message) {
    TDataPacketGenericError Error;
    Error.Error = Code;
    Error.ErrorMsg = Message;
    return Response(Error, ID);
}

// Reads the whole request into Packet, then answers with the same object.
template <typename TPacket, typename TFill>
TSimPacketBytes ReadAndAnswer(TDataPacketData& Request, TFill&& Fill) {
    TPacket Packet;
    // Reading fills Packet from the request; a request that cannot be read raises Exception here,
    // and AnswerMessage turns that into a bad-request error.
    Packet.Serialize(true, Request);
    // Fill sets the answer fields on the same object, so any field it leaves alone goes back as
    // the client sent it.
    Fill(Packet);
    return Response(Packet, Request.ID);
}

using TAnswer = std::function<TSimPacketBytes(TDataPacketData&, TSimAnswerContext&)>;

TSimPacketBytes AnswerDiagQuery(TDataPacketData& Request, TSimAnswerContext& Context) {
    return ReadAndAnswer<TDataPacketTolvaDiagQuery>(Request, [&](auto& Packet) {
        // The model returns a copy taken under its lock, so the results are written after that
        // lock is released.
        WriteDiagResults(*Packet.Results, Context.Model.Diagnostics());
    });
}

TSimPacketBytes AnswerDiagSet(TDataPacketData& Request, TSimAnswerContext& Context) {
    return ReadAndAnswer<TDataPacketTolvaDiagSet>(Request, [&](auto& Packet) {
        // An unknown trace leaves the model unchanged and is answered with Error and ErrorMsg set
        // on the echoed packet.
        if (!Context.Model.SetDiagnostic(Packet.TraceName, Packet.Enabled, Packet.Default)) {
            Packet.Error = SimErrorUnknownName;
            Packet.ErrorMsg = Format("The server has no trace [%s]", Packet.TraceName);
        }
    });
}

TSimPacketBytes AnswerPort(TDataPacketData& Request, TSimAnswerContext& Context) {
    return ReadAndAnswer<TDPPortMonitorPort>(Request, [&](TDPPortMonitorPort& Packet) {
        const auto Index = Context.Model.FindPort(Packet.PortID);
        if (!Index) {
            Packet.Error = SimErrorUnknownName;
            Packet.ErrorMsg = Format("The server has no port [%s]", Packet.PortID);
            return;
        }
        // Only a Modify request changes the settings; each kind is one bit at the position of its
        // pmk value, so application and display on give (1 << pmkApplication) | (1 << pmkDisplay).
        if (Packet.Modify)
            Context.Monitor.SetKinds(
                *Index, static_cast<uint8_t>((Packet.EventApp ? 1 << pmkApplication : 0) |
                                             (Packet.EventDisplay ? 1 << pmkDisplay : 0) |
                                             (Packet.EventConv ? 1 << pmkConversation : 0) |
                                             (Packet.EventCall ? 1 << pmkCall : 0)));
        // The flags are read back after any change, so every answer, modifying or not, reports the
        // kinds this session's monitor holds.
        const uint8_t Kinds = Context.Monitor.Kinds(*Index);
        Packet.EventApp = (Kinds >> pmkApplication & 1) != 0;
        Packet.EventDisplay = (Kinds >> pmkDisplay & 1) != 0;
        Packet.EventConv = (Kinds >> pmkConversation & 1) != 0;
        Packet.EventCall = (Kinds >> pmkCall & 1) != 0;
        // The last messages come from the model shared by all sessions, while the kinds belong to
        // the asking session alone.
        const TSimPortMessages Messages = Context.Model.PortMessages(*Index);
        Packet.MsgApp = Messages.App;
        Packet.MsgConv = Messages.Conv;
        Packet.MsgDisplay = Messages.Display;
    });
}

// Both prompt packets answer with the whole table.
template <typename TPacket>
TSimPacketBytes AnswerPromptTable(TDataPacketData& Request, TSimAnswerContext& Context) {
    return ReadAndAnswer<TPacket>(Request, [&](TPacket& Packet) {
        // Both packet types load the same prepared table bytes into their update stream; no
        // request makes the folder be scanned again.
        TMemoryStream Table(Context.PromptTable);
        Packet.UpdateStream->LoadFromStream(Table);
    });
}

const std::unordered_map<std::string_view, TAnswer>& Answers() {
    // Built once; lookups use the packet name read from the request header, and any name missing
    // here gets an unknown-request error.
    static const std::unordered_map<std::string_view, TAnswer> Table = {
        {TDPToolServerQuery::ClassPacketName(),
         [](TDataPacketData& Request, TSimAnswerContext&) {
             // Writing a response stores the protocol version itself.
             return ReadAndAnswer<TDPToolServerQuery>(Request, [](auto&) {});
         }},
        {TDataPacketTolvaQuery::ClassPacketName(),
         [](TDataPacketData& Request, TSimAnswerContext& Context) {
             // Product() always returns the defaults of TSimProduct, so every client is told the
             // same product and version.
             return ReadAndAnswer<TDataPacketTolvaQuery>(Request, [&](auto& Packet) {
                 const TSimProduct Product = Context.Model.Product();
                 Packet.Product = Product.Product;
                 Packet.Major = Product.Major;
                 Packet.Minor = Product.Minor;
                 Packet.Release = Product.Release;
                 Packet.Build = Product.Build;
             });
         }},
        {TDataPacketTolvaState::ClassPacketName(),
         [](TDataPacketData& Request, TSimAnswerContext& Context) {
             return ReadAndAnswer<TDataPacketTolvaState>(
                 Request, [&](auto& Packet) { Packet.State = Context.Model.State(); });
         }},
        {TDataPacketTolvaDiagQuery::ClassPacketName(), AnswerDiagQuery},
        {TDataPacketTolvaDiagSet::ClassPacketName(), AnswerDiagSet},
        {TDPPortMonitorEnable::ClassPacketName(),
         [](TDataPacketData& Request, TSimAnswerContext& Context) {
             // Enable and Disable change only the asking session's monitor settings; other
             // sessions keep theirs.
             return ReadAndAnswer<TDPPortMonitorEnable>(
                 Request, [&](auto&) { Context.Monitor.SetEnabled(true); });
         }},
        {TDPPortMonitorDisable::ClassPacketName(),
         [](TDataPacketData& Request, TSimAnswerContext& Context) {
             return ReadAndAnswer<TDPPortMonitorDisable>(
                 Request, [&](auto&) { Context.Monitor.SetEnabled(false); });
         }},
        {TDPPortMonitorQuery::ClassPacketName(),
         [](TDataPacketData& Request, TSimAnswerContext& Context) {
             // Ports are listed in index order, the same order FindPort numbers them.
             return ReadAndAnswer<TDPPortMonitorQuery>(
                 Request, [&](auto& Packet) { Packet.Ports = Context.Model.PortNames(); });
         }},
        {TDPPortMonitorPort::ClassPacketName(), AnswerPort},
        {TDPPromptScannerUpdate::ClassPacketName(), AnswerPromptTable<TDPPromptScannerUpdate>},
        {TDPPromptScannerGetData::ClassPacketName(), AnswerPromptTable<TDPPromptScannerGetData>},
    };
    return Table;
}

} // namespace

TSimPacketBytes AnswerMessage(TMemoryStream& Message, TSimAnswerContext& Context) {
    TDataPacketData Request(Message);
    TDataPacketHeader Header;
    // The header is read before any answer is chosen; a failure here propagates to the caller,
    // since without an ID no error response can be addressed.
    TDataPacketBase::ReadPacketHeader(Request.Stream(), Header, true);
    // Responses and notifications sent by the client are not answered.
    if (Header.PacketType != dptRequest)
        return nullptr; // the client answers nothing the server asks, so there is nothing to do
    const auto Found = Answers().find(Header.Name);
    if (Found == Answers().end())
        return GenericError(
            Header.ID, SimErrorUnknownRequest,
            Format("Packet [%s] is not registered with this packet handler", Header.Name));
    // Only Exception is turned into a GenericError; other exception types propagate to the caller.
    try {
        return Found->second(Request, Context);
    } catch (const Exception& E) {
        return GenericError(Header.ID, SimErrorBadRequest, E.Message());
    }
}

TSimPacketBytes NotifyPacket(const std::string& PortName, const TPortMonitorEvent& Event) {
    TDPPortMonitorNotify Packet;
    // The event kind is sent as its number.
    Packet.EventType = static_cast<int16_t>(Event.Kind);
    Packet.Timestamp = Event.Time;
    Packet.PortID = PortName;
    // A call event carries the call's fields and no message; every other kind carries only its
    // text.
    if (Event.Kind == pmkCall) {
        Packet.Trunk = Event.Trunk;
        Packet.CallingNumber = Event.CallingNumber;
        Packet.DialedNumber = Event.DialedNumber;
        Packet.ForwardedStation = Event.ForwardedNumber;
        Packet.ReasonID = Event.Reason;
        Packet.OriginID = Event.Origin;
        Packet.CallDone = Event.CallEnded;
    } else {
        Packet.Message = Event.Text;
    }
    // Written as a notification rather than a response, so no request ID is set here.
    TDataPacketData Data(dptNotification);
    return Written(Packet, Data);
}

TSimPacketBytes StatePacket(TTolvaState State) {
    TDataPacketTolvaState Packet;
    Packet.State = State;
    TDataPacketData Data(dptNotification);
    return Written(Packet, Data);
}

} // namespace tessaline
