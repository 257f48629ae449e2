/*
 * Converts configuration values to and from their stored text: integers, booleans, hex-encoded
 * byte strings XORed with a repeating key, and element names limited to letters, digits and "-",
 * ".", ":" and "_".
 */
#include "settings/ConfigValueText.h"

#include "platform/AsciiText.h"
#include "platform/HexDigit.h"
#include "platform/NumberText.h"

namespace tessaline {

namespace {

bool IsAsciiLetterOrDigit(char C) {
    return IsAsciiLetter(C) || IsAsciiDigit(C);
}

} // namespace

std::string ConfigIntegerText(int32_t Value) {
    return NumberToText(Value);
}

int32_t ConfigTextInteger(const std::string& Text) {
    int32_t Value = 0;
    // Any text that TextToNumber refuses becomes -1.
    return TextToNumber(Text, Value) ? Value : -1;
}

std::string ConfigBooleanText(bool Value) {
    return Value ? "TRUE" : "FALSE";
}

bool ConfigTextBoolean(const std::string& Text) {
    // Words match regardless of case. After them an integer, then a floating number, decides by
    // being non-zero, so 0.0 is false and 2 is true; anything else is false.
    for (const char* Word : {"TRUE", "YES", "Y"})
        if (SameText(Text, Word))
            return true;
    for (const char* Word : {"FALSE", "NO", "N"})
        if (SameText(Text, Word))
            return false;
    int64_t Integer = 0;
    if (TextToNumber(Text, Integer))
        return Integer != 0;
    double Number = 0;
    if (TextToNumber(Text, Number))
        return Number != 0;
    return false;
}

std::string EncodeStoredValue(const std::string& Text, const std::string& Key) {
    static const char Digits[] = "0123456789abcdef";
    std::string Encoded;
    Encoded.reserve(Text.size() * 2);
    for (size_t I = 0; I < Text.size(); ++I) {
        auto Byte = static_cast<unsigned char>(Text[I]);
        if (!Key.empty())
            Byte ^= static_cast<unsigned char>(Key[I % Key.size()]);
        // Each byte becomes two lowercase hex digits, high nibble first.
        Encoded.push_back(Digits[Byte >> 4]);
        Encoded.push_back(Digits[Byte & 15]);
    }
    return Encoded;
}

std::string DecodeStoredValue(const std::string& Encoded, const std::string& Key) {
    std::string Text;
    Text.reserve(Encoded.size() / 2);
    // Digits are read two at a time; an odd trailing digit is ignored.
    for (size_t I = 0; I + 1 < Encoded.size(); I += 2) {
        const int High = HexDigitValue(Encoded[I]);
        const int Low = HexDigitValue(Encoded[I + 1]);
        // A pair with a non-hex digit decodes as 32 before the key is applied.
        auto Byte = static_cast<unsigned char>(High < 0 || Low < 0 ? 32 : High * 16 + Low);
        const size_t Index = I / 2;
        if (!Key.empty())
            Byte ^= static_cast<unsigned char>(Key[Index % Key.size()]);
        Text.push_back(static_cast<char>(Byte));
    }
    return Text;
}

std::string SanitizeElementName(const std::string& Name) {
    std::string Result;
    Result.reserve(Name.size() + 1);
    for (const char C : Name)
        Result.push_back(
            IsAsciiLetterOrDigit(C) || C == '-' || C == '.' || C == ':' || C == '_' ? C : '_');
    // A leading digit, hyphen or dot, or an empty result, gets an underscore in front: "1 a"
    // becomes "_1_a", and an empty name becomes "_".
    if (Result.empty() || IsAsciiDigit(Result[0]) || Result[0] == '-' || Result[0] == '.')
        Result.insert(Result.begin(), '_');
    return Result;
}

} // namespace tessaline
