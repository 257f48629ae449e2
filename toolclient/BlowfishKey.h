// Blowfish in single blocks under one key, its key schedule derived once: the
// building block of the link's chained payload mode and of its 8-bit cipher
// feedback. Thread contract: one thread at a time. Raises Exception when the
// cipher library cannot provide Blowfish.
#pragma once

#include <cstddef>
#include <string_view>

struct evp_cipher_ctx_st;

namespace tessaline {

inline constexpr size_t BlowfishBlockSize = 8;

class TBlowfishKey {
public:
    // Key: the raw key bytes (4 to 56).
    explicit TBlowfishKey(std::string_view Key);
    ~TBlowfishKey();
    TBlowfishKey(const TBlowfishKey&) = delete;
    TBlowfishKey& operator=(const TBlowfishKey&) = delete;

    // Each of Blocks 8-byte blocks on its own (In and Out may be the same).
    void EncryptBlocks(const unsigned char* In, unsigned char* Out, size_t Blocks);
    void DecryptBlocks(const unsigned char* In, unsigned char* Out, size_t Blocks);

private:
    evp_cipher_ctx_st* FEncrypt;
    evp_cipher_ctx_st* FDecrypt;
};

} // namespace tessaline
