/*
 * Converts stream bytes to and from hexadecimal text, two digits per byte, with the high digit
 * first in both directions.
 */
#include "xml/XMLValueText.h"

#include "platform/HexDigit.h"

namespace tessaline {

void DecodeHexText(const std::string& Text, std::vector<uint8_t>& Stream) {
    Stream.reserve(Stream.size() + Text.size() / 2);
    // Stopping at I + 1 leaves a trailing odd digit unread.
    for (size_t I = 0; I + 1 < Text.size(); I += 2) {
        const int High = HexDigitValue(Text[I]);
        const int Low = HexDigitValue(Text[I + 1]);
        // A negative digit value makes the byte zero; "4F" gives 4 * 16 + 15 = 79.
        Stream.push_back(High < 0 || Low < 0 ? 0 : static_cast<uint8_t>(High * 16 + Low));
    }
}

std::string EncodeHexText(const std::vector<uint8_t>& Stream) {
    static const char Digits[] = "0123456789ABCDEF";
    std::string Text;
    Text.reserve(Stream.size() * 2);
    for (const uint8_t Byte : Stream) {
        // Byte 79 gives Digits[4] then Digits[15], "4F".
        Text.push_back(Digits[Byte >> 4]);
        Text.push_back(Digits[Byte & 15]);
    }
    return Text;
}

} // namespace tessaline
