#include "xml/XMLValueText.h"

#include "platform/HexDigit.h"

#include <charconv>
#include <cmath>

namespace tessaline {

namespace {

template <typename T> bool ParseDecimal(const std::string& Text, T& Value) {
    const char* First = Text.data();
    const char* Last = First + Text.size();
    T Parsed{};
    const auto [End, Error] = std::from_chars(First, Last, Parsed, 10);
    if (Error != std::errc() || End != Last || Text.empty())
        return false;
    Value = Parsed;
    return true;
}

} // namespace

std::string XMLValueText(double Value) {
    // to_chars ignores the locale, unlike printf's "%.15g", with the same digits.
    char Buffer[64];
    const auto Result =
        std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::general, 15);
    return std::string(Buffer, Result.ptr);
}

std::string XMLValueText(int32_t Value) {
    return std::to_string(Value);
}

std::string XMLValueText(int64_t Value) {
    return std::to_string(Value);
}

bool XMLTextValue(const std::string& Text, double& Value) {
    // Files are written with "." whatever the locale, and a "," (from a file
    // written under a decimal-comma locale) reads the same. Blanks,
    // hexadecimal forms and non-finite words are not numbers here.
    if (Text.empty() || Text.size() > 64 || Text.find_first_of("xXiInN") != std::string::npos)
        return false;
    std::string Plain = Text;
    const size_t Comma = Plain.find(',');
    if (Comma != std::string::npos) {
        if (Plain.find('.') != std::string::npos)
            return false; // thousands separators are never written
        Plain[Comma] = '.';
    }
    if (Plain.size() > 1 && Plain[0] == '+' && Plain[1] != '-')
        Plain.erase(0, 1); // from_chars takes no sign but "-"
    double Parsed = 0;
    const char* Last = Plain.data() + Plain.size();
    const auto [End, Error] = std::from_chars(Plain.data(), Last, Parsed);
    if (Error != std::errc() || End != Last || !std::isfinite(Parsed))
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
    for (size_t I = 0; I + 1 < Text.size(); I += 2) {
        const int High = HexDigitValue(Text[I]);
        const int Low = HexDigitValue(Text[I + 1]);
        Stream.push_back(High < 0 || Low < 0 ? 0 : static_cast<uint8_t>(High * 16 + Low));
    }
}

std::string EncodeHexText(const std::vector<uint8_t>& Stream) {
    static const char Digits[] = "0123456789ABCDEF";
    std::string Text;
    Text.reserve(Stream.size() * 2);
    for (const uint8_t Byte : Stream) {
        Text.push_back(Digits[Byte >> 4]);
        Text.push_back(Digits[Byte & 15]);
    }
    return Text;
}

} // namespace tessaline
