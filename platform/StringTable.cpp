/*
 * Parses numbered lines into a map from number to text, counting every line it skips instead of
 * failing. LoadFile reads only regular files within the size limit and hands their text to the
 * constructor. StringTableText writes a map back in the same format.
 */
#include "platform/StringTable.h"

#include "platform/AsciiText.h"
#include "platform/FileDescriptor.h"
#include "platform/LineEscape.h"
#include "platform/TextLines.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace tessaline {

namespace {

bool IsSpaceOrTab(char C) {
    return C == ' ' || C == '\t';
}

// A limit of five digits bounds the value at 99999, so the loop cannot overflow. "70000" then
// fails the MaxNumber check, and " 0012 " gives 12.
std::optional<uint32_t> ParseNumber(std::string_view Text) {
    while (!Text.empty() && IsSpaceOrTab(Text.front()))
        Text.remove_prefix(1);
    while (!Text.empty() && IsSpaceOrTab(Text.back()))
        Text.remove_suffix(1);
    if (Text.empty() || Text.size() > 5)
        return std::nullopt;
    uint32_t Value = 0;
    for (const char C : Text) {
        if (!IsAsciiDigit(C))
            return std::nullopt;
        Value = Value * 10 + static_cast<uint32_t>(C - '0');
    }
    if (Value > TStringTable::MaxNumber)
        return std::nullopt;
    return Value;
}

} // namespace

TStringTable::TStringTable(std::string_view Text) {
    ForEachTextLine(Text, [this](std::string_view Line) { ParseLine(Line); });
}

void TStringTable::ParseLine(std::string_view Line) {
    // A comment mark counts only as the first byte, so " # x" is not a comment and is skipped and
    // counted.
    if (IsBlankText(Line, TBlankSet::CSpace) || Line.front() == '#' || Line.front() == ';')
        return;
    const size_t Equals = Line.find('=');
    const std::optional<uint32_t> Number =
        Equals == std::string_view::npos ? std::nullopt : ParseNumber(Line.substr(0, Equals));
    std::optional<std::string> Text;
    // A repeated number is never unescaped and falls to the skip below, so the first text of a
    // number holds.
    if (Number && FStrings.count(*Number) == 0)
        Text = UnescapeLineText(Line.substr(Equals + 1));
    if (!Text) {
        ++FSkippedLines;
        return;
    }
    FStrings.emplace(*Number, std::move(*Text));
}

std::optional<TStringTable> TStringTable::LoadFile(const std::string& FileName) {
    // Non-blocking, so a FIFO put where a module belongs cannot stall the reader.
    const TFileDescriptor File(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat Status {};
    // The checks run on the open descriptor, so the file checked is the file read.
    if (!File.Valid() || ::fstat(File.Get(), &Status) != 0 || !S_ISREG(Status.st_mode) ||
        static_cast<uint64_t>(Status.st_size) > MaxFileSize)
        return std::nullopt;
    std::string Text;
    char Buffer[65536];
    for (;;) {
        const ssize_t Count = ::read(File.Get(), Buffer, sizeof Buffer);
        if (Count == 0)
            break;
        if (Count < 0) {
            // A read interrupted by a signal is retried rather than treated as a failure.
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        Text.append(Buffer, static_cast<size_t>(Count));
        if (Text.size() > MaxFileSize) // grew while being read
            return std::nullopt;
    }
    return TStringTable(Text);
}

const std::string* TStringTable::Find(int64_t Number) const {
    // Range-checked while still int64, so -1 or 70000 cannot wrap into a valid number in the cast.
    if (Number < 0 || Number > MaxNumber)
        return nullptr;
    const auto It = FStrings.find(static_cast<uint32_t>(Number));
    return It == FStrings.end() ? nullptr : &It->second;
}

// Lines come out in ascending number order, and escaping keeps each text on one line, so parsing
// the result gives back the same entries.
std::string StringTableText(const std::map<uint32_t, std::string>& Strings) {
    std::string Text;
    for (const auto& [Number, String] : Strings) {
        if (Number > TStringTable::MaxNumber)
            continue;
        Text += std::to_string(Number);
        Text += '=';
        Text += EscapeLineText(String);
        Text += '\n';
    }
    return Text;
}

} // namespace tessaline
