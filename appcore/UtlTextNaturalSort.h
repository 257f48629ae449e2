// NaturalCompareText: the order of port names in the port list, where digit
// runs compare as numbers ("Port 2" before "Port 10") and a run that starts
// with 0 compares digit by digit from the left ("Port 007" before "Port 01").
// Only the first pair of digit runs is compared: text after it does not count.
// Qt-free; a pure function, callable from any thread.
#pragma once

#include <string_view>

namespace tessaline {

// -1, 0 or +1. Blanks and control characters around the texts do not count,
// nor do spaces before a character; without CaseSensitive the 26 Latin
// letters compare as upper case. Other bytes compare by their unsigned value.
int NaturalCompareText(std::string_view A, std::string_view B, bool CaseSensitive);

} // namespace tessaline
