// Letter-case-blind comparison and hashing of names (bookmarks, packet names).
// Names on the wire are 8-bit bytes; only the ASCII letters are folded, every
// other byte must match exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tessaline {

constexpr char FoldAsciiCase(char C) {
    return (C >= 'A' && C <= 'Z') ? static_cast<char>(C + 32) : C;
}

constexpr bool SameText(std::string_view A, std::string_view B) {
    if (A.size() != B.size())
        return false;
    if (A == B) // the usual case, and cheaper than folding
        return true;
    for (size_t I = 0; I < A.size(); ++I)
        if (FoldAsciiCase(A[I]) != FoldAsciiCase(B[I]))
            return false;
    return true;
}

// Hash and equality for unordered containers keyed by names without regard to
// case; transparent, so a std::string_view looks up without building a string.
struct TSameTextHash {
    using is_transparent = void;
    // Eight bytes at a time with bit 5 of every byte set: that maps each capital letter
    // to its small one, so names equal without regard to case hash alike (other bytes
    // may collide more often, which costs only a comparison).
    size_t operator()(std::string_view S) const {
        uint64_t H = 0x9E3779B97F4A7C15ull ^ S.size();
        size_t I = 0;
        for (; I + 8 <= S.size(); I += 8) {
            uint64_t Word;
            std::memcpy(&Word, S.data() + I, 8);
            H = Mix(H ^ (Word | 0x2020202020202020ull));
        }
        uint64_t Tail = 0;
        for (size_t J = 0; I + J < S.size(); ++J)
            Tail |= static_cast<uint64_t>(static_cast<unsigned char>(S[I + J]) | 0x20) << (8 * J);
        return static_cast<size_t>(Mix(H ^ Tail));
    }
    static uint64_t Mix(uint64_t X) {
        X ^= X >> 32;
        X *= 0xD6E8FEB86659FD93ull;
        return X ^ (X >> 32);
    }
};

struct TSameTextEqual {
    using is_transparent = void;
    bool operator()(std::string_view A, std::string_view B) const { return SameText(A, B); }
};

} // namespace tessaline
