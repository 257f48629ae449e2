// TTraceTextMatcher: the trace windows' door onto the text matcher
// (appcore/TextMatcher.h): the options and texts as the window holds them
// (QString), matched as UTF-8, with match positions in the window's
// characters. Copies share one compiled matcher.
#pragma once

#include "appcore/TextMatcher.h"

#include <QList>
#include <QString>

#include <memory>
#include <string_view>
#include <utility>

namespace tessaline {

struct TTraceFindOptions {
    QString Pattern;
    bool CaseSensitive = false;
    bool WholeWord = false;
    bool RegularExpression = false;

    friend bool operator==(const TTraceFindOptions&, const TTraceFindOptions&) = default;
    TTextMatchOptions ToText() const;
};

class TTraceTextMatcher {
public:
    TTraceTextMatcher() = default;
    // Compiles here; the find bar compiles on a worker and hands the result
    // to the other constructor.
    explicit TTraceTextMatcher(const TTraceFindOptions& Options);
    TTraceTextMatcher(const TTraceFindOptions& Options,
                      std::shared_ptr<const TTextMatcher> Compiled);

    const TTraceFindOptions& Options() const { return FOptions; }
    // No pattern: nothing is looked for (and nothing matches).
    bool Empty() const { return FOptions.Pattern.isEmpty(); }
    // Why the pattern was refused, empty when it is usable.
    const QString& Error() const { return FError; }
    bool Usable() const { return FCompiled && FCompiled->Usable(); }

    bool Matches(const QString& Text) const;
    bool MatchesUtf8(std::string_view Text) const { return FCompiled && FCompiled->Matches(Text); }
    // Start and length of every match, left to right, not overlapping.
    QList<std::pair<int, int>> Ranges(const QString& Text) const;

private:
    TTraceFindOptions FOptions;
    QString FError;
    std::shared_ptr<const TTextMatcher> FCompiled;
};

} // namespace tessaline
