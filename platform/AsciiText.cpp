/*
 * Byte-wise text helpers: the case functions copy the text and fold each byte; the blank functions
 * scan or narrow the view without copying.
 */
#include "platform/AsciiText.h"

namespace tessaline {

std::string AsciiLowerText(std::string_view Text) {
    std::string Result(Text);
    for (char& C : Result)
        C = AsciiLower(C);
    return Result;
}

std::string AsciiUpperText(std::string_view Text) {
    std::string Result(Text);
    for (char& C : Result)
        C = AsciiUpper(C);
    return Result;
}

// The result points into the caller's text and is valid only while that text lives.
std::string_view TrimBlanks(std::string_view Text, TBlankSet Set) {
    while (!Text.empty() && IsBlank(Text.front(), Set))
        Text.remove_prefix(1);
    while (!Text.empty() && IsBlank(Text.back(), Set))
        Text.remove_suffix(1);
    return Text;
}

bool IsBlankText(std::string_view Text, TBlankSet Set) {
    for (const char C : Text)
        if (!IsBlank(C, Set))
            return false;
    return true;
}

} // namespace tessaline
