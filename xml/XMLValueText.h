// Text forms of the typed values of an XML document (TPyxXML): numbers as the
// platform's locale-free number text (platform/NumberText.h), strings as they
// are, stream values as hexadecimal text. Boolean texts belong to the document
// (BoolTrueText/BoolFalseText) and are handled there.
#pragma once

#include "platform/NumberText.h"

#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace tessaline {

// The value types of the typed members: Boolean, Float, Integer, Int64, String.
template <typename T>
concept XMLValueType = std::same_as<T, bool> || std::same_as<T, double> ||
    std::same_as<T, int32_t> || std::same_as<T, int64_t> || std::same_as<T, std::string>;

inline std::string XMLValueText(double Value) {
    return NumberToText(Value);
}
inline std::string XMLValueText(int32_t Value) {
    return NumberToText(Value);
}
inline std::string XMLValueText(int64_t Value) {
    return NumberToText(Value);
}
inline std::string XMLValueText(const std::string& Value) {
    return Value;
}

// False when the whole text is not a value of the type (see NumberText.h).
inline bool XMLTextValue(const std::string& Text, double& Value) {
    return TextToNumber(Text, Value);
}
inline bool XMLTextValue(const std::string& Text, int32_t& Value) {
    return TextToNumber(Text, Value);
}
inline bool XMLTextValue(const std::string& Text, int64_t& Value) {
    return TextToNumber(Text, Value);
}
inline bool XMLTextValue(const std::string& Text, std::string& Value) {
    Value = Text;
    return true;
}

// Stream values as text: two hexadecimal digits per byte. Decoding appends to
// Stream; a pair that is not hexadecimal gives a zero byte and a trailing odd
// digit is ignored.
void DecodeHexText(const std::string& Text, std::vector<uint8_t>& Stream);
std::string EncodeHexText(const std::vector<uint8_t>& Stream);

} // namespace tessaline
