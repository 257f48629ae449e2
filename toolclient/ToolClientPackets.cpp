/*
 * Each Handle first lets its wire class handle the packet, then reaches the client through the
 * holder and passes the values on. Product, state and traces go to the server object, and port
 * lists and port settings go to the port monitor and its items. Notifications are posted to the
 * monitor as port events. A packet naming a port the monitor does not know changes nothing.
 */
#include "toolclient/ToolClientPackets.h"

#include "toolclient/RemotePortItem.h"
#include "toolclient/RemotePortMonitor.h"
#include "toolclient/TolvaRemote.h"
#include "toolclient/ToolClientPacketData.h"
#include "toolclient/ToolServerClient.h"

namespace tessaline {

TToolServerClient& ClientOf(TDataPacketData& Data) {
    // The cast gives null for a holder of any other class, which raises below.
    auto* ClientData = dynamic_cast<TToolClientPacketData*>(&Data);
    if (!ClientData || !ClientData->Client)
        throw Exception("Invalid class typecast");
    return *ClientData->Client;
}

void TCDPTolvaQuery::Handle(TDataPacketData& Data) {
    TDataPacketTolvaQuery::Handle(Data);
    ClientOf(Data).Server().SetProduct(Product, Major, Minor, Release, Build);
}

void TCDPTolvaState::Handle(TDataPacketData& Data) {
    TDataPacketTolvaState::Handle(Data);
    ClientOf(Data).Server().SetRemoteState(State);
}

void TCDPTolvaDiagQuery::Handle(TDataPacketData& Data) {
    TDataPacketTolvaDiagQuery::Handle(Data);
    ClientOf(Data).Server().LoadDiagnostics(*Results);
}

void TCDPPortMonitorQuery::Handle(TDataPacketData& Data) {
    TDPPortMonitorQuery::Handle(Data);
    // Only a response carries the port list; a request or notification of this name updates
    // nothing.
    if (Data.IsResponse())
        ClientOf(Data).PortMonitor().UpdatePortList(PortCount(), Ports);
}

void TCDPPortMonitorPort::Handle(TDataPacketData& Data) {
    TDPPortMonitorPort::Handle(Data);
    // Also null when the found port is not a remote item; the answer is then dropped.
    auto* Item = dynamic_cast<TRemotePortItem*>(ClientOf(Data).PortMonitor().FindPort(PortID));
    if (!Item)
        return;
    // Built from the four event flags; a flag that is off leaves its kind out, so the answer can
    // switch kinds off as well as on.
    TPortMessageKinds Kinds;
    if (EventApp)
        Kinds.Include(pmkApplication);
    if (EventCall)
        Kinds.Include(pmkCall);
    if (EventConv)
        Kinds.Include(pmkConversation);
    if (EventDisplay)
        Kinds.Include(pmkDisplay);
    Item->ApplyServerState(Kinds, MsgApp, MsgConv, MsgDisplay);
}

void TCDPPortMonitorNotify::Handle(TDataPacketData& Data) {
    TDPPortMonitorNotify::Handle(Data);
    TRemotePortMonitor& Monitor = ClientOf(Data).PortMonitor();
    TPortMonitorEvent Event;
    Event.Port = Monitor.FindPort(PortID);
    if (!Event.Port)
        return;
    Event.Time = Timestamp;
    switch (EventType) {
    case pmkApplication:
    case pmkDisplay:
    case pmkConversation:
        // These three kinds carry their text in Message, and the wire value is used directly as
        // the kind.
        Event.Kind = static_cast<TPortMessageKind>(EventType);
        Event.Text = std::move(Message);
        break;
    case pmkCall:
        // Only a new call is posted; an ended call posts nothing.
        if (CallDone)
            return;
        Event.Kind = pmkCall;
        Event.Trunk = Trunk;
        Event.DialedNumber = std::move(DialedNumber);
        Event.CallingNumber = std::move(CallingNumber);
        Event.ForwardedNumber = std::move(ForwardedStation);
        Event.Reason = ReasonID;
        Event.Origin = OriginID;
        break;
    default:
        return; // the packet class reads every other value as a display message
    }
    Monitor.PostEvent(std::move(Event));
}

} // namespace tessaline
