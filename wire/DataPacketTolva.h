// Packets through which the client learns about the tool server and the server
// behind it: the tool server's protocol version, the server's product and
// version, and its running state. Their requests carry the header only.
//
// The server model's own types live above this layer, so product and state are
// plain integers here, with the value mappings of the wire applied on both
// reading and writing.
#pragma once

#include "wire/DataPacketBase.h"

#include <cstdint>

namespace tessaline {

// The protocol version a tool server answers with, and the lowest the client accepts.
inline constexpr int32_t ToolServerVersionNumber = 1;

// Product codes on the wire: 1 and 2 stand for themselves, anything else for 0 (unknown).
constexpr int32_t ProductFromWire(int32_t Value) {
    return Value == 1 || Value == 2 ? Value : 0;
}

// "ToolServer.Version": the tool server's protocol version, in responses.
class TDPToolServerQuery : public TDataPacketBase {
public:
    static constexpr std::string_view ClassPacketName() { return "ToolServer.Version"; }
    std::string_view PacketName() const override { return ClassPacketName(); }
    // A response always carries ToolServerVersionNumber when written.
    void Serialize(bool Reading, TDataPacketData& Data) override;

    int32_t ToolServerVersion = 0;
};

// "Tolva.Packets.Product": product and version of the server, in responses.
class TDataPacketTolvaQuery : public TDataPacketBase {
public:
    static constexpr std::string_view ClassPacketName() { return "Tolva.Packets.Product"; }
    std::string_view PacketName() const override { return ClassPacketName(); }
    void Serialize(bool Reading, TDataPacketData& Data) override;

    int32_t Product = 0; // 0 unknown, 1 Tolva, 2 Brackwater
    int32_t Build = 0;
    int32_t Major = 0;
    int32_t Minor = 0;
    int32_t Release = 0;
};

// "Tolva.Packets.State": the server's running state, in responses and in the
// notifications the server sends whenever its state changes.
class TDataPacketTolvaState : public TDataPacketBase {
public:
    static constexpr std::string_view ClassPacketName() { return "Tolva.Packets.State"; }
    std::string_view PacketName() const override { return ClassPacketName(); }
    void Serialize(bool Reading, TDataPacketData& Data) override;

    int32_t State = 0; // 0 unknown, 1 running, 2 stopped, 3 starting, 4 stopping
};

} // namespace tessaline
