#include "wire/DataPacketBase.h"
#include "wire/DataPacketPortMonitor.h"
#include "wire/DataPacketTolva.h"
#include "wire/DataStreamMemory.h"

#include "PacketRoundTrip.h"
#include "WireBytes.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace tessaline {
namespace {

using namespace test;

TEST(DataPacket, EnableRequestWithID5IsThe79GoldenBytes) {
    TDPPortMonitorEnable Packet;
    auto Data = TDataPacketData::WithOwnStream();
    Data->ID = 5;
    Packet.Serialize(false, *Data);
    const std::string Expected = std::string("\x02\x00\x00\x00"
                                             "ID"
                                             "\x02\x00"
                                             "\x05\x00\x00\x00",
                                             12) +
                                 std::string("\x04\x00\x00\x00"
                                             "Name"
                                             "\x01\x00"
                                             "\x18\x00\x00\x00",
                                             14) +
                                 "Tolva.PortMonitor.Enable" +
                                 std::string("\x04\x00\x00\x00"
                                             "Type"
                                             "\x03\x00"
                                             "\x00\x00",
                                             12) +
                                 std::string("\x07\x00\x00\x00"
                                             "Version"
                                             "\x02\x00"
                                             "\x00\x00\x00\x00",
                                             17);
    ASSERT_EQ(Expected.size(), 79u);
    EXPECT_EQ(BytesOf(*Data), Expected);
}

TEST(DataPacket, HeaderAndErrorFieldsByKind) {
    const struct {
        TDataPacketType Type;
        int Fields;
    } Cases[] = {{dptRequest, 4}, {dptResponse, 6}, {dptNotification, 6}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Type);
        TDPPortMonitorDisable Packet;
        Packet.Error = -7;
        Packet.ErrorMsg = "failed";
        Packet.Version = 3;
        auto Data = TDataPacketData::WithOwnStream(C.Type);
        Packet.Serialize(false, *Data);
        const std::string Bytes = BytesOf(*Data);
        EXPECT_EQ(FieldCount(Bytes), C.Fields);

        TDPPortMonitorDisable Read;
        TMemoryStream Raw(Bytes);
        TDataPacketData In(Raw);
        Read.Serialize(true, In);
        EXPECT_EQ(In.PacketType, C.Type);
        EXPECT_EQ(In.ID, Data->ID);
        EXPECT_EQ(Read.ID, Data->ID);
        EXPECT_EQ(Read.Version, 3);
        EXPECT_EQ(Read.Error, C.Type == dptRequest ? 0 : -7);
        EXPECT_EQ(Read.ErrorMsg, C.Type == dptRequest ? "" : "failed");
    }
}

TEST(DataPacket, StoredTypeOtherThan0Or1IsANotification) {
    TMemoryStream Raw(IntegerField("ID", 9) + StringField("Name", "Tolva.PortMonitor.Enable") +
                      SmallIntField("Type", 5) + IntegerField("Version", 0) +
                      Int64Field("Error", 0) + StringField("ErrorMsg", ""));
    TDataPacketData In(Raw);
    TDPPortMonitorEnable Packet;
    Packet.Serialize(true, In);
    EXPECT_TRUE(In.IsNotification());

    auto Out = TDataPacketData::WithOwnStream(In.PacketType);
    Out->ID = 9;
    Packet.Serialize(false, *Out);
    EXPECT_EQ(BytesOf(*Out), PacketHeader(9, "Tolva.PortMonitor.Enable", 2));
}

TEST(DataPacket, ParsingWithAnotherClassNamesBoth) {
    const std::string Names[] = {"Tolva.Packets.State", "tolva.portmonitor.query"};
    for (const std::string& Name : Names) {
        SCOPED_TRACE(Name);
        TMemoryStream Raw(PacketHeader(1, Name, 0));
        TDataPacketData In(Raw);
        TDPPortMonitorQuery Packet;
        try {
            Packet.Serialize(true, In);
            ADD_FAILURE() << "no error";
        } catch (const EPacketException& E) {
            EXPECT_EQ(E.Message(), "Attempt to parse data packet with name [" + Name +
                                       "]; the packet reader is type [Tolva.PortMonitor.Query]");
        }
    }
}

TEST(DataPacket, MissingHeaderFieldFailsWithTheWrappedMessage) {
    TMemoryStream Raw(IntegerField("ID", 1) + SmallIntField("Type", 0));
    TDataPacketData In(Raw);
    TDPPortMonitorQuery Packet;
    try {
        Packet.Serialize(true, In);
        ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "Encountered error while reading value [Name]:Expected value "
                               "[Name], found [Type] instead");
    }
}

TEST(DataPacket, ReadPacketHeaderRestoresThePositionOnRequest) {
    const std::string Good = PacketHeader(4, "X", 1).substr(0, PacketHeader(4, "X", 0).size());
    const std::string Cut = Good.substr(0, Good.size() - 3);
    for (const bool Restore : {true, false}) {
        SCOPED_TRACE(Restore);
        TDataStreamMemory S;
        TMemoryStream Source(Good);
        S.LoadFromStream(Source);
        S.Reset();
        TDataPacketHeader Header;
        TDataPacketBase::ReadPacketHeader(S, Header, Restore);
        EXPECT_EQ(Header.ID, 4);
        EXPECT_EQ(Header.Name, "X");
        EXPECT_EQ(Header.PacketType, dptResponse);
        EXPECT_EQ(S.Memory().Position(), Restore ? 0 : S.Memory().Size());
        TMemoryStream CutSource(Cut);
        S.LoadFromStream(CutSource);
        S.Reset();
        EXPECT_THROW(TDataPacketBase::ReadPacketHeader(S, Header, Restore), Exception);
        if (Restore) {
            EXPECT_EQ(S.Memory().Position(), 0);
        }
    }
}

TEST(DataPacket, RaiseErrorStoresAndReports) {
    TDataPacketTolvaState Packet;
    try {
        Packet.RaiseErrorFmt("Port %s is %d", 12, std::string("P1"), 3);
        ADD_FAILURE() << "no error";
    } catch (const EPacketException& E) {
        EXPECT_EQ(
            E.Message(),
            "Error [12][Port P1 is 3] occurred during packet handling of [Tolva.Packets.State]");
    }
    EXPECT_EQ(Packet.Error, 12);
    EXPECT_EQ(Packet.ErrorMsg, "Port P1 is 3");
    TDataPacketBase Base;
    EXPECT_EQ(Base.PacketName(), "default");
    EXPECT_THROW(Base.RaiseError("x", 5000000000LL), EPacketException);
}

TEST(DataPacketData, ConstructionKindsAndStreams) {
    TDataStreamMemory Borrowed;
    const auto Notification = TDataPacketData::NotificationOver(Borrowed);
    const auto Request = TDataPacketData::RequestOver(Borrowed);
    const auto Response = TDataPacketData::ResponseOver(77, Borrowed);
    TMemoryStream Bytes;
    const auto OverBytes = TDataPacketData::OverBytes(Bytes);
    const auto Own = TDataPacketData::WithOwnStream();
    const auto OwnNotification = TDataPacketData::WithOwnStream(dptNotification);

    EXPECT_TRUE(Notification->IsNotification());
    EXPECT_TRUE(Request->IsRequest());
    EXPECT_TRUE(Response->IsResponse());
    EXPECT_EQ(Response->ID, 77);
    EXPECT_TRUE(OverBytes->IsRequest());
    EXPECT_TRUE(Own->IsRequest());
    EXPECT_TRUE(OwnNotification->IsNotification());
    EXPECT_EQ(&Notification->Stream(), &Borrowed);
    EXPECT_FALSE(Notification->OwnsStream());
    EXPECT_TRUE(Own->OwnsStream());
    OverBytes->Stream().WriteInteger("ID", 1);
    EXPECT_EQ(Bytes.Bytes(), IntegerField("ID", 1));
    EXPECT_LT(Notification->ID, Request->ID); // fresh IDs, in order of construction
    EXPECT_LT(OverBytes->ID, Own->ID);
}

TEST(DataPacketData, IDsAreUniqueAcrossThreads) {
    constexpr int PerThread = 2000;
    std::vector<std::vector<int32_t>> Seen(4);
    std::vector<std::thread> Threads;
    for (auto& Ids : Seen)
        Threads.emplace_back([&Ids] {
            for (int I = 0; I < PerThread; ++I)
                Ids.push_back(TDataPacketData().ID);
        });
    for (auto& T : Threads)
        T.join();
    std::set<int32_t> All;
    for (const auto& Ids : Seen)
        All.insert(Ids.begin(), Ids.end());
    EXPECT_EQ(All.size(), 4u * PerThread);
}

} // namespace
} // namespace tessaline
