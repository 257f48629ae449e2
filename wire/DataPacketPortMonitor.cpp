/*
 * Reads and writes the port monitor packet bodies after the base header, each in one fixed field
 * order for both directions, and turns the port list into one CR LF text and back.
 */
#include "wire/DataPacketPortMonitor.h"

#include "wire/DataPacketFields.h"

namespace tessaline {

// Example: "a\r\n\r\nb" gives a, an empty line, b; "a\r\n" gives just a, because the loop ends
// once Start reaches the end.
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
        // A CR followed by LF is skipped as one ending, and a lone CR or LF as one; so "a\n\rb"
        // gives a, an empty line, b.
        Start = End + (Text[End] == '\r' && End + 1 < Text.size() && Text[End + 1] == '\n' ? 2 : 1);
    }
    return Lines;
}

// An empty list gives an empty string. Joining and then splitting gives the list back unless a
// line itself holds CR or LF.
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
    // Only responses carry Ports; other kinds leave the list as it was.
    if (!Data.IsResponse())
        return;
    if (Reading)
        Ports = SplitLines(Data.Stream().ReadString("Ports"));
    else
        Data.Stream().WriteString("Ports", JoinLines(Ports));
}

void TDPPortMonitorPort::Serialize(bool Reading, TDataPacketData& Data) {
    TDataPacketBase::Serialize(Reading, Data);
    TPacketFields Fields(Reading, Data.Stream());
    Fields.String("PortID", PortID);
    Fields.Boolean("Query", Query);
    Fields.Boolean("Modify", Modify);
    Fields.Boolean("EventApp", EventApp);
    Fields.Boolean("EventCall", EventCall);
    Fields.Boolean("EventConv", EventConv);
    Fields.Boolean("EventDisplay", EventDisplay);
    Fields.String("MsgApp", MsgApp);
    Fields.String("MsgConv", MsgConv);
    Fields.String("MsgDisplay", MsgDisplay);
}

void TDPPortMonitorNotify::Serialize(bool Reading, TDataPacketData& Data) {
    TDataPacketBase::Serialize(Reading, Data);
    if (!Data.IsNotification())
        return;
    TDataStreamCustom& Stream = Data.Stream();
    if (Reading)
        EventType = PortMessageKindFromWire(Stream.ReadSmallInt("EventType"));
    else
        Stream.WriteSmallInt("EventType", PortMessageKindFromWire(EventType));
    TPacketFields Fields(Reading, Stream);
    Fields.DateTime("Timestamp", Timestamp);
    Fields.String("PortID", PortID);
    Fields.String("Message", Message);
    Fields.Integer("Trunk", Trunk);
    Fields.String("CallingNumber", CallingNumber);
    Fields.String("DialedNumber", DialedNumber);
    Fields.String("ForwardedStation", ForwardedStation);
    Fields.Integer("ReasonID", ReasonID);
    Fields.Integer("OriginID", OriginID);
    Fields.Boolean("CallDone", CallDone);
}

} // namespace tessaline
