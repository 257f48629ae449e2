// Numbers as text in files, whatever the locale.
#include "platform/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>

namespace tessaline {
namespace {

// Fifteen significant digits make 0.1 + 0.2 come out as 0.3, and 1e20 switches to exponent form.
// Each text must also read back to the value std::stod gives for it.
TEST(NumberTextTest, FloatsUseTheGeneralFormatWithFifteenDigits) {
    const struct {
        double Value;
        const char* Text;
    } Cases[] = {{39987.5423611111, "39987.5423611111"},
                 {0.1 + 0.2, "0.3"},
                 {0, "0"},
                 {-2.5, "-2.5"},
                 {1e20, "1e+20"}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        EXPECT_EQ(NumberToText(Case.Value), Case.Text);
        double Back = 0;
        ASSERT_TRUE(TextToNumber(Case.Text, Back));
        EXPECT_DOUBLE_EQ(Back, std::stod(Case.Text));
    }
}

TEST(NumberTextTest, IntegersArePlainDecimal) {
    EXPECT_EQ(NumberToText(int32_t{-2147483647 - 1}), "-2147483648");
    EXPECT_EQ(NumberToText(int64_t{9223372036854775807}), "9223372036854775807");
    EXPECT_EQ(NumberToText(int32_t{0}), "0");
}

// An integer text must be an optional minus followed by decimal digits that fill the whole text
// and stay in range. "+1" and "1.5" pass only as floats, while nan and the out-of-range 1e999 are
// refused even as floats.
TEST(NumberTextTest, OnlyWholeNumbersInRangeConvert) {
    const struct {
        const char* Text;
        bool Int32;
        bool Int64;
        bool Float;
    } Cases[] = {
        {"12", true, true, true},          {"-2147483648", true, true, true},
        {"2147483648", false, true, true}, {"9223372036854775808", false, false, true},
        {"", false, false, false},         {" 1", false, false, false},
        {"1 ", false, false, false},       {"+1", false, false, true},
        {"0x10", false, false, false},     {"1.5", false, false, true},
        {"nan", false, false, false},      {"1e999", false, false, false},
        {"12abc", false, false, false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        int32_t I = 0;
        int64_t L = 0;
        double F = 0;
        EXPECT_EQ(TextToNumber(Case.Text, I), Case.Int32);
        EXPECT_EQ(TextToNumber(Case.Text, L), Case.Int64);
        EXPECT_EQ(TextToNumber(Case.Text, F), Case.Float);
    }
}

TEST(NumberTextTest, FloatTextIgnoresTheLocale) {
    // Under a decimal-comma locale, where one is installed (the setup installs one).
    const char* Previous = std::setlocale(LC_NUMERIC, nullptr);
    // Later setlocale calls may overwrite the text it returns, so it is copied before switching.
    const std::string Saved = Previous != nullptr ? Previous : "C";
    // Both spellings of the locale name are tried. When both fail nothing has changed, so skipping
    // needs no restore.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
        std::setlocale(LC_NUMERIC, "de_DE.utf8") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    const std::string Text = NumberToText(1234.5);
    double Point = 0, Comma = 0;
    const bool ReadPoint = TextToNumber("0.25", Point);
    const bool ReadComma = TextToNumber("0,25", Comma);
    // The results are taken first and the locale is restored before any check, so later tests run
    // under the saved locale.
    std::setlocale(LC_NUMERIC, Saved.c_str());
    EXPECT_EQ(Text, "1234.5");
    EXPECT_TRUE(ReadPoint);
    EXPECT_TRUE(ReadComma);
    EXPECT_EQ(Point, 0.25);
    // A decimal comma is read as well as a decimal point.
    EXPECT_EQ(Comma, 0.25);
}

} // namespace
} // namespace tessaline
