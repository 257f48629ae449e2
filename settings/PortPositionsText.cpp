/*
 * Writes and parses the "PortPos" value. PortWindowPositionText emits five "prefix_suffix=number"
 * lines per window. TPortPositions indexes every line of a text by its lower-cased key, and
 * Position fetches the five values of one prefix from that index. Value lower-cases the requested
 * key as well, which makes every lookup ignore letter case.
 */
#include "settings/PortPositionsText.h"

#include "platform/AsciiText.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"

namespace tessaline {

std::string PortWindowPrefix(const std::string& PortName, const std::string& SystemName) {
    // Example: port "P1" on system "Alpha" gives the prefix "P1_Alpha", whose first line reads
    // "P1_Alpha_State=0".
    return Format("%s_%s", PortName, SystemName);
}

std::string PortWindowPositionText(const std::string& Prefix, const TPortWindowPosition& Position) {
    return Format("%s_State=%d\r\n%s_X=%d\r\n%s_Y=%d\r\n%s_X1=%d\r\n%s_Y1=%d\r\n", Prefix,
                  Position.State, Prefix, Position.X, Prefix, Position.Y, Prefix, Position.Width,
                  Prefix, Position.Height);
}

TPortPositions::TPortPositions(const std::string& Text) {
    size_t Start = 0;
    while (Start < Text.size()) {
        // A last line without "\n" runs to the end of the text; Start then passes Text.size() and
        // the loop stops.
        size_t End = Text.find('\n', Start);
        if (End == std::string::npos)
            End = Text.size();
        std::string Line = Text.substr(Start, End - Start);
        Start = End + 1;
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        // Only the first "=" splits the line, so a value may itself contain "="; a line without
        // "=" is ignored.
        const size_t Equals = Line.find('=');
        if (Equals == std::string::npos)
            continue;
        // try_emplace leaves an existing key alone, so the first line of a key wins over later
        // duplicates.
        FValues.try_emplace(AsciiLowerText(Line.substr(0, Equals)), Line.substr(Equals + 1));
    }
}

const std::string* TPortPositions::Value(const std::string& Key) const {
    const auto Found = FValues.find(AsciiLowerText(Key));
    return Found == FValues.end() ? nullptr : &Found->second;
}

bool TPortPositions::HasWindow(const std::string& Prefix) const {
    return Value(Prefix + "_State") != nullptr;
}

std::optional<TPortWindowPosition> TPortPositions::Position(const std::string& Prefix) const {
    if (!HasWindow(Prefix))
        return std::nullopt;
    TPortWindowPosition Position;
    const struct {
        const char* Suffix;
        int32_t* Target;
    } Fields[] = {{"_State", &Position.State},
                  {"_X", &Position.X},
                  {"_Y", &Position.Y},
                  {"_X1", &Position.Width},
                  {"_Y1", &Position.Height}};
    // A missing or non-numeric field rejects the whole window, so a position is returned only when
    // all five fields parse.
    for (const auto& Field : Fields) {
        const std::string* Text = Value(Prefix + Field.Suffix);
        if (Text == nullptr || !TextToNumber(*Text, *Field.Target))
            return std::nullopt;
    }
    return Position;
}

} // namespace tessaline
