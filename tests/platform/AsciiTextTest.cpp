// The byte-text rules: ASCII-only case folding, case-blind names in unordered
// containers, and trimming by each source's blank set.
#include "platform/AsciiText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <unordered_map>

namespace tessaline {
namespace {

// Each pair is checked three ways: SameText, the TSameTextEqual functor, and, for equal pairs,
// that TSameTextHash gives both the same hash, as unordered containers need. The cases cover bytes
// above 0x7F, the punctuation on either side of the ASCII letter ranges, embedded zero bytes built
// with an explicit length, a trailing zero byte that makes texts differ, and empty text.
TEST(AsciiTextTest, OnlyAsciiLettersFold) {
    const struct {
        std::string A;
        std::string B;
        bool Same;
    } Cases[] = {
        {"Greet.WAV", "greet.wav", true},
        {"PEEK_AHEAD", "peek_ahead", true},
        {"\xC4", "\xE4", false}, // Latin-1 letters are not folded
        {"@[`{", "`{@[", false}, // neighbours of the letters are not letters
        {"ab", "abc", false},
        {std::string("a\0b", 3), std::string("A\0B", 3), true},
        {std::string("TRUE\0", 5), "TRUE", false},
        {"", "", true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.A);
        EXPECT_EQ(SameText(Case.A, Case.B), Case.Same);
        EXPECT_EQ(TSameTextEqual()(Case.A, Case.B), Case.Same);
        // Only equal pairs carry a hash rule; unequal texts may still share a hash.
        if (Case.Same) {
            EXPECT_EQ(TSameTextHash()(Case.A), TSameTextHash()(Case.B));
        }
    }
    // Backslashes, punctuation and the byte above 0x7F come out unchanged, so only ASCII letters
    // change case.
    EXPECT_EQ(AsciiLowerText("C:\\P\\ENU\\BYE.WAV\xC4"), "c:\\p\\enu\\bye.wav\xC4");
    EXPECT_EQ(AsciiUpperText("c:\\p\\bye.wav\xE4@`"), "C:\\P\\BYE.WAV\xE4@`");
}

// The results are taken while another C type locale is set and only checked after the old one is
// put back, so a failing expectation cannot leave the locale changed for later tests.
TEST(AsciiTextTest, FoldingIgnoresTheLocale) {
    const char* Previous = std::setlocale(LC_CTYPE, nullptr);
    // setlocale with a null name returns storage that the next setlocale call may overwrite, so
    // the name is copied first.
    const std::string Saved = Previous != nullptr ? Previous : "C";
    // Installs spell this locale name either way; when neither spelling is present the test is
    // skipped.
    if (std::setlocale(LC_CTYPE, "de_DE.UTF-8") == nullptr &&
        std::setlocale(LC_CTYPE, "de_DE.utf8") == nullptr)
        GTEST_SKIP() << "no other locale is installed";
    const bool Same = SameText("\xC4", "\xE4");
    const std::string Lower = AsciiLowerText("A\xC4");
    std::setlocale(LC_CTYPE, Saved.c_str());
    EXPECT_FALSE(Same);
    EXPECT_EQ(Lower, "a\xC4");
}

// A key in any case finds the entry through the container's own hash and equality; one key is
// longer than eight bytes, and a prefix missing only its last letter is not found.
TEST(AsciiTextTest, NamesLookUpWhateverTheirCase) {
    std::unordered_map<std::string, int, TSameTextHash, TSameTextEqual> Names;
    Names.emplace("ApplicationMessage", 1);
    Names.emplace("a long name of more than eight bytes", 2);
    EXPECT_EQ(Names.count("APPLICATIONMESSAGE"), 1u);
    // Finding by std::string_view compiles only when both functors are transparent, so this line
    // also checks lookup without building a std::string.
    EXPECT_EQ(Names.find(std::string_view("A LONG NAME of more than eight BYTES"))->second, 2);
    EXPECT_EQ(Names.count("ApplicationMessag"), 0u);
}

// XMLSpace trims space, tab, CR and LF but keeps vertical tab and form feed; CSpace also trims
// those two but keeps other controls; SpaceAndControls trims bytes 0 to 0x1F and space but keeps
// 0x7F and 0xA0. Text made only of blanks trims to empty, and IsBlankText must agree with that.
TEST(AsciiTextTest, EachBlankSetTrimsItsOwnBytes) {
    // The explicit length of 4 keeps the leading zero byte, which would otherwise end the literal.
    const std::string Controls = std::string("\0\x01\x1f ", 4);
    const struct {
        TBlankSet Set;
        std::string Text;
        std::string Trimmed;
    } Cases[] = {
        {TBlankSet::XMLSpace, " \t\r\nx y\n\r\t ", "x y"},
        {TBlankSet::XMLSpace, "\v\fx\f", "\v\fx\f"},
        {TBlankSet::CSpace, " \t\n\v\f\rx y\r\f\v\n\t ", "x y"},
        {TBlankSet::CSpace, "\x01x\x1f", "\x01x\x1f"},
        {TBlankSet::SpaceAndControls, Controls + "x y" + Controls, "x y"},
        {TBlankSet::SpaceAndControls, "\x7f\xa0x\xa0", "\x7f\xa0x\xa0"},
        {TBlankSet::CSpace, " \t ", ""},
        {TBlankSet::CSpace, "", ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        EXPECT_EQ(TrimBlanks(Case.Text, Case.Set), Case.Trimmed);
        EXPECT_EQ(IsBlankText(Case.Text, Case.Set), Case.Trimmed.empty());
    }
}

} // namespace
} // namespace tessaline
