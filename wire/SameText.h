// Letter-case-blind comparison and hashing of names (bookmarks, packet names).
// Names on the wire are 8-bit bytes; only the ASCII letters are folded, every
// other byte must match exactly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaline {

constexpr char FoldAsciiCase(char C) {
    return (C >= 'A' && C <= 'Z') ? static_cast<char>(C + 32) : C;
}

constexpr bool SameText(std::string_view A, std::string_view B) {
    if (A.size() != B.size())
        return false;
    for (size_t I = 0; I < A.size(); ++I)
        if (FoldAsciiCase(A[I]) != FoldAsciiCase(B[I]))
            return false;
    return true;
}

// Hash and equality for unordered containers keyed by names without regard to
// case; transparent, so a std::string_view looks up without building a string.
struct TSameTextHash {
    using is_transparent = void;
    size_t operator()(std::string_view S) const {
        size_t H = 14695981039346656037ull; // FNV-1a over the folded bytes
        for (const char C : S) {
            H ^= static_cast<unsigned char>(FoldAsciiCase(C));
            H *= 1099511628211ull;
        }
        return H;
    }
};

struct TSameTextEqual {
    using is_transparent = void;
    bool operator()(std::string_view A, std::string_view B) const { return SameText(A, B); }
};

} // namespace tessaline
