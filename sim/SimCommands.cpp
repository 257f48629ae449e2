// The commands tolva-sim takes while it runs.
#include "sim/SimCommands.h"

#include "platform/AsciiText.h"

namespace tessaline {

std::optional<TSimCommand> ParseSimCommand(std::string_view Line) {
    // Trimming blanks and control characters first lets " Stop\r" or "QUIT " match, and the
    // comparison ignores letter case. A longer word such as "stopped" gives nothing.
    const std::string_view Word = TrimBlanks(Line, TBlankSet::SpaceAndControls);
    if (SameText(Word, "stop"))
        return TSimCommand::Stop;
    if (SameText(Word, "restart"))
        return TSimCommand::Restart;
    if (SameText(Word, "quit"))
        return TSimCommand::Quit;
    return std::nullopt;
}

std::vector<std::string> TSimCommandLines::Feed(std::string_view Bytes) {
    std::vector<std::string> Lines;
    for (const char C : Bytes) {
        if (C == '\n') {
            // Only one trailing '\r' is removed, so "stop\r\n" gives "stop".
            if (!FPartial.empty() && FPartial.back() == '\r')
                FPartial.pop_back();
            Lines.push_back(std::move(FPartial));
            FPartial.clear();
        } else if (FPartial.size() < MaxLineLength) {
            FPartial += C;
        }
    }
    // Bytes after the last '\n' stay in FPartial for the next Feed.
    return Lines;
}

} // namespace tessaline
