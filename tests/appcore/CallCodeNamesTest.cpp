#include "appcore/CallCodeNames.h"

#include "appcore/ShellTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaline {
namespace {

using TPairs = std::vector<std::pair<int32_t, std::string>>;

TEST(CallCodeNames, ParsesTheOperatorsTextAndSkipsWhatIsMalformed) {
    const struct {
        const char* Text;
        TPairs Expected; // every code known afterwards, with its meaning
    } Cases[] = {
        {"", {}},
        {"0=Direct; 2=No answer; 3=Busy", {{0, "Direct"}, {2, "No answer"}, {3, "Busy"}}},
        // Blanks around codes and meanings; empty entries between semicolons.
        {"  7 \t=\t Transfer to desk  ;;; 8=x;", {{7, "Transfer to desk"}, {8, "x"}}},
        {"-1=Unknown; -2147483648=Lowest; 2147483647=Highest",
         {{-2147483648, "Lowest"}, {-1, "Unknown"}, {2147483647, "Highest"}}},
        // Control characters count as blanks: a meaning stays on one line.
        {"\v6\x01=\x7f Line\tbreak\r\nhere\x01", {{6, "Line break  here"}}},
        // A later entry for the same code wins.
        {"2=No answer; 2=Busy", {{2, "Busy"}}},
        // Only the first "=" separates: the meaning keeps the rest.
        {"4=a=b", {{4, "a=b"}}},
        // Malformed entries are skipped, their neighbours kept.
        {"1=One; Two; =Three; x=Four; 5=; 6 = ; 1 2=Bad; 0x10=Hex; +9=Plus; 10=Ten",
         {{1, "One"}, {10, "Ten"}}},
        {"2147483648=Too big; -2147483649=Too small; 99999999999999999999=Huge", {}},
        {"3.5=Half; 3e2=Exp; - 4=Spaced sign", {}},
        {";;;=;=", {}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        const TCallCodeNames Names = TCallCodeNames::Parse(Case.Text);
        EXPECT_EQ(Names.Count(), Case.Expected.size());
        EXPECT_EQ(Names.Empty(), Case.Expected.empty());
        for (const auto& [Code, Meaning] : Case.Expected)
            EXPECT_EQ(Names.Find(Code), Meaning) << Code;
    }
    // A NUL inside a meaning would cut the tooltip's text short.
    EXPECT_EQ(TCallCodeNames::Parse(std::string_view("7=a\0b", 5)).Find(7), "a b");
}

TEST(CallCodeNames, CellsAndTipsShowOnlyTheMeaningsKnown) {
    const TCallCodeNames Reasons = TCallCodeNames::Parse("2=No answer; 3=100% busy");
    const TCallCodeNames Origins = TCallCodeNames::Parse("1=External");
    EXPECT_EQ(CallCodeText(2, Reasons), "2 (No answer)");
    EXPECT_EQ(CallCodeText(-2, Reasons), "-2");
    EXPECT_EQ(CallCodeText(2, {}), "2");
    const struct {
        int32_t Reason;
        int32_t Origin;
        const char* Expected;
    } Cases[] = {
        {2, 1, "Reason 2: No answer\nOrigin 1: External"},
        {3, 0, "Reason 3: 100% busy"},
        {0, 1, "Origin 1: External"},
        {0, 0, ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Expected);
        EXPECT_EQ(CallCodeMeanings(Case.Reason, Case.Origin, Reasons, Origins), Case.Expected);
    }
    // The fixed words follow the language; the operator's meaning stays as typed.
    SetTextTranslator([](const std::string& Text) {
        return Text == "Reason %d: %s" ? std::string("Grund %d: %s") : Text;
    });
    EXPECT_EQ(CallCodeMeanings(2, 5, Reasons, Origins), "Grund 2: No answer");
    SetTextTranslator({});
}

} // namespace
} // namespace tessaline
