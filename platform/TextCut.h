// Over-long texts cut where they would reach a window or a log: the text keeps
// its first bytes and ends in a visible "… (N bytes cut)", N counting every
// byte left out. The cut falls on the start of a UTF-8 character, so a text
// that was valid UTF-8 stays so and shows the ellipsis as such.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessaline {

// "… (N bytes cut)", the ellipsis in UTF-8.
inline std::string TextCutMarker(uint64_t CutBytes) {
    return "\xE2\x80\xA6 (" + std::to_string(CutBytes) + " bytes cut)";
}

// Where to cut Text to keep at most Max bytes: Max, or before a UTF-8
// character that would not be whole before it.
inline size_t TextCutPosition(const std::string& Text, size_t Max) {
    const size_t Keep = Text.size() < Max ? Text.size() : Max;
    // The last character's lead byte lies at most three bytes back.
    for (size_t Back = 1; Back <= 4 && Back <= Keep; ++Back) {
        const auto Byte = static_cast<unsigned char>(Text[Keep - Back]);
        if ((Byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back
        const size_t Length = Byte >= 0xF0 ? 4 : Byte >= 0xE0 ? 3 : Byte >= 0xC0 ? 2 : 1;
        return Length > Back ? Keep - Back : Keep;
    }
    return Keep;
}

// Cuts Text to at most Max bytes and appends the marker, counting also
// AlreadyCut bytes that were left out before (for instance while joining).
// True when anything was cut; Text is untouched otherwise.
inline bool CutText(std::string& Text, size_t Max, uint64_t AlreadyCut = 0) {
    if (Text.size() <= Max && AlreadyCut == 0)
        return false;
    const size_t Keep = TextCutPosition(Text, Max);
    const uint64_t Cut = AlreadyCut + (Text.size() - Keep);
    Text.resize(Keep);
    Text += TextCutMarker(Cut);
    return true;
}

} // namespace tessaline
