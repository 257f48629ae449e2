// Value forms of the configuration file.
#include "settings/ConfigValueText.h"

#include <gtest/gtest.h>

namespace tessaline {
namespace {

// Cases cover the six words, which read alike in upper and lower case, and texts that match no
// word and fall back to a number, where any nonzero value such as "-1" or "0.5" is true and "0.0"
// is false. Near misses such as "T", "yess", a leading space or the empty text read false. Writing
// gives only the upper-case words.
TEST(ConfigValueTextTest, BooleanTextsReadByTheSixWordsThenAsNumbers) {
    const struct {
        const char* Text;
        bool Expected;
    } Cases[] = {
        {"TRUE", true}, {"true", true}, {"Yes", true},   {"yes", true},   {"Y", true},
        {"y", true},    {"2", true},    {"-1", true},    {"0.5", true},   {"FALSE", false},
        {"no", false},  {"N", false},   {"0", false},    {"0.0", false},  {"maybe", false},
        {"", false},    {"T", false},   {"yess", false}, {" yes", false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        EXPECT_EQ(ConfigTextBoolean(Case.Text), Case.Expected);
    }
    EXPECT_EQ(ConfigBooleanText(true), "TRUE");
    EXPECT_EQ(ConfigBooleanText(false), "FALSE");
}

// The whole text must be a decimal integer that fits an int32. Trailing letters, a fraction, a
// leading space, the empty text and "99999999999", which is beyond the int32 range, all give -1.
// So a stored -1 cannot be told apart from junk.
TEST(ConfigValueTextTest, IntegerJunkReadsMinusOne) {
    const struct {
        const char* Text;
        int32_t Expected;
    } Cases[] = {{"2000", 2000},      {"-5", -5},  {"12abc", -1}, {"", -1},
                 {"99999999999", -1}, {"1.0", -1}, {" 1", -1}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        EXPECT_EQ(ConfigTextInteger(Case.Text), Case.Expected);
    }
}

TEST(ConfigValueTextTest, StoredValuesAreXorHexWithTheirKey) {
    // "1" combined with "A", the first byte of the key ACTIVE_SORT: 0x31 ^ 0x41.
    EXPECT_EQ(EncodeStoredValue("1", "ACTIVE_SORT"), "70");
    // Each byte of the text is combined with the key byte at the same position and written as two
    // lower-case hex digits, so the output is always twice the length of the text.
    EXPECT_EQ(EncodeStoredValue("2000", "Disp"), "76594340");
    EXPECT_EQ(EncodeStoredValue("abc", ""), "616263") << "an empty key leaves the bytes";
    EXPECT_EQ(EncodeStoredValue("", "Key"), "");
    // The key repeats over longer texts and bytes above 127 survive.
    const std::string Text = "Local;host;16410;user;p\xe4ss|";
    EXPECT_EQ(DecodeStoredValue(EncodeStoredValue(Text, "OpenSystems"), "OpenSystems"), Text);
    EXPECT_EQ(DecodeStoredValue("70", "ACTIVE_SORT"), "1");
    // Decoding reads each pair of hex digits as a byte and combines it with the key byte again,
    // which undoes the encoding.
    EXPECT_EQ(DecodeStoredValue("7F", "ACTIVE_SORT"), std::string(1, '\x3e'))
        << "upper-case digits read too";
    // A broken pair counts as a space; a trailing odd digit is ignored.
    EXPECT_EQ(DecodeStoredValue("zz", ""), " ");
    // The space from the broken pair still goes through the key, like any other decoded byte.
    EXPECT_EQ(DecodeStoredValue("zz", "A"), std::string(1, ' ' ^ 'A'));
    // Five digits give two whole pairs; the lone fifth digit is dropped and produces nothing.
    EXPECT_EQ(DecodeStoredValue("6162f", ""), "ab");
}

// Every byte outside letters, digits, '-', '.', ':' and '_' becomes one '_', so the two-byte UTF-8
// é gives "__". A name that starts with a digit or a '-' gets a leading '_', and the empty name
// becomes "_".
TEST(ConfigValueTextTest, KeyNamesBecomeValidElementNames) {
    const struct {
        const char* Name;
        const char* Expected;
    } Cases[] = {
        {"Logging|MaxWindowsTraces", "Logging_MaxWindowsTraces"},
        {"MinMaxPos(1280x1024)", "MinMaxPos_1280x1024_"},
        {"a-b.c:d_e", "a-b.c:d_e"},
        {"with space<&>", "with_space___"},
        {"caf\xc3\xa9", "caf__"},
        {"1st", "_1st"},
        {"-x", "_-x"},
        {"", "_"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(SanitizeElementName(Case.Name), Case.Expected);
    }
}

} // namespace
} // namespace tessaline
