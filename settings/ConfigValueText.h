// The value forms of the configuration file (Settings.xml): how integers,
// Booleans and stored values become element text and back, and how a key name
// becomes an element name.
#pragma once

#include <cstdint>
#include <string>

namespace tessaline {

// Integer text: decimal. Text that is not a signed 32-bit decimal integer reads -1.
std::string ConfigIntegerText(int32_t Value);
int32_t ConfigTextInteger(const std::string& Text);

// Boolean text: "TRUE" or "FALSE". Reads true for "TRUE", "YES", "Y" and false
// for "FALSE", "NO", "N" (letter case ignored); otherwise a number reads true
// unless it is zero, and any other text reads false.
std::string ConfigBooleanText(bool Value);
bool ConfigTextBoolean(const std::string& Text);

// The encoded form of a keyed stored value: byte i of Text combined by
// exclusive-or with byte i modulo k of Key (k its length; an empty key leaves
// the bytes as they are), each result written as two lowercase hexadecimal
// digits. Decoding reads pairs, a pair that is not hexadecimal counting as 32
// (a space), and ignores a trailing odd character.
std::string EncodeStoredValue(const std::string& Text, const std::string& Key);
std::string DecodeStoredValue(const std::string& Encoded, const std::string& Key);

// A key name made a valid element name: A-Z, a-z, 0-9, "-", ".", ":" and "_"
// stay, every other byte becomes "_". So that the file always reads back, an
// empty name becomes "_" and a name that would start with a digit, "-" or "."
// gets a leading "_" (no name of the program starts that way).
std::string SanitizeElementName(const std::string& Name);

} // namespace tessaline
