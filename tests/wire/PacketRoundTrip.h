// Writes a packet in one kind, parses it back through a registry that knows every
// packet class, and writes the parsed object again: a byte-exact round trip gives
// the same bytes twice.
#pragma once

#include "wire/DataPacketCatalogue.h"
#include "wire/DataStreamMemory.h"

#include <memory>
#include <string>

namespace tessaline::test {

struct TRoundTrip {
    std::string Written;
    std::unique_ptr<TDataPacketBase> Parsed;
    std::string Rewritten;
};

inline std::string BytesOf(const TDataPacketData& Data) {
    TMemoryStream Out;
    Data.Stream().SaveToStream(Out);
    return std::string(Out.Bytes());
}

inline TRoundTrip RoundTrip(TDataPacketBase& Packet, TDataPacketType Kind, int32_t ID = 21) {
    TRoundTrip Result;
    TDataPacketData Out(Kind);
    Out.ID = ID;
    Packet.Serialize(false, Out);
    Result.Written = BytesOf(Out);

    TDataPacketHandler Handler;
    RegisterWirePackets(Handler);
    TMemoryStream Raw(Result.Written);
    TDataPacketData In(Raw);
    Result.Parsed = Handler.CreatePacket(In.Stream(), true);
    Result.Parsed->Serialize(true, In);
    if (Raw.Remaining() != 0)
        Result.Rewritten = "unread bytes left";
    else {
        TDataPacketData Again(In.PacketType);
        Again.ID = In.ID;
        Result.Parsed->Serialize(false, Again);
        Result.Rewritten = BytesOf(Again);
    }
    return Result;
}

// Number of fields in a packet's bytes.
inline int FieldCount(const std::string& Bytes) {
    TMemoryStream Raw(Bytes);
    TDataStreamCustom S;
    S.SetStream(&Raw);
    TDataStreamMemory Sink;
    std::string Name;
    TDataStreamValueType Type;
    int Count = 0;
    while (S.PeekNext(Name, Type)) {
        TDataStreamBase::FieldCopy(Name, Type, S, Sink);
        ++Count;
    }
    return Count;
}

} // namespace tessaline::test
