#include "toolclient/PayloadCompression.h"

#include "platform/ByteOrder.h"
#include "toolclient/CommunicationEndPointErrors.h"
#include "toolclient/ToolLinkConstants.h"

#include <algorithm>
#include <zlib.h>

namespace tessaline {

namespace {

constexpr size_t TrailerSize = 4;

[[noreturn]] void RaiseDamaged(const char* Why) {
    throw ECommunicationEndPointError(Format("Received a compressed payload that %s", Why));
}

} // namespace

TPayloadCompressor::TPayloadCompressor() : FStream(std::make_unique<z_stream_s>()) {
    if (deflateInit(FStream.get(), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw Exception("Cannot set up payload compression");
}

TPayloadCompressor::~TPayloadCompressor() {
    deflateEnd(FStream.get());
}

void TPayloadCompressor::Compress(std::string_view Plain, std::string& Out) {
    if (deflateReset(FStream.get()) != Z_OK)
        throw Exception("Cannot reset payload compression");
    const uLong Bound = deflateBound(FStream.get(), static_cast<uLong>(Plain.size()));
    Out.resize(Bound + TrailerSize);
    FStream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Plain.data()));
    FStream->avail_in = static_cast<uInt>(Plain.size());
    FStream->next_out = reinterpret_cast<Bytef*>(Out.data());
    FStream->avail_out = static_cast<uInt>(Bound);
    if (deflate(FStream.get(), Z_FINISH) != Z_STREAM_END)
        throw Exception("Payload compression failed");
    const size_t Packed = Bound - FStream->avail_out;
    Out.resize(Packed + TrailerSize);
    StoreLittleEndian<uint32_t>(reinterpret_cast<unsigned char*>(Out.data()) + Packed,
                                static_cast<uint32_t>(Plain.size()));
}

TPayloadDecompressor::TPayloadDecompressor() : FStream(std::make_unique<z_stream_s>()) {
    if (inflateInit(FStream.get()) != Z_OK)
        throw Exception("Cannot set up payload decompression");
}

TPayloadDecompressor::~TPayloadDecompressor() {
    inflateEnd(FStream.get());
}

void TPayloadDecompressor::Decompress(std::string_view Packed, std::string& Out) {
    if (Packed.size() < TrailerSize)
        RaiseDamaged("has no length trailer");
    const size_t Body = Packed.size() - TrailerSize;
    const uint32_t Expected =
        LoadLittleEndian<uint32_t>(reinterpret_cast<const unsigned char*>(Packed.data()) + Body);
    if (Expected > static_cast<uint32_t>(LargestFramePayload))
        throw ECommunicationEndPointError(
            Format("Received a compressed payload of %u bytes, more than the %d accepted", Expected,
                   LargestFramePayload));
    if (inflateReset(FStream.get()) != Z_OK)
        throw Exception("Cannot reset payload decompression");
    // Room for one byte more than the trailer says, so a stream that runs
    // longer shows; grown as the stream delivers, so a trailer that lies
    // costs nothing before the bytes are there.
    const size_t Limit = static_cast<size_t>(Expected) + 1;
    Out.resize(std::min(Limit, 4 * Body + 256));
    FStream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Packed.data()));
    FStream->avail_in = static_cast<uInt>(Body);
    size_t Produced = 0;
    int Result = Z_OK;
    for (;;) {
        FStream->next_out = reinterpret_cast<Bytef*>(Out.data() + Produced);
        FStream->avail_out = static_cast<uInt>(Out.size() - Produced);
        Result = inflate(FStream.get(), Z_FINISH);
        Produced = Out.size() - FStream->avail_out;
        if (Result != Z_BUF_ERROR || FStream->avail_out != 0 || Out.size() == Limit)
            break;
        Out.resize(std::min(Limit, 2 * Out.size()));
    }
    if (Result != Z_STREAM_END) {
        if (Result == Z_BUF_ERROR && FStream->avail_out == 0)
            RaiseDamaged("is longer than its length trailer says");
        RaiseDamaged("is damaged");
    }
    if (Produced != Expected)
        RaiseDamaged("is shorter than its length trailer says");
    Out.resize(Produced);
}

} // namespace tessaline
