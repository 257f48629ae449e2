#include "appcore/TextMatcher.h"

#include <re2/re2.h>

namespace tessaline {

namespace {

// Word characters of any script, as "whole word" reads them.
constexpr std::string_view NotWordBefore = "(?:^|[^\\pL\\pN_])(";
constexpr std::string_view NotWordAfter = ")(?:$|[^\\pL\\pN_])";

RE2::Options EngineOptions(const TTextMatchOptions& Options, int64_t Memory) {
    RE2::Options Engine;
    Engine.set_encoding(RE2::Options::EncodingUTF8);
    Engine.set_case_sensitive(Options.CaseSensitive);
    Engine.set_log_errors(false);
    Engine.set_max_mem(Memory);
    return Engine;
}

// Why the engine refuses the expression as written, before it is wrapped
// for whole words: wrapped, an unbalanced ")(" would pass. Only parsed: the
// memory left for the program is none, so its size is not the question here.
std::string SyntaxError(const std::string& Source, const TTextMatchOptions& Options) {
    const RE2 Parsed(Source, EngineOptions(Options, 1));
    return Parsed.error_code() == RE2::ErrorPatternTooLarge ? std::string() : Parsed.error();
}

// Where the character after the one at Offset starts.
size_t NextCharacter(std::string_view Text, size_t Offset) {
    ++Offset;
    while (Offset < Text.size() && (static_cast<unsigned char>(Text[Offset]) & 0xC0) == 0x80)
        ++Offset;
    return Offset;
}

} // namespace

TTextMatcher::TTextMatcher() = default;
TTextMatcher::~TTextMatcher() = default;

TTextMatcher::TTextMatcher(TTextMatchOptions Options) : FOptions(std::move(Options)) {
    if (Empty())
        return;
    std::string Source =
        FOptions.RegularExpression ? FOptions.Pattern : RE2::QuoteMeta(FOptions.Pattern);
    if (FOptions.WholeWord) {
        if (FOptions.RegularExpression) {
            FError = SyntaxError(Source, FOptions);
            if (!FError.empty())
                return;
        }
        Source = std::string(NotWordBefore) + Source + std::string(NotWordAfter);
        FGroup = 1;
    }
    for (const int64_t Memory : {UsualMemory, LargeMemory}) {
        FExpression = std::make_unique<RE2>(Source, EngineOptions(FOptions, Memory));
        if (FExpression->error_code() != RE2::ErrorPatternTooLarge)
            break;
    }
    if (!FExpression->ok()) {
        FError = FExpression->error();
        FExpression.reset();
    }
}

bool TTextMatcher::Matches(std::string_view Text) const {
    if (!FExpression)
        return false;
    return FExpression->Match(re2::StringPiece(Text.data(), Text.size()), 0, Text.size(),
                              RE2::UNANCHORED, nullptr, 0);
}

std::vector<std::pair<size_t, size_t>> TTextMatcher::Ranges(std::string_view Text) const {
    std::vector<std::pair<size_t, size_t>> Result;
    if (!FExpression)
        return Result;
    const re2::StringPiece Whole(Text.data(), Text.size());
    re2::StringPiece Found[2];
    size_t From = 0;
    while (From <= Text.size() &&
           FExpression->Match(Whole, From, Text.size(), RE2::UNANCHORED, Found, FGroup + 1)) {
        const re2::StringPiece& Mark = Found[FGroup];
        const size_t Start = size_t(Mark.data() - Text.data());
        const size_t End = Start + Mark.size();
        if (End > Start)
            Result.emplace_back(Start, End - Start);
        // The next search starts where this match ends; after a match of the
        // empty text where the search began, one character on.
        From = End > From ? End : NextCharacter(Text, From);
    }
    return Result;
}

} // namespace tessaline
