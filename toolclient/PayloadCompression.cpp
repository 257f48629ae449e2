#include "toolclient/PayloadCompression.h"

#include "platform/ByteOrder.h"
#include "toolclient/CommunicationEndPointErrors.h"
#include "toolclient/ToolLinkConstants.h"

#include <libdeflate.h>
#include <zlib.h>

namespace tessaline {

namespace {

constexpr size_t TrailerSize = 4;
// A deflate stream gives at most 258 bytes for every 2 bits (a longest match
// coded in the shortest codes), and a zlib stream's header, block headers and
// check cost a few bytes more.
constexpr size_t LargestDeflateRatio = 1032;
constexpr size_t LargestDeflateOverhead = 1032;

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

TPayloadDecompressor::TPayloadDecompressor() : FState(libdeflate_alloc_decompressor()) {
    if (!FState)
        throw Exception("Cannot set up payload decompression");
}

TPayloadDecompressor::~TPayloadDecompressor() {
    libdeflate_free_decompressor(FState);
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
    // The whole result is made in one buffer of the trailer's size, so a
    // trailer that promises more than the body could ever give is refused
    // before anything is allocated: the memory a peer can make us take stays
    // in proportion to the bytes it sent.
    if (Expected > Body * LargestDeflateRatio + LargestDeflateOverhead)
        RaiseDamaged("is shorter than its length trailer says");
    Out.resize(Expected);
    // No count of bytes made is asked for, so a stream that ends short of the
    // trailer's length shows as such and one that runs longer is stopped at it.
    switch (
        libdeflate_zlib_decompress(FState, Packed.data(), Body, Out.data(), Out.size(), nullptr)) {
    case LIBDEFLATE_SUCCESS:
        return;
    case LIBDEFLATE_SHORT_OUTPUT:
        RaiseDamaged("is shorter than its length trailer says");
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        RaiseDamaged("is longer than its length trailer says");
    default:
        RaiseDamaged("is damaged");
    }
}

} // namespace tessaline
