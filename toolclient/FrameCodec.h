// The payload of a message frame, transformed for sending (compress, then
// encrypt) and restored on receipt (decrypt, then decompress), for one
// direction of a link. The key of a direction is fixed for the link, so its
// key schedule and the zlib state are made once and serve every message.
// Thread contract: one thread at a time per object.
#pragma once

#include "toolclient/LinkCipher.h"
#include "toolclient/PayloadCompression.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

inline constexpr size_t FrameHeaderSize = 8;

// The 8 bytes before a payload: the flags word and the payload length, big-endian.
void StoreFrameHeader(unsigned char* Out, int32_t Flags, int32_t Length);

// The payload cipher key of a side's own key: SHA-1 of the phrase and the key.
std::string PayloadKey(std::string_view SideKey);

class TFrameEncoder {
public:
    // OwnKey: the sending end point's own key.
    explicit TFrameEncoder(std::string_view OwnKey);

    // Transforms Payload in place as Compress and Encrypt ask (compression only
    // from the threshold on) and returns Flags with the bits of what was done.
    int32_t Encode(int32_t Flags, bool Compress, bool Encrypt, std::string& Payload);

private:
    TLinkCipher FCipher;
    TPayloadCompressor FCompressor;
    std::string FPacked;
};

class TFrameDecoder {
public:
    // PeerKey: the other side's own key, learnt in the handshake.
    explicit TFrameDecoder(std::string_view PeerKey);

    // Restores Payload in place as the bits 16 and 4 of Flags say. Raises
    // ECommunicationEndPointError for a compressed payload that does not
    // restore.
    void Decode(int32_t Flags, std::string& Payload);
    // The same over bytes the caller holds: decrypted in place; the result is
    // those bytes, or the decompressed ones held here until the next call.
    std::string_view Decode(int32_t Flags, unsigned char* Data, size_t Size);
    // Only the decryption, for measuring it alone.
    void Decrypt(std::string& Payload);

private:
    TLinkCipher FCipher;
    TPayloadDecompressor FDecompressor;
    std::string FPlain;
};

} // namespace tessaline
