#include "wire/DataPacketPortMonitor.h"

namespace tessaline {

std::vector<std::string> SplitLines(std::string_view Text) {
    std::vector<std::string> Lines;
    size_t Start = 0;
    while (Start < Text.size()) {
        const size_t End = Text.find_first_of("\r\n", Start);
        if (End == std::string_view::npos) {
            Lines.emplace_back(Text.substr(Start));
            break;
        }
        Lines.emplace_back(Text.substr(Start, End - Start));
        Start = End + (Text[End] == '\r' && End + 1 < Text.size() && Text[End + 1] == '\n' ? 2 : 1);
    }
    return Lines;
}

std::string JoinLines(const std::vector<std::string>& Lines) {
    std::string Text;
    for (const std::string& Line : Lines) {
        Text += Line;
        Text += "\r\n";
    }
    return Text;
}

void TDPPortMonitorQuery::Serialize(bool Reading, TDataPacketData& Data) {
    TDataPacketBase::Serialize(Reading, Data);
    if (!Data.IsResponse())
        return;
    if (Reading)
        Ports = SplitLines(Data.Stream().ReadString("Ports"));
    else
        Data.Stream().WriteString("Ports", JoinLines(Ports));
}

void TDPPortMonitorPort::Serialize(bool Reading, TDataPacketData& Data) {
    TDataPacketBase::Serialize(Reading, Data);
    TDataStreamCustom& Stream = Data.Stream();
    if (Reading) {
        PortID = Stream.ReadString("PortID");
        Query = Stream.ReadBoolean("Query");
        Modify = Stream.ReadBoolean("Modify");
        EventApp = Stream.ReadBoolean("EventApp");
        EventCall = Stream.ReadBoolean("EventCall");
        EventConv = Stream.ReadBoolean("EventConv");
        EventDisplay = Stream.ReadBoolean("EventDisplay");
        MsgApp = Stream.ReadString("MsgApp");
        MsgConv = Stream.ReadString("MsgConv");
        MsgDisplay = Stream.ReadString("MsgDisplay");
    } else {
        Stream.WriteString("PortID", PortID);
        Stream.WriteBoolean("Query", Query);
        Stream.WriteBoolean("Modify", Modify);
        Stream.WriteBoolean("EventApp", EventApp);
        Stream.WriteBoolean("EventCall", EventCall);
        Stream.WriteBoolean("EventConv", EventConv);
        Stream.WriteBoolean("EventDisplay", EventDisplay);
        Stream.WriteString("MsgApp", MsgApp);
        Stream.WriteString("MsgConv", MsgConv);
        Stream.WriteString("MsgDisplay", MsgDisplay);
    }
}

void TDPPortMonitorNotify::Serialize(bool Reading, TDataPacketData& Data) {
    TDataPacketBase::Serialize(Reading, Data);
    if (!Data.IsNotification())
        return;
    TDataStreamCustom& Stream = Data.Stream();
    if (Reading) {
        EventType = PortMessageKindFromWire(Stream.ReadSmallInt("EventType"));
        Timestamp = Stream.ReadDateTime("Timestamp");
        PortID = Stream.ReadString("PortID");
        Message = Stream.ReadString("Message");
        Trunk = Stream.ReadInteger("Trunk");
        CallingNumber = Stream.ReadString("CallingNumber");
        DialedNumber = Stream.ReadString("DialedNumber");
        ForwardedStation = Stream.ReadString("ForwardedStation");
        ReasonID = Stream.ReadInteger("ReasonID");
        OriginID = Stream.ReadInteger("OriginID");
        CallDone = Stream.ReadBoolean("CallDone");
    } else {
        Stream.WriteSmallInt("EventType", PortMessageKindFromWire(EventType));
        Stream.WriteDateTime("Timestamp", Timestamp);
        Stream.WriteString("PortID", PortID);
        Stream.WriteString("Message", Message);
        Stream.WriteInteger("Trunk", Trunk);
        Stream.WriteString("CallingNumber", CallingNumber);
        Stream.WriteString("DialedNumber", DialedNumber);
        Stream.WriteString("ForwardedStation", ForwardedStation);
        Stream.WriteInteger("ReasonID", ReasonID);
        Stream.WriteInteger("OriginID", OriginID);
        Stream.WriteBoolean("CallDone", CallDone);
    }
}

} // namespace tessaline
