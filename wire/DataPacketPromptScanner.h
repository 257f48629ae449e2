// Packets that carry a server's prompt table from a tool server: the client asks
// with a "Tolva.PromptScanner.Update" request and the table comes back in the
// response's nested data stream "Update"; "Tolva.PromptScanner.GetData" carries
// the same table in its response.
//
// The table's layout ("INICount", the INI-file records, "AudioCount", the
// audio-file records) and the readers that turn it into prompt objects belong
// to the tool-server link (toolclient/PromptScannerPackets.h); the wire layer
// only carries the nested stream, so that it needs nothing above it.
#pragma once

#include "wire/DataPacketBase.h"
#include "wire/DataStreamMemory.h"

#include <memory>

namespace tessaline {

// The base of both packets: the table as a nested data stream, owned by the
// packet. Its name is the base's "default"; it is only a base.
class TDPPromptScannerPacketBase : public TDataPacketBase {
public:
    // Reading an "Update" field empties it and fills it with the nested fields.
    const std::unique_ptr<TDataStreamMemory> UpdateStream = std::make_unique<TDataStreamMemory>();

protected:
    // The "Update" field, read into or written from UpdateStream.
    void SerializeUpdate(bool Reading, TDataPacketData& Data);
};

// "Tolva.PromptScanner.Update": a request ("SendUpdate") asks for the whole
// table; the response carries it ("Update"). Notifications carry nothing more.
class TDPPromptScannerUpdate : public TDPPromptScannerPacketBase {
public:
    static constexpr std::string_view ClassPacketName() { return "Tolva.PromptScanner.Update"; }
    std::string_view PacketName() const override { return ClassPacketName(); }
    void Serialize(bool Reading, TDataPacketData& Data) override;

    bool SendUpdate = false; // the client always asks with true
};

// "Tolva.PromptScanner.GetData": the table in responses ("Update"); requests and
// notifications carry the header only.
class TDPPromptScannerGetData : public TDPPromptScannerPacketBase {
public:
    static constexpr std::string_view ClassPacketName() { return "Tolva.PromptScanner.GetData"; }
    std::string_view PacketName() const override { return ClassPacketName(); }
    void Serialize(bool Reading, TDataPacketData& Data) override;
};

} // namespace tessaline
