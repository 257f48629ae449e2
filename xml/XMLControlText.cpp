/*
 * Turns control bytes and noncharacter bytes into hexadecimal references to U+FDD0 + number for
 * writing, and turns their three UTF-8 bytes back into bytes when reading. U+FDD0 doubles as an
 * escape that marks noncharacter bytes the text itself held.
 */
#include "xml/XMLControlText.h"

namespace tessaline {

namespace {

// U+FDD0 + Number in UTF-8: EF B7 (90 + Number).
constexpr unsigned char Lead = 0xEF;
constexpr unsigned char Second = 0xB7;
constexpr unsigned char ThirdBase = 0x90;
constexpr int StandInCount = 32;

// Always writes four uppercase hex digits, using shifts 12, 8, 4 and 0: Number 1 gives 0xFDD1 and
// so "&#xFDD1;".
void AppendReference(std::string& Out, int Number) {
    static const char Digits[] = "0123456789ABCDEF";
    const int CodePoint = 0xFDD0 + Number;
    Out += "&#x";
    for (int Shift = 12; Shift >= 0; Shift -= 4)
        Out += Digits[(CodePoint >> Shift) & 15];
    Out += ';';
}

} // namespace

int StandInAt(std::string_view Text) {
    if (Text.size() < StandInSize || static_cast<unsigned char>(Text[0]) != Lead ||
        static_cast<unsigned char>(Text[1]) != Second)
        return -1;
    // A third byte below 0x90 gives a negative number, and one past 0xAF gives 32 or more; both
    // return -1.
    const int Number = static_cast<unsigned char>(Text[2]) - ThirdBase;
    return Number >= 0 && Number < StandInCount ? Number : -1;
}

void AppendControlStandIn(std::string& Out, unsigned char Byte) {
    AppendReference(Out, Byte);
}

void AppendLiteralStandIn(std::string& Out, int Number) {
    AppendReference(Out, 0);
    AppendReference(Out, Number);
}

bool HoldsStandIns(std::string_view Text) {
    for (size_t At = Text.find(static_cast<char>(Lead)); At != std::string_view::npos;
         At = Text.find(static_cast<char>(Lead), At + 1))
        if (StandInAt(Text.substr(At)) >= 0)
            return true;
    return false;
}

std::string DecodeControlStandIns(std::string_view Text) {
    std::string Out;
    Out.reserve(Text.size());
    size_t At = 0;
    while (At < Text.size()) {
        const int Number = StandInAt(Text.substr(At));
        if (Number < 0) {
            Out += Text[At++];
            continue;
        }
        At += StandInSize;
        if (Number > 0) {
            Out += static_cast<char>(Number);
            continue;
        }
        // The escape: the stand-in after it is the text's own; alone, it is itself.
        const int Literal = StandInAt(Text.substr(At));
        // EF B7 90 EF B7 91 keeps the second triple, the text's own bytes, and skips both. EF B7
        // 90 followed by anything else keeps the first triple.
        const size_t Kept = Literal >= 0 ? At : At - StandInSize;
        Out.append(Text, Kept, StandInSize);
        if (Literal >= 0)
            At += StandInSize;
    }
    return Out;
}

} // namespace tessaline
