// Texts kept on one line of a human-readable file (the registry store, the
// display-string tables): the escapes that let any bytes, newlines included,
// travel through a line-per-entry format and come back unchanged.
// Pure functions; any thread.
//
//   \\  backslash        \n  line feed (10)     \r  carriage return (13)
//   \t  tab (9)          \xHH  the byte HH (two hexadecimal digits, either case)
//
// Escaping writes \\, \n, \r and \t for those bytes, \xHH (small letters) for
// the other control bytes (0-31 and 127) and for every byte of Extra; other
// bytes, those from 128 up included, are written as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

std::string EscapeLineText(std::string_view Text, std::string_view Extra = {});

// The text the escapes stand for, or nothing when a backslash starts no escape
// above. Bytes without a backslash, control bytes included, stand for themselves.
std::optional<std::string> UnescapeLineText(std::string_view Text);

} // namespace tessaline
