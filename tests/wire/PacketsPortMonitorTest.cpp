/*
 * Round-trips every port-monitor packet class through each of the three packet kinds. Each run
 * checks the field count, identical rewritten bytes and the class the registry creates. Further
 * tests pin which fields each kind carries, how the Ports text is split into lines, the exact
 * bytes of a port request and of a notify, and how notify event types are mapped.
 */
#include "wire/DataPacketPortMonitor.h"

#include "PacketRoundTrip.h"
#include "WireBytes.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessaline {
namespace {

using namespace test;

// Ordered as the OwnFields columns, so index K picks both the kind and its expected count.
const TDataPacketType Kinds[] = {dptRequest, dptResponse, dptNotification};

// Sets every notify field, with Message left empty, so a notification round trip carries all of
// them.
std::unique_ptr<TDPPortMonitorNotify> CallNotify() {
    auto P = std::make_unique<TDPPortMonitorNotify>();
    P->EventType = 3;
    P->Timestamp = 46001.5;
    P->PortID = "Port 7";
    P->Message = "";
    P->Trunk = 12;
    P->CallingNumber = "5551234";
    P->DialedNumber = "800";
    P->ForwardedStation = "4411";
    P->ReasonID = 2;
    P->OriginID = 1;
    P->CallDone = true;
    return P;
}

TEST(PacketsPortMonitor, EveryPacketRoundTripsInEveryKind) {
    struct Case {
        const char* Name;
        std::function<std::unique_ptr<TDataPacketBase>()> Make;
        int OwnFields[3]; // by kind: request, response, notification
    };
    const Case Cases[] = {
        {"Tolva.PortMonitor.Enable",
         [] { return std::make_unique<TDPPortMonitorEnable>(); },
         {0, 0, 0}},
        {"Tolva.PortMonitor.Disable",
         [] { return std::make_unique<TDPPortMonitorDisable>(); },
         {0, 0, 0}},
        {"Tolva.PortMonitor.Query",
         [] {
             auto P = std::make_unique<TDPPortMonitorQuery>();
             P->Ports = {"Port 1", "Port 2", ""};
             return P;
         },
         {0, 1, 0}},
        {"Tolva.PortMonitor.Port",
         [] {
             auto P = std::make_unique<TDPPortMonitorPort>();
             P->PortID = "Port 3";
             P->Query = true;
             P->EventApp = true;
             P->EventConv = true;
             P->MsgApp = "app";
             P->MsgConv = "State - Main!Greeting";
             P->MsgDisplay = "Idle";
             return P;
         },
         {10, 10, 10}},
        {"Tolva.PortMonitor.Notify", [] { return CallNotify(); }, {0, 0, 11}},
    };
    for (const Case& C : Cases)
        for (int K = 0; K < 3; ++K) {
            SCOPED_TRACE(std::string(C.Name) + " kind " + std::to_string(K));
            const auto Packet = C.Make();
            EXPECT_EQ(Packet->PacketName(), C.Name);
            const TRoundTrip R = RoundTrip(*Packet, Kinds[K]);
            // The header brings 4 fields in a request and 6 in the other kinds. Port sends its 10
            // fields in every kind, Query sends Ports only in a response, and Notify sends its 11
            // fields only in a notification.
            EXPECT_EQ(FieldCount(R.Written), (K == 0 ? 4 : 6) + C.OwnFields[K]);
            // Equal bytes show that parsing filled every field the writer uses.
            EXPECT_EQ(R.Rewritten, R.Written);
            EXPECT_EQ(R.Parsed->PacketName(), C.Name);
        }
}

// Ports is read as lines ended by CR LF, LF or a lone CR. A final line ending adds no empty line,
// but empty lines between endings are kept, so CR CR LF yields an empty line between a and b.
TEST(PacketsPortMonitor, QueryPortsAreLines) {
    const struct {
        const char* Label;
        std::string Text;
        std::vector<std::string> Lines;
    } Cases[] = {
        {"two ports with CR LF", "Port 1\r\nPort 2\r\n", {"Port 1", "Port 2"}},
        {"empty", "", {}},
        {"LF and CR alone", "a\nb\rc", {"a", "b", "c"}},
        {"empty lines kept", "\r\n\r\nx\r\n", {"", "", "x"}},
        {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Label);
        TMemoryStream Raw(PacketHeader(1, "Tolva.PortMonitor.Query", 1) +
                          StringField("Ports", C.Text));
        TDataPacketData In(Raw);
        TDPPortMonitorQuery Packet;
        Packet.Serialize(true, In);
        EXPECT_EQ(Packet.Ports, C.Lines);
        EXPECT_EQ(Packet.PortCount(), static_cast<int>(C.Lines.size()));
    }
    // Writing ends each port with CR LF, the last port included.
    TDPPortMonitorQuery Out;
    Out.Ports = {"Port 1", "Port 2"};
    EXPECT_EQ(RoundTrip(Out, dptResponse, 1).Written,
              PacketHeader(1, "Tolva.PortMonitor.Query", 1) +
                  StringField("Ports", "Port 1\r\nPort 2\r\n"));
}

// A query sent as a request carries no Ports, and a notify sent as a response carries none of its
// fields. The parsed objects keep their empty, zero and false values.
TEST(PacketsPortMonitor, FieldsOfOtherKindsAreNeitherWrittenNorRead) {
    TDPPortMonitorQuery Query;
    Query.Ports = {"Port 1"};
    const TRoundTrip R = RoundTrip(Query, dptRequest, 1);
    EXPECT_EQ(R.Written, PacketHeader(1, "Tolva.PortMonitor.Query", 0));
    EXPECT_EQ(static_cast<TDPPortMonitorQuery&>(*R.Parsed).PortCount(), 0);

    const auto Notify = CallNotify();
    const TRoundTrip N = RoundTrip(*Notify, dptResponse, 1);
    EXPECT_EQ(N.Written, PacketHeader(1, "Tolva.PortMonitor.Notify", 1));
    const auto& Parsed = static_cast<TDPPortMonitorNotify&>(*N.Parsed);
    EXPECT_EQ(Parsed.PortID, "");
    EXPECT_EQ(Parsed.Trunk, 0);
    EXPECT_FALSE(Parsed.CallDone);
}

// A request writes all ten fields in a fixed order. Booleans appear as 16-bit 01 00 or 00 00, and
// strings left unset appear as empty values.
TEST(PacketsPortMonitor, PortRequestAsTheClientSendsIt) {
    TDPPortMonitorPort Packet;
    Packet.PortID = "Port 1";
    Packet.Query = true;
    EXPECT_EQ(RoundTrip(Packet, dptRequest, 11).Written,
              PacketHeader(11, "Tolva.PortMonitor.Port", 0) + StringField("PortID", "Port 1") +
                  Head("Query", 7) + std::string("\x01\x00", 2) + Head("Modify", 7) + I16(0) +
                  Head("EventApp", 7) + I16(0) + Head("EventCall", 7) + I16(0) +
                  Head("EventConv", 7) + I16(0) + Head("EventDisplay", 7) + I16(0) +
                  StringField("MsgApp", "") + StringField("MsgConv", "") +
                  StringField("MsgDisplay", ""));
}

// Checks the notify layout in a notification, then the EventType mapping. Values 0 to 3 are kept,
// and every other value tested, namely 4, 7 and -1, becomes 1.
TEST(PacketsPortMonitor, NotifyLayoutAndEventTypes) {
    const auto Notify = CallNotify();
    const TRoundTrip R = RoundTrip(*Notify, dptNotification, 30);
    EXPECT_EQ(R.Written,
              PacketHeader(30, "Tolva.PortMonitor.Notify", 2) + SmallIntField("EventType", 3) +
                  DateTimeField("Timestamp", 46001.5) + StringField("PortID", "Port 7") +
                  StringField("Message", "") + IntegerField("Trunk", 12) +
                  StringField("CallingNumber", "5551234") + StringField("DialedNumber", "800") +
                  StringField("ForwardedStation", "4411") + IntegerField("ReasonID", 2) +
                  IntegerField("OriginID", 1) + Head("CallDone", 7) + std::string("\x01\x00", 2));

    const struct {
        int16_t Stored;
        int16_t Kind;
    } Cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 1}, {7, 1}, {-1, 1}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Stored);
        TDPPortMonitorNotify Out;
        Out.EventType = C.Stored; // writing maps the same way as reading
        const TRoundTrip T = RoundTrip(Out, dptNotification, 1);
        EXPECT_EQ(static_cast<TDPPortMonitorNotify&>(*T.Parsed).EventType, C.Kind);
        const std::string Header = PacketHeader(1, "Tolva.PortMonitor.Notify", 2);
        // EventType is the first field after the header. Slicing one SmallInt field's length there
        // shows that the mapped value was written, not only read.
        EXPECT_EQ(T.Written.substr(Header.size(), SmallIntField("EventType", 0).size()),
                  SmallIntField("EventType", C.Kind));
    }
}

} // namespace
} // namespace tessaline
