// Blowfish under one key, its key schedule derived once: single blocks, the
// building block of the link's 8-bit cipher feedback and of its initial
// chaining value, and whole runs of blocks chained to each other (each
// plaintext block XORed with the ciphertext before it), the bulk of the
// link's payload mode. The chained runs go through the cipher library in one
// call, where its parallel block code serves them. Thread contract: one
// thread at a time. Raises Exception when the cipher library cannot provide
// Blowfish.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

struct gcry_cipher_handle;

namespace tessaline {

inline constexpr size_t BlowfishBlockSize = 8;
using TBlowfishBlock = std::array<unsigned char, BlowfishBlockSize>;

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
    // Blocks 8-byte blocks of Data in place, chained from Chain (the value
    // the first block is XORed with).
    void EncryptChained(const TBlowfishBlock& Chain, unsigned char* Data, size_t Blocks);
    void DecryptChained(const TBlowfishBlock& Chain, unsigned char* Data, size_t Blocks);

private:
    gcry_cipher_handle* FSingle;
    gcry_cipher_handle* FChained;
};

} // namespace tessaline
