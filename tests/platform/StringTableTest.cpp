// Display-string tables: the file text, bad files, and the per-module look-up
// in a language folder.
#include "platform/StringTable.h"
#include "platform/StringModules.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace tessaline {
namespace {

TEST(StringTableTest, LinesGiveNumberedTextsAndBadLinesAreSkipped) {
    // The first line ends in CR LF, and case 1200 expects no carriage return in its text, so both
    // kinds of line end are accepted.
    const TStringTable Table("\xEF\xBB\xBF# PhraseDemo, English\r\n"
                             "1200=Calling %1 at %2\r\n"
                             "; another comment\n"
                             "\n"
                             " 7 \t=  keeps its blanks \n"
                             "1201=Two\\nlines, one \\\\ and a \\x01\n"
                             "1202=\n"
                             "1203=a=b\n"
                             "1200=a second 1200\n"  // skipped: the first holds
                             "1204=bad \\q escape\n" // skipped
                             "65536=too large\n"     // skipped
                             "-1=negative\n"         // skipped
                             "12x=not a number\n"    // skipped
                             "no number at all\n"    // skipped
                             "=empty number\n"       // skipped
                             "65535=last");
    // A null Text means Find must return null: 0 was never defined, and 1204, 65536 and -1 sit on
    // skipped lines. Blanks around a number go, every blank after the first '=' stays, and later
    // '=' signs belong to the text, as 1203 shows.
    const struct {
        int64_t Number;
        const char* Text;
    } Cases[] = {
        {1200, "Calling %1 at %2"},
        {7, "  keeps its blanks "},
        {1201, "Two\nlines, one \\ and a \x01"},
        {1202, ""},
        {1203, "a=b"},
        {65535, "last"},
        {1204, nullptr},
        {65536, nullptr},
        {-1, nullptr},
        {0, nullptr},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Number);
        const std::string* Text = Table.Find(Case.Number);
        if (Case.Text == nullptr) {
            EXPECT_EQ(Text, nullptr);
        } else {
            // ASSERT ends this case before the dereference below when the text is missing.
            ASSERT_NE(Text, nullptr);
            EXPECT_EQ(*Text, Case.Text);
        }
    }
    // Seven: the repeated 1200, the bad escape, 65536, -1, 12x, the line with no '=' and the empty
    // number; comment and blank lines are not counted.
    EXPECT_EQ(Table.SkippedLines(), 7u);
    // Writing the strings back as text and parsing that again must give the same map, so escapes
    // such as the newline and backslash of 1201 survive the round trip.
    EXPECT_EQ(TStringTable(StringTableText(Table.Strings())).Strings(), Table.Strings());
}

// Each test gets its own temporary folder holding an ENU language folder, plus a fresh
// TStringModules, so cached modules never carry over between tests.
class StringModulesTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directory(FFolder.File("ENU")); }
    std::string LanguageFolder() const { return FFolder.File("ENU") + "/"; }
    void WriteModule(const std::string& FileName, const std::string& Text) const {
        test::WriteWholeFile(LanguageFolder() + FileName, Text);
    }

    test::TTempFolder FFolder;
    TStringModules FModules;
};

TEST_F(StringModulesTest, AModuleGivesItsTextsAnEmptyTextOrNothing) {
    WriteModule("PhraseDemo.strings", "1200=Calling %1 at %2\n");
    // Neither the file name's case nor its extension's case matches the module name asked for
    // below.
    WriteModule("mailbox.STRINGS", "5=You have %1 new messages\n");
    const struct {
        const char* Module;
        int64_t Number;
        std::optional<std::string> Text;
    } Cases[] = {
        {"PhraseDemo", 1200, "Calling %1 at %2"},
        {"PhraseDemo", 1201, ""},                   // the module lacks the number
        {"Missing", 1200, std::nullopt},            // no such module
        {"MailBox", 5, "You have %1 new messages"}, // found without regard to case
        {"../ENU/PhraseDemo", 1200, std::nullopt},  // not a plain file name
        {"..", 1200, std::nullopt},
        {"", 1200, std::nullopt},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Module);
        // A module that exists but lacks the number gives an empty text, while a missing module or
        // a name that is not a plain file name gives nullopt, so callers can tell the two apart.
        EXPECT_EQ(FModules.FindString(LanguageFolder(), Case.Module, Case.Number), Case.Text);
    }
    // Without the trailing separator the folder is the same.
    EXPECT_EQ(FModules.FindString(FFolder.File("ENU"), "PhraseDemo", 1200), "Calling %1 at %2");
}

// The file is deleted after the first lookup and its text is still found, so the table was kept; a
// miss is not kept, so Later is found once its file appears.
TEST_F(StringModulesTest, AModuleIsReadOnceAndAMissingOneIsLookedForAgain) {
    WriteModule("PhraseDemo.strings", "1200=Calling %1 at %2\n");
    EXPECT_EQ(FModules.FindString(LanguageFolder(), "PhraseDemo", 1200), "Calling %1 at %2");
    std::filesystem::remove(LanguageFolder() + "PhraseDemo.strings");
    EXPECT_EQ(FModules.FindString(LanguageFolder(), "PhraseDemo", 1200), "Calling %1 at %2");

    EXPECT_EQ(FModules.FindString(LanguageFolder(), "Later", 1), std::nullopt);
    WriteModule("Later.strings", "1=installed\n");
    EXPECT_EQ(FModules.FindString(LanguageFolder(), "Later", 1), "installed");
}

TEST_F(StringModulesTest, UnusableFilesFindNothingAndJunkKeepsItsGoodLines) {
    // One byte over the size limit makes the whole module unusable rather than partly read.
    WriteModule("Huge.strings", std::string(TStringTable::MaxFileSize + 1, 'x'));
    std::filesystem::create_directory(LanguageFolder() + "Folder.strings");
    // A FIFO with no writer, on which a blocking open for reading would wait; the lookup must
    // still return nullopt for it.
    ASSERT_EQ(::mkfifo((LanguageFolder() + "Pipe.strings").c_str(), 0600), 0);
    std::string Junk(4096, '\0');
    for (size_t I = 0; I < Junk.size(); ++I)
        Junk[I] = static_cast<char>((I * 131 + 7) % 256);
    // 4096 generated bytes on each side of one good line; the lookup still finds 42, so bad lines
    // are skipped one by one rather than failing the whole file.
    WriteModule("Junk.strings", Junk + "\n42=still here\n" + Junk);
    for (const char* Module : {"Huge", "Folder", "Pipe"}) {
        SCOPED_TRACE(Module);
        EXPECT_EQ(FModules.FindString(LanguageFolder(), Module, 1), std::nullopt);
    }
    EXPECT_EQ(FModules.FindString(LanguageFolder(), "Junk", 42), "still here");
}

} // namespace
} // namespace tessaline
