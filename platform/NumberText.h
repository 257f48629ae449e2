// Numbers as text in files (XML values, the prompt cache's time stamps, the
// settings' number texts), never through the C library's locale: Qt's
// application object sets that locale from the environment, and a file must
// not change meaning when the user's locale does.
//
// - Integers are plain decimal; Float (double) uses the general format with at
//   most 15 significant digits and "." as the decimal separator.
// - Reading takes the whole text or nothing: no blanks, no hexadecimal forms,
//   within the type's range. A Float must be finite; "." and "," both read (a
//   file written under a decimal-comma locale by older versions), "+" may lead
//   a Float but not an integer. On failure Value is left as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaline {

std::string NumberToText(double Value);
std::string NumberToText(int32_t Value);
std::string NumberToText(int64_t Value);

bool TextToNumber(std::string_view Text, double& Value);
bool TextToNumber(std::string_view Text, int32_t& Value);
bool TextToNumber(std::string_view Text, int64_t& Value);

} // namespace tessaline
