// Arbitrary bytes parsed as a packet through a registry that holds every packet
// class. A packet that parses is written again in its kind; that text must
// parse, and writing what it parses to must give the same bytes: a packet we
// send reads back as the packet it came from.
#include "wire/DataPacketCatalogue.h"
#include "wire/DataStreamMemory.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

using namespace tessaline;

namespace {

[[noreturn]] void Fail(const char* What, std::string_view Name, const std::string& Detail) {
    std::fprintf(stderr, "fuzz_wire_packet: %s [%.*s]: %s\n", What, static_cast<int>(Name.size()),
                 Name.data(), Detail.c_str());
    std::abort();
}

// The bytes of Packet written with the kind and ID of the holder it was read from.
std::string Written(TDataPacketBase& Packet, const TDataPacketData& ReadFrom) {
    TDataPacketData Out(ReadFrom.PacketType);
    Out.ID = ReadFrom.ID;
    Packet.Serialize(false, Out);
    TMemoryStream Bytes;
    Out.Stream().SaveToStream(Bytes);
    return std::string(Bytes.Bytes());
}

} // namespace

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
    // Whatever we accepted we must be able to send, and the receiver must read it.
    std::string First;
    std::string Second;
    try {
        First = Written(*Packet, In);
        TMemoryStream Raw2(First);
        TDataPacketData Back(Raw2);
        const auto Again = Handler->CreatePacket(Back.Stream(), true);
        Again->Serialize(true, Back);
        Second = Written(*Again, Back);
    } catch (const Exception& Error) {
        Fail("a written packet does not read back", Packet->PacketName(), Error.what());
    }
    if (Second != First) {
        size_t At = 0;
        while (At < First.size() && At < Second.size() && First[At] == Second[At])
            ++At;
        Fail("writing a packet read back from our own bytes changes them", Packet->PacketName(),
             "first difference at byte " + std::to_string(At) + " of " +
                 std::to_string(First.size()) + " and " + std::to_string(Second.size()));
    }
    return 0;
}
