/*
 * Escapes and unescapes one-line texts byte by byte. EscapeLineText writes each byte either as
 * itself or as an escape, and UnescapeLineText reads those escapes back, so unescaping an escaped
 * text gives the escaped bytes again.
 */
#include "platform/LineEscape.h"

#include "platform/HexDigit.h"

namespace tessaline {

std::string EscapeLineText(std::string_view Text, std::string_view Extra) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string Result;
    Result.reserve(Text.size());
    for (const char C : Text) {
        const auto Byte = static_cast<unsigned char>(C);
        // The four named escapes are tested first, so a backslash, tab, line feed or carriage
        // return listed in Extra still gets its short form, not \xHH.
        switch (C) {
        case '\\':
            Result += "\\\\";
            continue;
        case '\n':
            Result += "\\n";
            continue;
        case '\r':
            Result += "\\r";
            continue;
        case '\t':
            Result += "\\t";
            continue;
        default:
            break;
        }
        // Byte rather than C: where char is signed, bytes from 128 up would be negative and pass
        // Byte < 32. For example, 0x1b gives Digits[1] and Digits[11], "\x1b".
        if (Byte < 32 || Byte == 127 || Extra.find(C) != std::string_view::npos) {
            Result += "\\x";
            Result += Digits[Byte >> 4];
            Result += Digits[Byte & 15];
        } else {
            Result += C;
        }
    }
    return Result;
}

std::optional<std::string> UnescapeLineText(std::string_view Text) {
    std::string Result;
    Result.reserve(Text.size());
    for (size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] != '\\') {
            Result += Text[I];
            continue;
        }
        // A backslash as the last byte starts no escape.
        if (++I == Text.size())
            return std::nullopt;
        switch (Text[I]) {
        case '\\':
            Result += '\\';
            break;
        case 'n':
            Result += '\n';
            break;
        case 'r':
            Result += '\r';
            break;
        case 't':
            Result += '\t';
            break;
        case 'x': {
            if (I + 2 >= Text.size())
                return std::nullopt;
            const int High = HexDigitValue(Text[I + 1]);
            const int Low = HexDigitValue(Text[I + 2]);
            if (High < 0 || Low < 0)
                return std::nullopt;
            Result += static_cast<char>(High * 16 + Low);
            I += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return Result;
}

} // namespace tessaline
