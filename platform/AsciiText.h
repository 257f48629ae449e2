// The byte-text rules that ignore letter case or blanks: ASCII case folding,
// case-blind comparison and hashing of names (bookmarks, packet names, INI
// sections and keys, prompt file names, setting names), character classes,
// and trimming by the blank set each text's source defines.
//
// Texts are 8-bit bytes: only the ASCII letters A-Z and a-z fold, every other
// byte must match exactly, and nothing depends on the C library's locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tessaline {

constexpr bool IsAsciiUpper(char C) {
    return C >= 'A' && C <= 'Z';
}
constexpr bool IsAsciiLower(char C) {
    return C >= 'a' && C <= 'z';
}
constexpr bool IsAsciiLetter(char C) {
    return IsAsciiUpper(C) || IsAsciiLower(C);
}
constexpr bool IsAsciiDigit(char C) {
    return C >= '0' && C <= '9';
}

constexpr char AsciiLower(char C) {
    return IsAsciiUpper(C) ? static_cast<char>(C - 'A' + 'a') : C;
}
constexpr char AsciiUpper(char C) {
    return IsAsciiLower(C) ? static_cast<char>(C - 'a' + 'A') : C;
}

// The text with its ASCII letters made small (capital); other bytes unchanged.
std::string AsciiLowerText(std::string_view Text);
std::string AsciiUpperText(std::string_view Text);

// Equal but for the letter case of ASCII letters.
constexpr bool SameText(std::string_view A, std::string_view B) {
    if (A.size() != B.size())
        return false;
    if (A == B) // the usual case, and cheaper than folding
        return true;
    for (size_t I = 0; I < A.size(); ++I)
        if (AsciiLower(A[I]) != AsciiLower(B[I]))
            return false;
    return true;
}

// Hash and equality for unordered containers keyed by names without regard to
// case; transparent, so a std::string_view looks up without building a string.
// Inline: packet and bookmark look-ups hash on every packet.
struct TSameTextHash {
    using is_transparent = void;
    // Eight bytes at a time with bit 5 of every byte set: that maps each capital
    // letter to its small one, so names equal without regard to case hash alike
    // (other bytes may collide more often, which costs only a comparison).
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

// Which bytes are blanks; each text's source defines its own set.
enum class TBlankSet {
    // Space, tab, CR and LF: white space in XML.
    XMLSpace,
    // Space, tab, LF, VT, FF and CR: what isspace takes in the C locale.
    CSpace,
    // Space and every byte below it: the server's port texts.
    SpaceAndControls,
};

constexpr bool IsBlank(char C, TBlankSet Set) {
    switch (Set) {
    case TBlankSet::XMLSpace:
        return C == ' ' || C == '\t' || C == '\r' || C == '\n';
    case TBlankSet::CSpace:
        return C == ' ' || (C >= '\t' && C <= '\r');
    case TBlankSet::SpaceAndControls:
        return static_cast<unsigned char>(C) <= ' ';
    }
    return false;
}

// Text without its leading and trailing blanks.
std::string_view TrimBlanks(std::string_view Text, TBlankSet Set);
// True when the text is empty or made only of blanks.
bool IsBlankText(std::string_view Text, TBlankSet Set);

} // namespace tessaline
