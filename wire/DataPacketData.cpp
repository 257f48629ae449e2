/*
 * Builds packet holders, each of which takes an ID from one process-wide atomic counter; the
 * factory functions wrap the four constructors by kind and by who owns the stream.
 */
#include "wire/DataPacketData.h"

#include <atomic>

namespace tessaline {

namespace {
std::atomic<int32_t> NextPacketID{0};
}

int32_t TakeNextPacketID() {
    // fetch_add returns the old value, so adding one gives the new: the first call returns 1, the
    // second 2.
    return NextPacketID.fetch_add(1, std::memory_order_relaxed) + 1;
}

TDataPacketData::TDataPacketData(TDataStreamCustom& Stream, TDataPacketType Type)
    : ID(TakeNextPacketID()), PacketType(Type), FStream(&Stream) {}

// The counter still advances before ResponseID replaces the ID just taken, so the response carries
// the ID of the request it answers.
TDataPacketData::TDataPacketData(int32_t ResponseID, TDataStreamCustom& Stream)
    : ID(TakeNextPacketID()), PacketType(dptResponse), FStream(&Stream) {
    ID = ResponseID;
}

// The wrapper is built empty in place and then pointed at the borrowed bytes; FStream points into
// this holder, which cannot be copied.
TDataPacketData::TDataPacketData(TByteStream& Bytes)
    : ID(TakeNextPacketID()), PacketType(dptRequest), FStreamWrapper(std::in_place),
      FStream(&*FStreamWrapper) {
    FStreamWrapper->SetStream(&Bytes);
}

// The memory stream lives inside the holder, so OwnsStream is true.
TDataPacketData::TDataPacketData(TDataPacketType Type)
    : ID(TakeNextPacketID()), PacketType(Type), FOwnedStream(std::in_place),
      FStream(&*FOwnedStream) {}

std::unique_ptr<TDataPacketData> TDataPacketData::NotificationOver(TDataStreamCustom& Stream) {
    return std::make_unique<TDataPacketData>(Stream, dptNotification);
}

std::unique_ptr<TDataPacketData> TDataPacketData::RequestOver(TDataStreamCustom& Stream) {
    return std::make_unique<TDataPacketData>(Stream, dptRequest);
}

std::unique_ptr<TDataPacketData> TDataPacketData::ResponseOver(int32_t ResponseID,
                                                               TDataStreamCustom& Stream) {
    return std::make_unique<TDataPacketData>(ResponseID, Stream);
}

std::unique_ptr<TDataPacketData> TDataPacketData::OverBytes(TByteStream& Bytes) {
    return std::make_unique<TDataPacketData>(Bytes);
}

std::unique_ptr<TDataPacketData> TDataPacketData::WithOwnStream() {
    return std::make_unique<TDataPacketData>(dptRequest);
}

std::unique_ptr<TDataPacketData> TDataPacketData::WithOwnStream(TDataPacketType Type) {
    return std::make_unique<TDataPacketData>(Type);
}

} // namespace tessaline
