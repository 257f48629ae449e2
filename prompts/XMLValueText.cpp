/*
 * Turns numbers into the text of XML attribute values and back, and byte streams into hexadecimal
 * text and back. Each reader returns false and leaves Value untouched when the text is not wholly
 * a number, so the caller keeps the value it started with.
 */
#include "prompts/XMLValueText.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tessaline {

namespace {

template <typename T> bool ParseDecimal(const std::string& Text, T& Value) {
    const char* First = Text.data();
    const char* Last = First + Text.size();
    T Parsed{};
    // from_chars takes no leading blanks or "+", so " 7" and "+7" fail. Trailing characters leave
    // End short of Last, so "12x" fails. A value out of range gives result_out_of_range, so
    // 3000000000 fails for int32_t.
    const auto [End, Error] = std::from_chars(First, Last, Parsed, 10);
    if (Error != std::errc() || End != Last || Text.empty())
        return false;
    Value = Parsed;
    return true;
}

int HexDigit(char C) {
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

} // namespace

std::string XMLValueText(double Value) {
    char Buffer[64];
    // With "%.15g", 45000.5 gives "45000.5". A negative Size from snprintf gives an empty text.
    const int Size = std::snprintf(Buffer, sizeof Buffer, "%.15g", Value);
    return std::string(Buffer, Size > 0 ? static_cast<size_t>(Size) : 0);
}

std::string XMLValueText(int32_t Value) {
    return std::to_string(Value);
}

std::string XMLValueText(int64_t Value) {
    return std::to_string(Value);
}

bool XMLTextValue(const std::string& Text, double& Value) {
    // strtod reads the locale's decimal separator, as the writer's snprintf
    // does; blanks, hexadecimal forms and non-finite words are not numbers here.
    if (Text.empty() || Text.find_first_of(" \t\r\nxXiInN") != std::string::npos)
        return false;
    errno = 0;
    char* End = nullptr;
    const double Parsed = std::strtod(Text.c_str(), &End);
    // Overflow such as "1e400" sets ERANGE and is rejected. A partial read such as "1.5abc" leaves
    // End short of the end and is rejected too.
    if (End != Text.c_str() + Text.size() || errno == ERANGE || !std::isfinite(Parsed))
        return false;
    Value = Parsed;
    return true;
}

bool XMLTextValue(const std::string& Text, int32_t& Value) {
    return ParseDecimal(Text, Value);
}

bool XMLTextValue(const std::string& Text, int64_t& Value) {
    return ParseDecimal(Text, Value);
}

void DecodeHexText(const std::string& Text, std::vector<uint8_t>& Stream) {
    Stream.reserve(Stream.size() + Text.size() / 2);
    // The loop reads pairs and appends to Stream. An odd last character is ignored, so "ABC" gives
    // the single byte 0xAB. A pair with a non-hex digit, such as "G1", becomes byte 0 and still
    // uses both characters.
    for (size_t I = 0; I + 1 < Text.size(); I += 2) {
        const int High = HexDigit(Text[I]);
        const int Low = HexDigit(Text[I + 1]);
        Stream.push_back(High < 0 || Low < 0 ? 0 : static_cast<uint8_t>(High * 16 + Low));
    }
}

std::string EncodeHexText(const std::vector<uint8_t>& Stream) {
    static const char Digits[] = "0123456789ABCDEF";
    std::string Text;
    Text.reserve(Stream.size() * 2);
    for (const uint8_t Byte : Stream) {
        // The high nibble goes first, in upper case: byte 0x3F gives "3F". DecodeHexText reads
        // either case back.
        Text.push_back(Digits[Byte >> 4]);
        Text.push_back(Digits[Byte & 15]);
    }
    return Text;
}

} // namespace tessaline
