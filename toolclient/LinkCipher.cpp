#include "toolclient/LinkCipher.h"

#include "toolclient/ToolLinkConstants.h"

#include <cstring>

namespace tessaline {

TLinkCipher::TLinkCipher(std::string_view Key) : FKey(Key) {
    const TBlock Zero{};
    FKey.EncryptBlocks(Zero.data(), FInitialChain.data(), 1);
}

void TLinkCipher::XorTail(TBlock Chain, unsigned char* Data, size_t Size) {
    FKey.EncryptBlocks(Chain.data(), Chain.data(), 1);
    for (size_t I = 0; I < Size; ++I)
        Data[I] ^= Chain[I];
}

void TLinkCipher::EncryptPayload(unsigned char* Data, size_t Size) {
    // Each block needs the ciphertext of the one before: one cipher call per block.
    TBlock Chain = FInitialChain;
    const size_t Whole = Size / BlowfishBlockSize * BlowfishBlockSize;
    for (size_t At = 0; At < Whole; At += BlowfishBlockSize) {
        for (size_t I = 0; I < BlowfishBlockSize; ++I)
            Data[At + I] ^= Chain[I];
        FKey.EncryptBlocks(Data + At, Data + At, 1);
        std::memcpy(Chain.data(), Data + At, BlowfishBlockSize);
    }
    if (Size > Whole)
        XorTail(Chain, Data + Whole, Size - Whole);
}

void TLinkCipher::DecryptPayload(unsigned char* Data, size_t Size) {
    // Blocks decrypt independently of each other: a whole chunk goes through
    // the cipher in one call, then each block is XORed with the ciphertext
    // before it, carried from chunk to chunk.
    std::array<unsigned char, CipherChunkSize> Plain;
    TBlock Chain = FInitialChain;
    const size_t Whole = Size / BlowfishBlockSize * BlowfishBlockSize;
    for (size_t At = 0; At < Whole; At += CipherChunkSize) {
        const size_t Now = Whole - At < CipherChunkSize ? Whole - At : CipherChunkSize;
        unsigned char* Chunk = Data + At;
        FKey.DecryptBlocks(Chunk, Plain.data(), Now / BlowfishBlockSize);
        TBlock Next;
        std::memcpy(Next.data(), Chunk + Now - BlowfishBlockSize, BlowfishBlockSize);
        for (size_t I = 0; I < BlowfishBlockSize; ++I)
            Plain[I] ^= Chain[I];
        for (size_t I = BlowfishBlockSize; I < Now; ++I)
            Plain[I] ^= Chunk[I - BlowfishBlockSize];
        std::memcpy(Chunk, Plain.data(), Now);
        Chain = Next;
    }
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
