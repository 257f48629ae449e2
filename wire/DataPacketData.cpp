#include "wire/DataPacketData.h"

#include <atomic>

namespace tessaline {

namespace {
std::atomic<int32_t> NextPacketID{0};
}

int32_t TakeNextPacketID() {
    return NextPacketID.fetch_add(1, std::memory_order_relaxed) + 1;
}

TDataPacketData::TDataPacketData(TDataStreamCustom& Stream, TDataPacketType Type)
    : ID(TakeNextPacketID()), PacketType(Type), Stream_(&Stream) {}

TDataPacketData::TDataPacketData(int32_t ResponseID, TDataStreamCustom& Stream)
    : ID(TakeNextPacketID()), PacketType(dptResponse), Stream_(&Stream) {
    ID = ResponseID;
}

TDataPacketData::TDataPacketData(TByteStream& Bytes)
    : ID(TakeNextPacketID()), PacketType(dptRequest), StreamWrapper_(std::in_place),
      Stream_(&*StreamWrapper_) {
    StreamWrapper_->SetStream(&Bytes);
}

TDataPacketData::TDataPacketData(TDataPacketType Type)
    : ID(TakeNextPacketID()), PacketType(Type), OwnedStream_(std::in_place),
      Stream_(&*OwnedStream_) {}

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
