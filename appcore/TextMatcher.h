// TTextMatcher: whether a trace line's text (UTF-8, as the window shows it)
// holds what the user looks for, and where. A plain pattern is taken
// literally; "whole word" keeps it from matching inside a longer word: a match
// is neither preceded nor followed directly by a letter, digit or "_" of any
// script. "Regular expression" takes the pattern in the expression engine's
// syntax, which has no back-references and no look-around. Letter case is
// ignored unless asked for.
//
// Matching costs time linear in the text whatever the pattern: the engine
// never backtracks and never gives up on a text, so "no match" always means
// no match. A pattern the engine does not accept matches nothing and says why
// (Error); it is never altered to make it acceptable. A pattern too large for
// the usual memory is compiled again with more before it is refused.
// Compiling a large pattern may take most of a second, so the find bar
// compiles on a worker (TTextMatcherCompiler).
//
// Immutable once made: one matcher may be used from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace re2 {
class RE2;
}

namespace tessaline {

struct TTextMatchOptions {
    std::string Pattern; // UTF-8
    bool CaseSensitive = false;
    bool WholeWord = false;
    bool RegularExpression = false;

    friend bool operator==(const TTextMatchOptions&, const TTextMatchOptions&) = default;
};

class TTextMatcher {
public:
    // The engine's memory for one pattern, and what a pattern too large for
    // that gets before it is refused.
    static constexpr int64_t UsualMemory = int64_t(8) << 20;
    static constexpr int64_t LargeMemory = int64_t(32) << 20;

    // Looks for nothing.
    TTextMatcher();
    explicit TTextMatcher(TTextMatchOptions Options);
    ~TTextMatcher();
    TTextMatcher(const TTextMatcher&) = delete;
    TTextMatcher& operator=(const TTextMatcher&) = delete;

    const TTextMatchOptions& Options() const { return FOptions; }
    // No pattern: nothing is looked for (and nothing matches).
    bool Empty() const { return FOptions.Pattern.empty(); }
    // Why the engine refused the pattern, in its words; empty when usable.
    const std::string& Error() const { return FError; }
    bool Usable() const { return !Empty() && FError.empty(); }

    bool Matches(std::string_view Text) const;
    // Byte offset and length of every match, left to right, not
    // overlapping; a match of the empty text marks nothing.
    std::vector<std::pair<size_t, size_t>> Ranges(std::string_view Text) const;

private:
    TTextMatchOptions FOptions;
    std::string FError;
    std::unique_ptr<re2::RE2> FExpression;
    // The group that marks a match: with whole words the neighbouring
    // characters are part of the engine's match, the pattern's own is group 1.
    int FGroup = 0;
};

} // namespace tessaline
