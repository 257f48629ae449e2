// The stand-ins for control bytes in XML text. XML 1.0 allows no C0 control
// but tab, LF and CR, neither raw nor as a character reference, yet texts are
// 8-bit bytes and may hold any byte but zero. So each other control byte B
// (0x01-0x1F) is written as a reference to the Unicode noncharacter U+FDD0 + B
// ("&#xFDD1;" for 0x01). Noncharacters are set aside for a program's own use
// and never stand in interchanged text, and every XML 1.0 reader accepts
// them; the file's 8-bit bytes keep their meaning.
//
// The reader parses the file as raw bytes and receives references as UTF-8, so
// a stand-in arrives as the bytes EF B7 90+B and is turned back into B. A text
// that itself holds the UTF-8 bytes of one of the 32 noncharacters
// U+FDD0-U+FDEF is written with a U+FDD0 before it ("&#xFDD0;&#xFDD1;"), and
// that pair reads back as those bytes; U+FDD0 stands for no byte (a zero byte
// never reaches a text), so it is free to serve as that escape. A U+FDD0 that
// is not followed by a stand-in reads as itself. References to control bytes
// in older files ("&#1;") still read as the bytes they name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaline {

// True for the control bytes XML 1.0 cannot carry: 0x01-0x1F but tab, LF, CR.
constexpr bool IsForbiddenXMLControl(unsigned char Byte) {
    return Byte != 0 && Byte < 0x20 && Byte != '\t' && Byte != '\n' && Byte != '\r';
}

// The number (0-31) of the stand-in whose UTF-8 bytes begin Text, or -1.
int StandInAt(std::string_view Text);
constexpr size_t StandInSize = 3;

// Appends the reference that stands for the forbidden control byte Byte.
void AppendControlStandIn(std::string& Out, unsigned char Byte);
// Appends the references for stand-in Number held by the text itself.
void AppendLiteralStandIn(std::string& Out, int Number);

// True when Text holds any stand-in bytes, so DecodeControlStandIns has work.
bool HoldsStandIns(std::string_view Text);
// Text as read, with stand-ins turned back into the bytes they stand for.
std::string DecodeControlStandIns(std::string_view Text);

} // namespace tessaline
