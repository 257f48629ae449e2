/*
 * Converts numbers to and from text with std::to_chars and std::from_chars, which ignore the
 * locale. The integer overloads share the ParseDecimal and DecimalText templates. The double
 * reader first screens and normalises its text before from_chars sees it. Every reader writes
 * Value only after the whole text has parsed.
 */
#include "platform/NumberText.h"

#include <charconv>
#include <cmath>

namespace tessaline {

namespace {

template <typename T> bool ParseDecimal(std::string_view Text, T& Value) {
    const char* First = Text.data();
    const char* Last = First + Text.size();
    T Parsed{};
    const auto [End, Error] = std::from_chars(First, Last, Parsed, 10);
    // End != Last rejects trailing text such as "12 ". from_chars takes no leading "+" or blank
    // for integers, so "+5" also fails, and an out-of-range value reports result_out_of_range.
    if (Error != std::errc() || End != Last || Text.empty())
        return false;
    Value = Parsed;
    return true;
}

template <typename T> std::string DecimalText(T Value) {
    char Buffer[24];
    const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
    return std::string(Buffer, Result.ptr);
}

} // namespace

std::string NumberToText(double Value) {
    // to_chars ignores the locale, unlike printf's "%.15g", with the same digits.
    char Buffer[64];
    const auto Result =
        std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::general, 15);
    return std::string(Buffer, Result.ptr);
}

std::string NumberToText(int32_t Value) {
    return DecimalText(Value);
}

std::string NumberToText(int64_t Value) {
    return DecimalText(Value);
}

bool TextToNumber(std::string_view Text, double& Value) {
    // Blanks, hexadecimal forms and non-finite words are not numbers here.
    if (Text.empty() || Text.size() > 64 || Text.find_first_of("xXiInN") != std::string_view::npos)
        return false;
    std::string Plain(Text);
    const size_t Comma = Plain.find(',');
    // Only the first comma becomes ".", so "1,5" reads as 1.5, while "1,5,6" keeps its second
    // comma and fails the end check below.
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

bool TextToNumber(std::string_view Text, int32_t& Value) {
    return ParseDecimal(Text, Value);
}

bool TextToNumber(std::string_view Text, int64_t& Value) {
    return ParseDecimal(Text, Value);
}

} // namespace tessaline
