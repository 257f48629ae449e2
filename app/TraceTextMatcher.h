// TTraceTextMatcher: whether a trace line's text matches what the user looks
// for, and where. A plain pattern is a substring; "whole word" keeps it from
// matching inside a longer word; "regular expression" takes the pattern as
// one (Perl syntax). Letter case is ignored unless asked for. An invalid
// expression matches nothing and says why (Error). Cheap per line: a plain
// substring is found without the expression engine.
#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringMatcher>

#include <utility>

namespace tessaline {

struct TTraceFindOptions {
    QString Pattern;
    bool CaseSensitive = false;
    bool WholeWord = false;
    bool RegularExpression = false;

    friend bool operator==(const TTraceFindOptions&, const TTraceFindOptions&) = default;
};

class TTraceTextMatcher {
public:
    TTraceTextMatcher() = default;
    explicit TTraceTextMatcher(const TTraceFindOptions& Options) { SetOptions(Options); }

    void SetOptions(const TTraceFindOptions& Options);
    const TTraceFindOptions& Options() const { return FOptions; }
    // No pattern: nothing is looked for (and nothing matches).
    bool Empty() const { return FOptions.Pattern.isEmpty(); }
    // The expression's error, empty when the pattern is usable.
    const QString& Error() const { return FError; }

    bool Matches(const QString& Text) const;
    // Start and length of every match, left to right, not overlapping.
    QList<std::pair<int, int>> Ranges(const QString& Text) const;

private:
    TTraceFindOptions FOptions;
    QString FError;
    bool FPlain = false; // a substring search without the expression engine
    QStringMatcher FSubstring;
    QRegularExpression FExpression;
};

} // namespace tessaline
