#include "history/HistoryText.h"
#include "history/HistoryStore.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tessaline {
namespace {

TEST(HistoryTextTest, DatabaseTextIsUtf8AndSaysWhenItChangedTheBytes) {
    struct TCase {
        std::string Bytes;
        std::string Expected;
        bool Exact;
    };
    const TCase Cases[] = {
        {"plain ascii", "plain ascii", true},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x9E", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x9E",
         true},
        {"caf\xE9", "caf\xC3\xA9", false}, // Latin-1
        {std::string("a\0b", 3),
         "a\xE2\x90\x80"
         "b",
         false},                                             // NUL
        {"\xC0\xAF", "\xC3\x80\xC2\xAF", false},             // overlong
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80", false}, // surrogate
        {"\xE2\x82", "\xC3\xA2\xC2\x82", false},             // cut short at the end
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Expected);
        std::string Out;
        EXPECT_EQ(DatabaseText(Case.Bytes, Out), Case.Exact);
        EXPECT_EQ(Out, Case.Expected);
    }
}

TEST(HistoryTextTest, PackedTextsComeBackByteForByteAndDamageIsNoticed) {
    const std::string A("x\0y\xFF", 4), B, C(70000, '\x80');
    const std::string Packed = PackTexts({&A, &B, &C});
    std::string A2 = "old", B2 = "old", C2;
    ASSERT_TRUE(UnpackTexts(Packed, {&A2, &B2, &C2}));
    EXPECT_EQ(A2, A);
    EXPECT_EQ(B2, B);
    EXPECT_EQ(C2, C);
    for (const std::string& Damaged :
         {Packed.substr(0, Packed.size() - 1), Packed + "x", std::string("\xFF\xFF\xFF\xFF")}) {
        EXPECT_FALSE(UnpackTexts(Damaged, {&A2, &B2, &C2}));
    }
}

TEST(HistoryTextTest, FullTextQueryQuotesEveryWord) {
    EXPECT_EQ(FullTextQuery("  caller\tleft \"a\" msg*  "),
              "\"caller\" \"left\" \"\"\"a\"\"\" \"msg*\"");
    EXPECT_EQ(FullTextQuery(" \r\n"), "");
}

TEST(HistoryLocationTest, PasswordsNeverShow) {
    const std::pair<const char*, const char*> Cases[] = {
        {"postgresql://rec:s3cret@db.example/history", "postgresql://rec:***@db.example/history"},
        {"postgres://rec@db/history?password=s3cret&sslmode=require",
         "postgres://rec@db/history?password=***&sslmode=require"},
        {"postgresql://rec:a@b@db/h?sslmode=x&password=p",
         "postgresql://rec:***@db/h?sslmode=x&password=***"},
        {"postgresql:///history?host=/run/pg", "postgresql:///history?host=/run/pg"},
        {"sqlite:/home/u/History.sqlite", "sqlite:/home/u/History.sqlite"},
    };
    for (const auto& [Location, Shown] : Cases) {
        SCOPED_TRACE(Location);
        EXPECT_EQ(HistoryLocationForDisplay(Location), Shown);
    }
}

TEST(HistoryLocationTest, EnvironmentWinsOverPreferencesOverDefault) {
    const char* Saved = std::getenv("TESSALINE_HISTORY");
    const std::string Restore = Saved ? Saved : "";
    unsetenv("TESSALINE_HISTORY");
    EXPECT_EQ(ChosenHistoryLocation(""), DefaultHistoryLocation());
    EXPECT_TRUE(DefaultHistoryLocation().ends_with("/History.sqlite"));
    EXPECT_EQ(ChosenHistoryLocation("sqlite:/x"), "sqlite:/x");
    setenv("TESSALINE_HISTORY", "postgresql://h/db", 1);
    EXPECT_EQ(ChosenHistoryLocation("sqlite:/x"), "postgresql://h/db");
    if (Saved)
        setenv("TESSALINE_HISTORY", Restore.c_str(), 1);
    else
        unsetenv("TESSALINE_HISTORY");
}

TEST(HistoryLocationTest, UnknownLocationsAreUnavailable) {
    for (const char* Location : {"", "sqlite:", "mysql://h/db", "History.sqlite"}) {
        SCOPED_TRACE(Location);
        EXPECT_THROW(OpenHistoryStore(Location), EHistoryUnavailable);
    }
}

} // namespace
} // namespace tessaline
