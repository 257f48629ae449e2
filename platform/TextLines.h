// Walks the lines of a small text file held in memory, as the line-based
// files of the system are read: lines end in LF or CR LF, the last one may
// lack its end, and a UTF-8 byte-order mark at the very start is not text
// (an editor may have added it).
#pragma once

#include <string_view>

namespace tessaline {

inline constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

// Calls OnLine(std::string_view) for each line, without its line end.
template <typename F> void ForEachTextLine(std::string_view Text, F&& OnLine) {
    if (Text.substr(0, Utf8ByteOrderMark.size()) == Utf8ByteOrderMark)
        Text.remove_prefix(Utf8ByteOrderMark.size());
    size_t Start = 0;
    while (Start < Text.size()) {
        size_t End = Text.find('\n', Start);
        if (End == std::string_view::npos)
            End = Text.size();
        std::string_view Line = Text.substr(Start, End - Start);
        if (!Line.empty() && Line.back() == '\r')
            Line.remove_suffix(1);
        OnLine(Line);
        Start = End + 1;
    }
}

} // namespace tessaline
