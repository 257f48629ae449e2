// Arbitrary bytes parsed as a packet through a registry that holds every packet
// class; a packet that parses is written again in its kind and must parse again.
#include "wire/DataPacketCatalogue.h"
#include "wire/DataStreamMemory.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace tessaline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TDataPacketHandler* Handler = [] {
        auto* H = new TDataPacketHandler;
        RegisterWirePackets(*H);
        return H;
    }();
    TMemoryStream Raw(std::string_view(reinterpret_cast<const char*>(Data), Size));
    TDataPacketData In(Raw);
    std::unique_ptr<TDataPacketBase> Packet;
    try {
        Packet = Handler->CreatePacket(In.Stream(), false);
        if (!Packet)
            return 0;
        Packet->Serialize(true, In);
    } catch (const Exception&) {
        return 0;
    }
    TDataPacketData Out(In.PacketType);
    Out.ID = In.ID;
    Packet->Serialize(false, Out);
    TMemoryStream Written;
    Out.Stream().SaveToStream(Written);
    Written.SetPosition(0);
    TDataPacketData Back(Written);
    const auto Again = Handler->CreatePacket(Back.Stream(), true);
    Again->Serialize(true, Back);
    return 0;
}
