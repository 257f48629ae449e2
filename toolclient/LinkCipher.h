// The link's two Blowfish compositions under one key: the chained payload mode
// with its stream tail, and 8-bit cipher feedback for the user information.
// Both start from the initial chaining value E(0). The key schedule is derived
// once, so one object serves every message of a link direction; a payload's
// whole blocks go through the cipher in one call, in place.
// Thread contract: one thread at a time.
#pragma once

#include "toolclient/BlowfishKey.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace tessaline {

class TLinkCipher {
public:
    // Key: the raw Blowfish key (the link uses a 20-byte SHA-1 digest, Sha1Key).
    explicit TLinkCipher(std::string_view Key);

    // Chained mode, in place; the ciphertext is as long as the plaintext.
    void EncryptPayload(unsigned char* Data, size_t Size);
    void DecryptPayload(unsigned char* Data, size_t Size);
    // 8-bit cipher feedback, in place.
    void EncryptFeedback(unsigned char* Data, size_t Size);
    void DecryptFeedback(unsigned char* Data, size_t Size);

private:
    using TBlock = TBlowfishBlock;
    // The first Size bytes of E(Chain) XORed into Data.
    void XorTail(TBlock Chain, unsigned char* Data, size_t Size);
    void RunFeedback(unsigned char* Data, size_t Size, bool Encrypt);

    TBlowfishKey FKey;
    TBlock FInitialChain{};
};

} // namespace tessaline
