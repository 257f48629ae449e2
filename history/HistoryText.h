// Text helpers shared by the engines: the words of a full-text search, and
// the form in which 8-bit port texts enter a database that takes only UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// The words of a search text, split at blanks and control characters.
std::vector<std::string> HistoryWords(std::string_view Text);

// A full-text query in which every word must occur, each word taken as it
// stands (a quoted phrase, so no character of it is read as an operator);
// empty when Text has no words.
std::string FullTextQuery(std::string_view Text);

// Bytes as valid UTF-8 without NUL: well-formed UTF-8 stays, every other byte
// is read as Latin-1 and a NUL becomes U+2400, as the user interface shows such
// bytes. True when the result is the bytes unchanged.
bool DatabaseText(std::string_view Bytes, std::string& Out);

// Several byte strings in one, and back: for keeping the exact bytes beside a
// database text that had to change. Unpack returns false on a damaged string.
std::string PackTexts(const std::vector<const std::string*>& Texts);
bool UnpackTexts(std::string_view Packed, const std::vector<std::string*>& Texts);

} // namespace tessaline
