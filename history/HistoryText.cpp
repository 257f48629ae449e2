#include "history/HistoryText.h"

#include <cstdint>

namespace tessaline {

namespace {

// Length of a well-formed UTF-8 sequence at Pos (overlongs, surrogates and
// values past U+10FFFF are not well-formed), 0 when there is none.
size_t Utf8Length(std::string_view S, size_t Pos) {
    const auto B = [&](size_t I) { return static_cast<unsigned char>(S[Pos + I]); };
    const unsigned char C = B(0);
    if (C < 0x80)
        return 1;
    size_t Len;
    unsigned char Lo = 0x80, Hi = 0xBF;
    if (C >= 0xC2 && C <= 0xDF)
        Len = 2;
    else if (C >= 0xE0 && C <= 0xEF) {
        Len = 3;
        if (C == 0xE0)
            Lo = 0xA0;
        if (C == 0xED)
            Hi = 0x9F;
    } else if (C >= 0xF0 && C <= 0xF4) {
        Len = 4;
        if (C == 0xF0)
            Lo = 0x90;
        if (C == 0xF4)
            Hi = 0x8F;
    } else
        return 0;
    if (Pos + Len > S.size())
        return 0;
    if (B(1) < Lo || B(1) > Hi)
        return 0;
    for (size_t I = 2; I < Len; ++I)
        if (B(I) < 0x80 || B(I) > 0xBF)
            return 0;
    return Len;
}

void AppendLength(std::string& Out, size_t Length) {
    for (int Shift = 24; Shift >= 0; Shift -= 8)
        Out += static_cast<char>((Length >> Shift) & 0xFF);
}

} // namespace

std::vector<std::string> HistoryWords(std::string_view Text) {
    std::vector<std::string> Words;
    std::string Word;
    for (const char C : Text) {
        if (static_cast<unsigned char>(C) <= 32) {
            if (!Word.empty())
                Words.push_back(std::move(Word));
            Word.clear();
        } else
            Word += C;
    }
    if (!Word.empty())
        Words.push_back(std::move(Word));
    return Words;
}

std::string FullTextQuery(std::string_view Text) {
    std::string Query;
    for (const auto& Word : HistoryWords(Text)) {
        if (!Query.empty())
            Query += ' ';
        Query += '"';
        for (const char C : Word) {
            Query += C;
            if (C == '"')
                Query += '"';
        }
        Query += '"';
    }
    return Query;
}

bool DatabaseText(std::string_view Bytes, std::string& Out) {
    Out.clear();
    Out.reserve(Bytes.size());
    bool Exact = true;
    for (size_t Pos = 0; Pos < Bytes.size();) {
        const size_t Len = Utf8Length(Bytes, Pos);
        if (Len > 0 && Bytes[Pos] != '\0') {
            Out.append(Bytes.substr(Pos, Len));
            Pos += Len;
            continue;
        }
        Exact = false;
        const unsigned char C = static_cast<unsigned char>(Bytes[Pos++]);
        if (C == 0)
            Out += "\xE2\x90\x80"; // U+2400, the symbol for NUL
        else {
            Out += static_cast<char>(0xC0 | (C >> 6));
            Out += static_cast<char>(0x80 | (C & 0x3F));
        }
    }
    return Exact;
}

std::string PackTexts(const std::vector<const std::string*>& Texts) {
    std::string Out;
    for (const auto* Text : Texts) {
        AppendLength(Out, Text->size());
        Out += *Text;
    }
    return Out;
}

bool UnpackTexts(std::string_view Packed, const std::vector<std::string*>& Texts) {
    size_t Pos = 0;
    for (auto* Text : Texts) {
        if (Pos + 4 > Packed.size())
            return false;
        size_t Length = 0;
        for (int I = 0; I < 4; ++I)
            Length = Length << 8 | static_cast<unsigned char>(Packed[Pos + I]);
        Pos += 4;
        if (Length > Packed.size() - Pos)
            return false;
        Text->assign(Packed.substr(Pos, Length));
        Pos += Length;
    }
    return Pos == Packed.size();
}

} // namespace tessaline
