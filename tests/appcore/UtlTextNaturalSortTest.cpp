#include "appcore/UtlTextNaturalSort.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaline {
namespace {

TEST(NaturalCompareText, OrdersNamesAsPeopleCountThem) {
    const struct {
        const char* A;
        const char* B;
        bool CaseSensitive;
        int Expected;
    } Cases[] = {
        // Digit runs compare as numbers: the longer run wins.
        {"Port 2", "Port 10", false, -1},
        {"Port 10", "Port 1", false, 1},
        {"Port 12", "Port 13", false, -1},
        {"x9", "x10", false, -1},
        // A run starting with 0 compares digit by digit from the left.
        {"Port 007", "Port 01", false, -1},
        {"Port 01", "Port 02", false, -1},
        {"Port 01", "Port 1", false, -1},
        {"Port 010", "Port 01", false, 1},
        // Only the first pair of digit runs counts.
        {"Trunk 5 A", "Trunk 5 B", false, 0},
        {"Port 12", "Port 12x", false, 0},
        // Letter case, blanks around the names and before characters.
        {"port 1", "PORT 1", false, 0},
        {"  Port 1\t\r\n", "Port 1", false, 0},
        {"Port   1", "Port 1", false, 0},
        {"a", "B", false, -1},
        {"a", "B", true, 1},
        {"a", "A", true, 1},
        // Ends and other bytes.
        {"", "", false, 0},
        {"", "a", false, -1},
        {"Port", "Port 1", false, -1},
        {"\xe9", "z", false, 1},
        {"Port 1", "Port A", false, -1},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string("\"") + Case.A + "\" vs \"" + Case.B + "\"");
        EXPECT_EQ(NaturalCompareText(Case.A, Case.B, Case.CaseSensitive), Case.Expected);
        EXPECT_EQ(NaturalCompareText(Case.B, Case.A, Case.CaseSensitive), -Case.Expected);
    }
}

TEST(NaturalCompareText, ZeroBytesAndBlankTexts) {
    // A zero byte inside a text is compared like any other; at its ends it is
    // trimmed like the other control characters.
    EXPECT_EQ(NaturalCompareText(std::string("a\0b", 3), std::string("a\0c", 3), true), -1);
    EXPECT_EQ(NaturalCompareText(std::string("a\0", 2), "a", true), 0);
    EXPECT_EQ(NaturalCompareText("   ", "", false), 0);
}

} // namespace
} // namespace tessaline
