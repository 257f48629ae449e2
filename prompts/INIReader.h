// TINIReader: the prompt INI files as the server writes them, read with the
// usual INI semantics:
// - a section starts at a line "[Name]" (the name is the text up to the first
//   "]", trimmed of blanks; a line without the closing bracket names the rest of
//   the line); sections are kept in file order;
// - a key line is "Key=Value": the value is the text after the first "=", both
//   trimmed of blanks; keys are matched without regard to case;
// - lines starting with ";" or "#" are comments; blank lines, lines without
//   "=" and keys before the first section are ignored;
// - a section without keys is still a section (its prompt has no text);
// - a section name that occurs again (letters compared without regard to case)
//   continues the first one: it keeps the first position and spelling, and a
//   key keeps its first value. The prompt table therefore never holds two
//   prompts of one name from one file;
// - sections with an empty name are skipped: they name no audio file;
// - lines end with "\n", "\r\n" or "\r"; a UTF-8 byte-order mark is skipped;
//   bytes are otherwise kept as they are (no quote stripping, no inline comments,
//   no continuation lines: a prompt text may contain ";" or quotes).
// A packaged INI library was considered: the one Debian ships splits at ":" as
// well as "=", cuts inline comments, joins indented lines and reports no section
// without keys, so prompt texts would change; this reader keeps them exactly.
// Lookups are ASCII-only case-blind, like the prompt table's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

class TINIReader {
public:
    struct TKey {
        std::string Name;
        std::string Value;
    };
    struct TSection {
        std::string Name;
        std::vector<TKey> Keys;
    };

    // Files larger than this are refused ("INI file %s is larger than %zu
    // bytes"), so that a stray huge file cannot exhaust memory during a scan: a
    // file of tiny sections costs some hundred bytes of table per byte. Real
    // prompt files hold a few hundred prompts in some ten kilobytes.
    static constexpr size_t MaxFileSize = size_t{2} << 20;

    TINIReader() = default;
    explicit TINIReader(std::string_view Text) { Parse(Text); }

    // Replaces the content by the sections of Text.
    void Parse(std::string_view Text);
    // Reads and parses a file; raises Exception naming the file when it cannot
    // be read or is too large.
    void LoadFromFile(const std::string& FileName);

    const std::vector<TSection>& Sections() const { return FSections; }
    // The value of Key in Section, or Default when either is absent.
    std::string ReadString(std::string_view Section, std::string_view Key,
                           std::string_view Default = {}) const;
    // The value of Key within one of Sections(), or Default.
    static std::string ValueOf(const TSection& Section, std::string_view Key,
                               std::string_view Default = {});

private:
    std::vector<TSection> FSections;
};

} // namespace tessaline
