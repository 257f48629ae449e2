/*
 * Parses the operator's "code=meaning" lists into a map from 32-bit code to a one-line meaning. It
 * also formats a single code, or a call's Reason and Origin pair, with whatever meanings are
 * known. Parse is the only writer. Find and the two formatters only read, and an unknown code
 * gives an empty view that each formatter turns into no text.
 */
#include "appcore/CallCodeNames.h"

#include "appcore/ShellTexts.h"

#include <charconv>

namespace tessaline {

namespace {

// Control characters (a tab, a line break, a stray NUL) count as blanks: a
// meaning is shown on one line, and a NUL would cut it short.
bool IsBlank(char C) {
    const auto Byte = static_cast<unsigned char>(C);
    // Bytes 0 to 0x20 cover every ASCII control character and the space, and 0x7F is DEL. Bytes of
    // 0x80 and above, as in UTF-8 text, are kept.
    return Byte <= 0x20 || Byte == 0x7F;
}

std::string_view Trimmed(std::string_view Text) {
    while (!Text.empty() && IsBlank(Text.front()))
        Text.remove_prefix(1);
    while (!Text.empty() && IsBlank(Text.back()))
        Text.remove_suffix(1);
    return Text;
}

// The whole text as a 32-bit integer; false for anything else (no sign but
// "-", no blanks inside, nothing out of range).
bool ParseCode(std::string_view Text, int32_t& Code) {
    if (Text.empty())
        return false;
    const char* End = Text.data() + Text.size();
    // from_chars accepts a leading minus but no plus. It must also stop at the very end, so "12x"
    // fails, and a value outside int32_t fails as out of range.
    const auto [Stop, Error] = std::from_chars(Text.data(), End, Code);
    return Error == std::errc() && Stop == End;
}

} // namespace

TCallCodeNames TCallCodeNames::Parse(std::string_view Text) {
    TCallCodeNames Names;
    while (!Text.empty()) {
        const size_t Semicolon = Text.find(';');
        const std::string_view Entry = Text.substr(0, Semicolon);
        // When no semicolon is left, the rest is the last entry and Text becomes empty, which ends
        // the loop. An empty entry, as in "a;;b", has no "=" and is skipped.
        Text =
            Semicolon == std::string_view::npos ? std::string_view() : Text.substr(Semicolon + 1);
        const size_t Equals = Entry.find('=');
        if (Equals == std::string_view::npos)
            continue;
        int32_t Code = 0;
        const std::string_view Meaning = Trimmed(Entry.substr(Equals + 1));
        if (!ParseCode(Trimmed(Entry.substr(0, Equals)), Code) || Meaning.empty())
            continue;
        // operator[] either creates the entry or reuses an earlier one, and assign overwrites it.
        // So "2=Busy; 2=No answer" keeps "No answer".
        std::string& Kept = Names.FNames[Code];
        Kept.assign(Meaning);
        for (char& C : Kept)
            if (IsBlank(C))
                C = ' ';
    }
    return Names;
}

std::string_view TCallCodeNames::Find(int32_t Code) const {
    const auto Found = FNames.find(Code);
    return Found == FNames.end() ? std::string_view() : std::string_view(Found->second);
}

std::string CallCodeText(int32_t Code, const TCallCodeNames& Names) {
    std::string Text = std::to_string(Code);
    if (const std::string_view Meaning = Names.Find(Code); !Meaning.empty())
        Text.append(" (").append(Meaning).append(")");
    return Text;
}

std::string CallCodeMeanings(int32_t Reason, int32_t Origin, const TCallCodeNames& Reasons,
                             const TCallCodeNames& Origins) {
    std::string Text;
    const auto Add = [&Text](const std::string& Line) {
        if (!Text.empty())
            Text += '\n';
        Text += Line;
    };
    if (const std::string_view Meaning = Reasons.Find(Reason); !Meaning.empty())
        Add(FormatTranslated("Reason %d: %s", Reason, std::string(Meaning)));
    if (const std::string_view Meaning = Origins.Find(Origin); !Meaning.empty())
        Add(FormatTranslated("Origin %d: %s", Origin, std::string(Meaning)));
    return Text;
}

} // namespace tessaline
