// The link's payload compression: a zlib stream (RFC 1950) at the default
// level followed by the uncompressed length, 4 bytes little-endian. Each
// object keeps one state and reuses it per message, which gives the same
// bytes as a fresh state per message. Compressing is zlib's; restoring is done
// whole-buffer by libdeflate into exactly the trailer's length, which is the
// bulk of a small payload's decode cost saved. Thread contract: one thread at
// a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct z_stream_s;
struct libdeflate_decompressor;

namespace tessaline {

class TPayloadCompressor {
public:
    TPayloadCompressor();
    ~TPayloadCompressor();
    TPayloadCompressor(const TPayloadCompressor&) = delete;
    TPayloadCompressor& operator=(const TPayloadCompressor&) = delete;

    // Replaces Out by the compressed Plain and its length trailer.
    void Compress(std::string_view Plain, std::string& Out);

private:
    std::unique_ptr<z_stream_s> FStream;
};

class TPayloadDecompressor {
public:
    TPayloadDecompressor();
    ~TPayloadDecompressor();
    TPayloadDecompressor(const TPayloadDecompressor&) = delete;
    TPayloadDecompressor& operator=(const TPayloadDecompressor&) = delete;

    // Replaces Out by the bytes Packed (zlib stream and trailer) stands for.
    // Raises ECommunicationEndPointError when the trailer is missing or out of
    // range, or the zlib stream is damaged or does not give exactly the
    // trailer's length.
    void Decompress(std::string_view Packed, std::string& Out);

private:
    libdeflate_decompressor* FState;
};

} // namespace tessaline
