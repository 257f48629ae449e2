// The holder of one packet's data: the data stream it is read from or written
// to, its correlation ID and its kind. Holders are created on any thread; the ID
// counter is process-wide and atomic.
#pragma once

#include "wire/DataStreamCustom.h"
#include "wire/DataStreamMemory.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace tessaline {

// The packet kind, stored as the "Type" field.
enum TDataPacketType : int { dptRequest = 0, dptResponse = 1, dptNotification = 2 };

// Stored value to kind: 0 request, 1 response, anything else a notification.
constexpr TDataPacketType PacketTypeFromStored(int16_t Stored) {
    return Stored == 0 ? dptRequest : Stored == 1 ? dptResponse : dptNotification;
}
constexpr int16_t PacketTypeToStored(TDataPacketType Type) {
    return Type == dptRequest ? 0 : Type == dptResponse ? 1 : 2;
}

// Takes the next ID of the process-wide counter (0 at start, so the first is 1);
// it wraps after 2^31-1 like the signed 32-bit counter it is.
int32_t TakeNextPacketID();

class TDataPacketData {
public:
    // Over a borrowed data stream, with the given kind (a request or a notification).
    TDataPacketData(TDataStreamCustom& Stream, TDataPacketType PacketType);
    // A response with the given ID over a borrowed data stream.
    TDataPacketData(int32_t ID, TDataStreamCustom& Stream);
    // Over a borrowed byte stream, wrapped in a data stream of our own; a request until
    // a header is read.
    explicit TDataPacketData(TByteStream& Bytes);
    // With a memory data stream of our own.
    explicit TDataPacketData(TDataPacketType PacketType = dptRequest);

    TDataPacketData(const TDataPacketData&) = delete;
    TDataPacketData& operator=(const TDataPacketData&) = delete;
    virtual ~TDataPacketData() = default;

    // The six ways of making a holder, by name.
    static std::unique_ptr<TDataPacketData> NotificationOver(TDataStreamCustom& Stream);
    static std::unique_ptr<TDataPacketData> RequestOver(TDataStreamCustom& Stream);
    static std::unique_ptr<TDataPacketData> ResponseOver(int32_t ID, TDataStreamCustom& Stream);
    static std::unique_ptr<TDataPacketData> OverBytes(TByteStream& Bytes);
    static std::unique_ptr<TDataPacketData> WithOwnStream();
    static std::unique_ptr<TDataPacketData> WithOwnStream(TDataPacketType PacketType);

    bool IsRequest() const { return PacketType == dptRequest; }
    bool IsResponse() const { return PacketType == dptResponse; }
    bool IsNotification() const { return PacketType == dptNotification; }

    // Taken from the counter at construction; overwritten when a header is read.
    int32_t ID;
    TDataPacketType PacketType;

    // The data stream the packet is read from or written to.
    TDataStreamCustom& Stream() const { return *FStream; }
    bool OwnsStream() const { return FOwnedStream.has_value(); }

private:
    // Held in place rather than allocated: a holder is made for every packet.
    std::optional<TDataStreamCustom> FStreamWrapper; // around a borrowed byte stream
    std::optional<TDataStreamMemory> FOwnedStream;   // our own memory data stream
    TDataStreamCustom* FStream;
};

} // namespace tessaline
