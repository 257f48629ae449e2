/*
 * Blowfish under one key in two modes. Whole 8-byte blocks are chained from E(0), and a short tail
 * is XORed with the encryption of the last ciphertext block, so the output is as long as the
 * input. The user information uses 8-bit cipher feedback from the same E(0).
 */
#include "toolclient/LinkCipher.h"

#include <cstring>

namespace tessaline {

TLinkCipher::TLinkCipher(std::string_view Key) : FKey(Key) {
    const TBlock Zero{};
    // E(0) is computed once here, and every call starts from it, so messages never chain into one
    // another.
    FKey.EncryptBlocks(Zero.data(), FInitialChain.data(), 1);
}

void TLinkCipher::XorTail(TBlock Chain, unsigned char* Data, size_t Size) {
    FKey.EncryptBlocks(Chain.data(), Chain.data(), 1);
    for (size_t I = 0; I < Size; ++I)
        Data[I] ^= Chain[I];
}

void TLinkCipher::EncryptPayload(unsigned char* Data, size_t Size) {
    // For example, Size 13 gives Whole 8: one chained block, then a 5-byte tail XORed with E of
    // that ciphertext block. Size 5 gives Whole 0, and the tail uses E(E(0)).
    const size_t Whole = Size / BlowfishBlockSize * BlowfishBlockSize;
    FKey.EncryptChained(FInitialChain, Data, Whole / BlowfishBlockSize);
    if (Size == Whole)
        return;
    // The tail is chained from the last ciphertext block.
    TBlock Chain = FInitialChain;
    if (Whole > 0)
        std::memcpy(Chain.data(), Data + Whole - BlowfishBlockSize, BlowfishBlockSize);
    XorTail(Chain, Data + Whole, Size - Whole);
}

void TLinkCipher::DecryptPayload(unsigned char* Data, size_t Size) {
    const size_t Whole = Size / BlowfishBlockSize * BlowfishBlockSize;
    // The tail is chained from the last ciphertext block, which the in-place
    // decryption overwrites: kept first.
    TBlock Chain = FInitialChain;
    if (Whole > 0)
        std::memcpy(Chain.data(), Data + Whole - BlowfishBlockSize, BlowfishBlockSize);
    FKey.DecryptChained(FInitialChain, Data, Whole / BlowfishBlockSize);
    // The chain value is the one used on encryption, so XORing the same keystream restores the
    // tail.
    if (Size > Whole)
        XorTail(Chain, Data + Whole, Size - Whole);
}

void TLinkCipher::RunFeedback(unsigned char* Data, size_t Size, bool Encrypt) {
    TBlock Chain = FInitialChain;
    for (size_t I = 0; I < Size; ++I) {
        TBlock Stream;
        FKey.EncryptBlocks(Chain.data(), Stream.data(), 1);
        const unsigned char In = Data[I];
        Data[I] = static_cast<unsigned char>(In ^ Stream[0]);
        // The shift register takes the ciphertext byte: the output when encrypting, the saved
        // input when decrypting.
        const unsigned char Cipher = Encrypt ? Data[I] : In;
        std::memmove(Chain.data(), Chain.data() + 1, BlowfishBlockSize - 1);
        Chain[BlowfishBlockSize - 1] = Cipher;
    }
}

void TLinkCipher::EncryptFeedback(unsigned char* Data, size_t Size) {
    RunFeedback(Data, Size, true);
}

void TLinkCipher::DecryptFeedback(unsigned char* Data, size_t Size) {
    RunFeedback(Data, Size, false);
}

} // namespace tessaline
