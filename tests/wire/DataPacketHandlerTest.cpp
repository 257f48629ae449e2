#include "wire/DataPacketHandler.h"
#include "wire/DataPacketGenericError.h"
#include "wire/DataPacketPortMonitor.h"
#include "wire/DataPacketTolva.h"

#include "WireBytes.h"

#include "support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessaline {
namespace {

using namespace test;

TEST(DataPacketHandler, StartsWithGenericErrorAndRefusesNamesTwice) {
    TDataPacketHandler Handler;
    EXPECT_EQ(Handler.Count(), 1u);
    ASSERT_NE(Handler.FindItem("GenericError"), nullptr);
    EXPECT_EQ(Handler.FindItem("GenericError")->Name, "GenericError");
    EXPECT_EQ(MessageOf([&] { Handler.Register<TDataPacketGenericError>(); }),
              "Packet [GenericError] is already registered with this handler");
    Handler.Register<TDataPacketTolvaState>();
    EXPECT_EQ(MessageOf([&] {
                  Handler.Register("TOLVA.PACKETS.STATE",
                                   [] { return std::make_unique<TDataPacketTolvaState>(); });
              }),
              "Packet [TOLVA.PACKETS.STATE] is already registered with this handler");
    Handler.Clear();
    EXPECT_EQ(Handler.FindItem("GenericError"), nullptr);
    EXPECT_NO_THROW(Handler.Register<TDataPacketGenericError>());
}

TEST(DataPacketHandler, CreatePacketByNameWithoutRegardToCase) {
    TDataPacketHandler Handler;
    Handler.Register<TDataPacketTolvaState>();
    Handler.Register<TDPPortMonitorNotify>();
    const struct {
        const char* Name;
        const char* Class; // PacketName of the created object, "" for none
    } Cases[] = {
        {"Tolva.Packets.State", "Tolva.Packets.State"},
        {"TOLVA.packets.state", "Tolva.Packets.State"},
        {"Tolva.PortMonitor.Notify", "Tolva.PortMonitor.Notify"},
        {"GenericError", "GenericError"},
        {"Tolva.Packets.Unknown", ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TMemoryStream Raw("lead" + PacketHeader(3, C.Name, 1));
        Raw.SetPosition(4);
        TDataStreamCustom S;
        S.SetStream(&Raw);
        const auto Packet = Handler.CreatePacket(S, false);
        EXPECT_EQ(Raw.Position(), 4); // the header is read again by the full parse
        if (*C.Class == '\0') {
            EXPECT_EQ(Packet, nullptr);
            EXPECT_EQ(MessageOf([&] { Handler.CreatePacket(S, true); }),
                      std::string("Packet [") + C.Name +
                          "] is not registered with this packet handler");
        } else {
            ASSERT_NE(Packet, nullptr);
            EXPECT_EQ(Packet->PacketName(), C.Class);
        }
    }
}

TEST(DataPacketHandler, ACaseVariantNameIsFoundButFailsTheExactParse) {
    TDataPacketHandler Handler;
    Handler.Register<TDataPacketTolvaState>();
    TMemoryStream Raw(PacketHeader(3, "tolva.packets.state", 1) + IntegerField("State", 1));
    TDataPacketData Data(Raw);
    const auto Packet = Handler.CreatePacket(Data.Stream(), true);
    ASSERT_NE(Packet, nullptr);
    EXPECT_EQ(MessageOf([&] { Packet->Serialize(true, Data); }),
              "Attempt to parse data packet with name [tolva.packets.state]; the packet reader "
              "is type [Tolva.Packets.State]");
}

TEST(DataPacketHandler, GenericErrorCarriesOnlyHeaderAndErrorFields) {
    TDataPacketHandler Handler;
    TMemoryStream Raw(PacketHeader(8, "GenericError", 1, 404, "Unknown request"));
    TDataPacketData Data(Raw);
    const auto Packet = Handler.CreatePacket(Data.Stream(), true);
    Packet->Serialize(true, Data);
    EXPECT_EQ(Packet->Error, 404);
    EXPECT_EQ(Packet->ErrorMsg, "Unknown request");
    EXPECT_EQ(Raw.Remaining(), 0);
}

} // namespace
} // namespace tessaline
