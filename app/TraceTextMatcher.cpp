/*
 * Turns the window's QString options and texts into UTF-8 for the shared compiled matcher, then
 * maps the byte ranges it returns back to the window's UTF-16 positions with a single forward walk
 * along each text.
 */
#include "app/TraceTextMatcher.h"

namespace tessaline {

TTextMatchOptions TTraceFindOptions::ToText() const {
    const QByteArray Bytes = Pattern.toUtf8();
    return {std::string(Bytes.constData(), size_t(Bytes.size())), CaseSensitive, WholeWord,
            RegularExpression};
}

TTraceTextMatcher::TTraceTextMatcher(const TTraceFindOptions& Options)
    : TTraceTextMatcher(Options, std::make_shared<const TTextMatcher>(Options.ToText())) {}

TTraceTextMatcher::TTraceTextMatcher(const TTraceFindOptions& Options,
                                     std::shared_ptr<const TTextMatcher> Compiled)
    : FOptions(Options), FCompiled(std::move(Compiled)) {
    // With no compiled matcher the error stays empty, and Usable reports false.
    if (FCompiled)
        FError = QString::fromStdString(FCompiled->Error());
}

bool TTraceTextMatcher::Matches(const QString& Text) const {
    if (!Usable())
        return false;
    const QByteArray Bytes = Text.toUtf8();
    return FCompiled->Matches(std::string_view(Bytes.constData(), size_t(Bytes.size())));
}

QList<std::pair<int, int>> TTraceTextMatcher::Ranges(const QString& Text) const {
    QList<std::pair<int, int>> Result;
    if (!Usable())
        return Result;
    const QByteArray Bytes = Text.toUtf8();
    const std::string_view Utf8(Bytes.constData(), size_t(Bytes.size()));
    // Byte offsets to the window's characters (UTF-16 units), the ranges
    // being in order: one walk along the text.
    size_t Byte = 0;
    int Unit = 0;
    // Counts every byte that is not a continuation byte (10xxxxxx) as one unit, and a four-byte
    // lead as two units, a surrogate pair. For "aé😀b", UnitAt(7) gives 1+1+2 = 4.
    const auto UnitAt = [&](size_t Offset) {
        for (; Byte < Offset; ++Byte) {
            const auto Lead = static_cast<unsigned char>(Utf8[Byte]);
            if ((Lead & 0xC0) != 0x80)
                Unit += Lead >= 0xF0 ? 2 : 1;
        }
        return Unit;
    };
    // Byte and Unit carry over between calls, so this holds only while the ranges come in order.
    // The length is the difference of two positions: in "aé😀b", the match of "b" at byte 7, length
    // 1, becomes {4, 1}.
    for (const auto& [Start, Length] : FCompiled->Ranges(Utf8)) {
        const int First = UnitAt(Start);
        Result.append({First, UnitAt(Start + Length) - First});
    }
    return Result;
}

} // namespace tessaline
