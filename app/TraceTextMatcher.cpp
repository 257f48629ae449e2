#include "app/TraceTextMatcher.h"

namespace tessaline {

void TTraceTextMatcher::SetOptions(const TTraceFindOptions& Options) {
    FOptions = Options;
    FError.clear();
    FPlain = !Options.RegularExpression && !Options.WholeWord;
    if (Empty())
        return;
    if (FPlain) {
        FSubstring.setPattern(Options.Pattern);
        FSubstring.setCaseSensitivity(Options.CaseSensitive ? Qt::CaseSensitive
                                                            : Qt::CaseInsensitive);
        return;
    }
    QString Source =
        Options.RegularExpression ? Options.Pattern : QRegularExpression::escape(Options.Pattern);
    if (Options.WholeWord)
        Source = QStringLiteral("\\b(?:") + Source + QStringLiteral(")\\b");
    QRegularExpression::PatternOptions Flags = QRegularExpression::UseUnicodePropertiesOption;
    if (!Options.CaseSensitive)
        Flags |= QRegularExpression::CaseInsensitiveOption;
    FExpression = QRegularExpression(Source, Flags);
    if (!FExpression.isValid()) {
        FError = FExpression.errorString();
        return;
    }
    FExpression.optimize();
}

bool TTraceTextMatcher::Matches(const QString& Text) const {
    if (Empty() || !FError.isEmpty())
        return false;
    if (FPlain)
        return FSubstring.indexIn(Text) >= 0;
    return FExpression.match(Text).hasMatch();
}

QList<std::pair<int, int>> TTraceTextMatcher::Ranges(const QString& Text) const {
    QList<std::pair<int, int>> Result;
    if (Empty() || !FError.isEmpty())
        return Result;
    if (FPlain) {
        const int Length = int(FOptions.Pattern.size());
        for (qsizetype At = FSubstring.indexIn(Text); At >= 0;
             At = FSubstring.indexIn(Text, At + Length))
            Result.append({int(At), Length});
        return Result;
    }
    QRegularExpressionMatchIterator Found = FExpression.globalMatch(Text);
    while (Found.hasNext()) {
        const QRegularExpressionMatch Match = Found.next();
        // An expression that matches the empty text marks nothing.
        if (Match.capturedLength() > 0)
            Result.append({int(Match.capturedStart()), int(Match.capturedLength())});
    }
    return Result;
}

} // namespace tessaline
