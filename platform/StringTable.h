// One display-string table: the numbered texts of one of the server's resource
// modules in one language, read from a small text file. Immutable once built;
// any thread may read it.
//
// File format (8-bit text, one entry per line, LF; a CR before the LF is
// ignored; an optional UTF-8 byte-order mark at the start is skipped):
//
//   # a comment (also ";"); blank lines are skipped
//   1200=Calling %1 at %2
//   1201=First line\nsecond line, a backslash: \\ (and more)
//
// - The number is decimal, 0 to 65535 (what a module's string table holds),
//   with blanks (space, tab) allowed around it; the text is everything after
//   the first "=", with the escapes of LineEscape.h, and is not trimmed.
// - A line that is none of these, has a bad escape or repeats a number already
//   read is skipped and counted (the first text of a number holds): a damaged
//   file still yields its good lines.
// - A file larger than MaxFileSize is not read at all (LoadFile gives nothing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

class TStringTable {
public:
    static constexpr size_t MaxFileSize = 4 * 1024 * 1024;
    static constexpr uint32_t MaxNumber = 65535;

    TStringTable() = default;
    explicit TStringTable(std::string_view Text);

    // Nothing when the file is missing, unreadable, not a regular file or
    // larger than MaxFileSize.
    static std::optional<TStringTable> LoadFile(const std::string& FileName);

    // The text numbered Number, or nullptr.
    const std::string* Find(int64_t Number) const;
    const std::map<uint32_t, std::string>& Strings() const { return FStrings; }
    size_t SkippedLines() const { return FSkippedLines; }

private:
    void ParseLine(std::string_view Line);

    std::map<uint32_t, std::string> FStrings;
    size_t FSkippedLines = 0;
};

// The file text of Strings (numbers above MaxNumber are left out); reading it
// back gives the same table.
std::string StringTableText(const std::map<uint32_t, std::string>& Strings);

} // namespace tessaline
