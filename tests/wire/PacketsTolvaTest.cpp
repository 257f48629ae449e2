/*
 * Checks that each Tolva packet class survives a trip through the data stream in the request,
 * response and notification kinds, and that its bytes match layouts built with the WireBytes
 * helpers. RoundTrip takes a packet, a kind and optionally a packet ID, and its result holds the
 * written bytes, a second write of the same packet (Rewritten) and the parsed packet. Some tests
 * build raw bytes instead and hand them to Serialize(true, ...) to check reading on its own. Kind
 * order follows the header Type codes: 0 request, 1 response, 2 notification.
 */
#include "wire/DataPacketTolva.h"
#include "wire/DataPacketTolvaDiag.h"

#include "PacketRoundTrip.h"
#include "WireBytes.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessaline {
namespace {

using namespace test;

// Indexed by the loop counter K, so its order must match the order of OwnFields below and the Type
// codes 0, 1 and 2 that PacketHeader writes.
const TDataPacketType Kinds[] = {dptRequest, dptResponse, dptNotification};

TEST(PacketsTolva, EveryPacketRoundTripsInEveryKind) {
    struct Case {
        const char* Name;
        std::function<std::unique_ptr<TDataPacketBase>()> Make;
        // Fields a packet writes beyond its header, per kind; the nested Results block of the
        // diagnostics query counts as one.
        int OwnFields[3]; // by kind: request, response, notification
    };
    const Case Cases[] = {
        {"ToolServer.Version", [] { return std::make_unique<TDPToolServerQuery>(); }, {0, 1, 0}},
        {"Tolva.Packets.Product",
         [] {
             auto P = std::make_unique<TDataPacketTolvaQuery>();
             P->Product = 2;
             P->Major = 9;
             P->Minor = 1;
             P->Release = 4;
             P->Build = 1234;
             return P;
         },
         {0, 5, 0}},
        {"Tolva.Packets.State",
         [] {
             auto P = std::make_unique<TDataPacketTolvaState>();
             P->State = 3;
             return P;
         },
         {0, 1, 1}},
        {"Tolva.Packets.Diagnostics.Query",
         [] {
             auto P = std::make_unique<TDataPacketTolvaDiagQuery>();
             // Fills the Results stream with two trace records, so the response has real nested
             // content to carry.
             WriteDiagResults(*P->Results, {{"Calls", 5, 1, {"In", "Out"}}, {"Lines", -1, 0, {}}});
             return P;
         },
         {0, 1, 0}},
        {"Tolva.Packets.Diagnostics.Set",
         [] {
             auto P = std::make_unique<TDataPacketTolvaDiagSet>();
             P->TraceName = "Calls";
             P->Enabled = 6;
             P->Default = 2;
             return P;
         },
         {3, 0, 0}},
    };
    for (const Case& C : Cases)
        for (int K = 0; K < 3; ++K) {
            SCOPED_TRACE(std::string(C.Name) + " kind " + std::to_string(K));
            const auto Packet = C.Make();
            EXPECT_EQ(Packet->PacketName(), C.Name);
            // A request header has no Error or ErrorMsg fields, so only the other kinds get a
            // nonzero error that must come back from parsing.
            Packet->Error = K == 0 ? 0 : 17;
            Packet->ErrorMsg = K == 0 ? "" : "note";
            // The kind is varied here while the packet is the same, so the field counts below
            // depend only on K.
            const TRoundTrip R = RoundTrip(*Packet, Kinds[K]);
            // The header is ID, Name, Type and Version (4 fields), plus Error and ErrorMsg for the
            // other kinds (6). For example, a product response gives 6 + 5 = 11, and a diagnostics
            // set sent as a request gives 4 + 3 = 7.
            EXPECT_EQ(FieldCount(R.Written), (K == 0 ? 4 : 6) + C.OwnFields[K]);
            // A second write of the same packet must give the same bytes, so nothing changes as a
            // side effect of writing.
            EXPECT_EQ(R.Rewritten, R.Written);
            EXPECT_EQ(R.Parsed->PacketName(), C.Name);
            EXPECT_EQ(R.Parsed->Error, Packet->Error);
            EXPECT_EQ(R.Parsed->ErrorMsg, Packet->ErrorMsg);
        }
}

TEST(PacketsTolva, VersionResponseCarriesTheProtocolVersion) {
    TDPToolServerQuery Packet;
    // The third argument is the packet ID that PacketHeader expects as its first argument.
    const TRoundTrip R = RoundTrip(Packet, dptResponse, 2);
    EXPECT_EQ(R.Written,
              PacketHeader(2, "ToolServer.Version", 1) + IntegerField("ToolServerVersion", 1));
    // ToolServerVersion is never set on Packet, yet the parsed response reads 1, the value written
    // into the response.
    EXPECT_EQ(static_cast<TDPToolServerQuery&>(*R.Parsed).ToolServerVersion, 1);
    // A request carries the header alone.
    EXPECT_EQ(RoundTrip(Packet, dptRequest, 2).Written, PacketHeader(2, "ToolServer.Version", 0));
}

// Product travels as a 16-bit field; only stored codes 0, 1 and 2 are kept, and 3, 7 and -1 all
// read as 0.
TEST(PacketsTolva, ProductCodesOutsideTheKnownReadAsUnknown) {
    const struct {
        int16_t Stored;
        int32_t Product;
    } Cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {7, 0}, {-1, 0}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Stored);
        TMemoryStream Raw(PacketHeader(1, "Tolva.Packets.Product", 1) +
                          SmallIntField("Product", C.Stored) + IntegerField("Major", 8) +
                          IntegerField("Minor", 2) + IntegerField("Release", 5) +
                          IntegerField("Build", 77));
        TDataPacketData In(Raw);
        TDataPacketTolvaQuery Packet;
        // true selects reading: the packet fills its members from In.
        Packet.Serialize(true, In);
        EXPECT_EQ(Packet.Product, C.Product);
        EXPECT_EQ(Packet.Major, 8);
        EXPECT_EQ(Packet.Minor, 2);
        EXPECT_EQ(Packet.Release, 5);
        EXPECT_EQ(Packet.Build, 77);
    }
    // Writing an out-of-range code also yields 0. The substr skips the header and takes exactly
    // one SmallInt field, the Product field that follows it.
    TDataPacketTolvaQuery Out;
    Out.Product = 9;
    const TRoundTrip R = RoundTrip(Out, dptResponse, 1);
    EXPECT_EQ(R.Written.substr(PacketHeader(1, "Tolva.Packets.Product", 1).size(),
                               SmallIntField("Product", 0).size()),
              SmallIntField("Product", 0));
}

TEST(PacketsTolva, StateNotificationLayout) {
    TDataPacketTolvaState Packet;
    Packet.State = 2;
    // A notification carries State after the header with error fields.
    EXPECT_EQ(RoundTrip(Packet, dptNotification, 6).Written,
              PacketHeader(6, "Tolva.Packets.State", 2) + IntegerField("State", 2));
    EXPECT_EQ(RoundTrip(Packet, dptRequest, 6).Written, PacketHeader(6, "Tolva.Packets.State", 0));
}

TEST(PacketsTolva, ResultsLayout) {
    {
        SCOPED_TRACE("no traces");
        TDataPacketTolvaDiagQuery Packet;
        WriteDiagResults(*Packet.Results, {});
        // An empty result is the nested Results head (type code 9), a Count of 0 and the end
        // marker.
        EXPECT_EQ(RoundTrip(Packet, dptResponse, 4).Written,
                  PacketHeader(4, "Tolva.Packets.Diagnostics.Query", 1) + Head("Results", 9) +
                      IntegerField("Count", 0) + EndField());
    }
    {
        SCOPED_TRACE("two traces, the first with three switch names");
        TDataPacketTolvaDiagQuery Packet;
        const std::vector<TDiagTraceRecord> Traces = {{"Calls", 5, 1, {"A", "B", "C"}},
                                                      {"Lines", 0, -1, {}}};
        WriteDiagResults(*Packet.Results, Traces);
        const TRoundTrip R = RoundTrip(Packet, dptResponse, 4);
        // Each trace is TraceName, Current, Default and MicroCount, followed by MicroCount Micro
        // strings. Here the counts are 3 for Calls and 0 for Lines, and one end marker closes the
        // whole block.
        EXPECT_EQ(R.Written, PacketHeader(4, "Tolva.Packets.Diagnostics.Query", 1) +
                                 Head("Results", 9) + IntegerField("Count", 2) +
                                 StringField("TraceName", "Calls") + IntegerField("Current", 5) +
                                 IntegerField("Default", 1) + IntegerField("MicroCount", 3) +
                                 StringField("Micro", "A") + StringField("Micro", "B") +
                                 StringField("Micro", "C") + StringField("TraceName", "Lines") +
                                 IntegerField("Current", 0) + IntegerField("Default", -1) +
                                 IntegerField("MicroCount", 0) + EndField());
        auto& Parsed = static_cast<TDataPacketTolvaDiagQuery&>(*R.Parsed);
        // Reset comes before the read, as it does after writing in the hostile-count test, so
        // ReadDiagResults starts from the stream's first item.
        Parsed.Results->Reset();
        const auto Read = ReadDiagResults(*Parsed.Results);
        ASSERT_EQ(Read.size(), 2u);
        EXPECT_EQ(Read[0].TraceName, "Calls");
        EXPECT_EQ(Read[0].Micro, (std::vector<std::string>{"A", "B", "C"}));
        EXPECT_EQ(Read[1].Default, -1);
    }
    {
        SCOPED_TRACE("reading replaces earlier results");
        TDataPacketTolvaDiagQuery Packet;
        Packet.Results->WriteString("Stale", "x");
        TMemoryStream Raw(PacketHeader(4, "Tolva.Packets.Diagnostics.Query", 1) +
                          Head("Results", 9) + IntegerField("Count", 0) + EndField());
        TDataPacketData In(Raw);
        Packet.Serialize(true, In);
        // After the read, Results holds only the parsed Count field. The stale string is gone, and
        // the end marker is not kept in memory.
        EXPECT_EQ(Packet.Results->Memory().Bytes(), IntegerField("Count", 0));
    }
}

TEST(PacketsTolva, HostileTraceCountsFailOnTheMissingField) {
    TDataStreamMemory Results;
    Results.WriteInteger("Count", 0x7FFFFFFF);
    Results.Reset();
    // With the largest 32-bit count and no trace fields after it, reading throws on the first
    // missing field.
    EXPECT_THROW(ReadDiagResults(Results), Exception);
    TDataStreamMemory Negative;
    Negative.WriteInteger("Count", -3);
    Negative.Reset();
    // A negative count reads as no traces at all.
    EXPECT_TRUE(ReadDiagResults(Negative).empty());
}

TEST(PacketsTolva, DiagnosticsSetPresetsItsMasks) {
    TDataPacketTolvaDiagSet Packet;
    Packet.TraceName = "Calls";
    // TraceName is the only member set, yet Enabled and Default are written as -1.
    EXPECT_EQ(RoundTrip(Packet, dptRequest, 3).Written,
              PacketHeader(3, "Tolva.Packets.Diagnostics.Set", 0) +
                  StringField("TraceName", "Calls") + IntegerField("Enabled", -1) +
                  IntegerField("Default", -1));
}

} // namespace
} // namespace tessaline
