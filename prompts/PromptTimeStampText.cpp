#include "prompts/PromptTimeStampText.h"

#include <charconv>
#include <cmath>

namespace tessaline {

std::string PromptTimeStampText(TDateTime Value) {
    // to_chars ignores the locale, unlike printf's "%.15g", with the same digits.
    char Buffer[64];
    const auto Result =
        std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::general, 15);
    return std::string(Buffer, Result.ptr);
}

bool PromptTimeStampValue(const std::string& Text, TDateTime& Value) {
    if (Text.empty() || Text.size() > 64)
        return false;
    std::string Plain = Text;
    const size_t Comma = Plain.find(',');
    if (Comma != std::string::npos) {
        if (Plain.find('.') != std::string::npos)
            return false; // thousands separators are never written
        Plain[Comma] = '.';
    }
    // from_chars takes no "+" and no blanks, and no hexadecimal form in the
    // general format; a leading "-" is fine.
    double Parsed = 0;
    const char* Last = Plain.data() + Plain.size();
    const auto [End, Error] = std::from_chars(Plain.data(), Last, Parsed);
    if (Error != std::errc() || End != Last || !std::isfinite(Parsed))
        return false;
    Value = Parsed;
    return true;
}

} // namespace tessaline
