// The prompt cache file: its exact layout, reading it back, and the scan after
// a load that trusts unchanged INI files.
#include "PromptTestFolder.h"
#include "platform/Exception.h"
#include "prompts/PromptScannerXML.h"
#include "prompts/PromptTimeStampText.h"
#include "xml/XMLPugi.h"

#include <clocale>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace tessaline {
namespace {

// Reads in binary mode, so line breaks and bytes are compared exactly as they were written.
std::string ReadAll(const std::string& FileName) {
    std::ifstream File(FileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(File), {});
}

// Every saved cache must begin with exactly this declaration, trailing line break included.
const std::string Declaration = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n";

TEST(PromptCacheTest, EmptyTableWritesAnEmptyCache) {
    TPromptTestFolder Folder;
    const std::string Cache = Folder / "LocalPromptCache.xml";
    TPromptScannerXML Empty;
    // Saving a table with no INI files still writes a file, with a self-closed root element.
    Empty.SaveCache(Cache);
    EXPECT_EQ(ReadAll(Cache), Declaration + "<PromptCache/>\n");

    TPromptScannerXML Loaded;
    // Scanned starts false, and LoadCache sets it even when the cache holds no INI files.
    EXPECT_FALSE(Loaded.Scanned);
    Loaded.LoadCache(Cache);
    EXPECT_TRUE(Loaded.Scanned);
    EXPECT_EQ(Loaded.INIFileCount(), 0);
}

TEST(PromptCacheTest, WritesElementsAttributesAndNumbersExactly) {
    TPromptTestFolder Folder;
    const std::string Cache = Folder / "LocalPromptCache.xml";
    {
        // A file already at the cache path checks that SaveCache replaces it instead of failing or
        // appending to it.
        std::ofstream Old(Cache);
        Old << "an older cache";
    }
    TPromptScannerXML Scanner;
    TPromptINIFile* INI = Scanner.AddINIFile("/p/ENU/Greetings.ini");
    // The timestamp is a day count with a fraction, and all of 39987.5423611111's digits must be
    // written back.
    INI->SetData(INI->FileName, 39987.5423611111, 120);
    TPromptFile* Greet = INI->AddPrompt("/p/ENU/Greet01.wav", "Greet01", "Fish & Chips <\"'>");
    // 3000000000 does not fit in 32 bits. It is written out in full but, as the load below shows,
    // read back as 0.
    Greet->SetData(Greet->FileName, 39987.5, int64_t{3000000000});
    // A negative audio length must come through the round trip unchanged.
    Greet->SetAudioInfo(-5, 7);
    // A prompt whose data was never set writes zeros for size, timestamp and audio fields.
    INI->AddPrompt("/p/ENU/Bye.wav", "Bye", "");
    Scanner.AddAudioFile("/p/stand-alone.wav"); // never written
    Scanner.SaveCache(Cache);

    // The attribute order is filename, size, timestamp, then name, text, audiolength and
    // audiotype. The five XML-special characters in the text are written as entities.
    EXPECT_EQ(ReadAll(Cache),
              Declaration + "<PromptCache>\n"
                            "  <PromptINI filename=\"/p/ENU/Greetings.ini\" size=\"120\" "
                            "timestamp=\"39987.5423611111\">\n"
                            "    <Prompt filename=\"/p/ENU/Greet01.wav\" size=\"3000000000\" "
                            "timestamp=\"39987.5\" name=\"Greet01\" "
                            "text=\"Fish &amp; Chips &lt;&quot;&apos;&gt;\" audiolength=\"-5\" "
                            "audiotype=\"7\"/>\n"
                            "    <Prompt filename=\"/p/ENU/Bye.wav\" size=\"0\" timestamp=\"0\" "
                            "name=\"Bye\" text=\"\" audiolength=\"0\" audiotype=\"0\"/>\n"
                            "  </PromptINI>\n"
                            "</PromptCache>\n");
    // Replaced by renaming: no temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()),
                            std::filesystem::directory_iterator()),
              1);

    TPromptScannerXML Loaded;
    Loaded.LoadCache(Cache);
    ASSERT_EQ(Loaded.INIFileCount(), 1);
    const TPromptINIFile& Read = *Loaded.INIFile(0);
    EXPECT_EQ(Read.FileName, "/p/ENU/Greetings.ini");
    // Existence is not among the written attributes, so a loaded entry counts as existing.
    EXPECT_TRUE(Read.Exists);
    EXPECT_EQ(Read.Size, 120);
    EXPECT_DOUBLE_EQ(Read.TimeStamp, 39987.5423611111);
    ASSERT_EQ(Read.PromptCount(), 2);
    const TPromptFile& P = *Read.Prompt(0);
    EXPECT_EQ(P.Name, "Greet01");
    EXPECT_EQ(P.Text, "Fish & Chips <\"'>");
    EXPECT_EQ(P.Size, 0); // beyond 32 bits: read as 0
    EXPECT_EQ(P.TimeStamp, 39987.5);
    EXPECT_EQ(P.AudioLength, -5);
    EXPECT_EQ(P.AudioType, 7);
    EXPECT_TRUE(P.Exists);
    EXPECT_EQ(P.INIFile, &Read);
    // FindPrompt ignores letter case, so the mixed-case path finds the object loaded from the
    // cache.
    EXPECT_EQ(Loaded.FindPrompt("/P/enu/greet01.WAV"), &P);
    // Stand-alone audio files are not saved, so none come back.
    EXPECT_EQ(Loaded.AudioFileCount(), 0);
}

TEST(PromptCacheTest, ReadingSkipsOtherElementsAndDefaultsMissingValues) {
    TPyxXMLPugi Document;
    // The root's name is not checked. Only direct PromptINI children with that exact case count,
    // so promptini and the one nested in Other are skipped, and likewise the lower-case prompt
    // inside.
    Document.LoadFromString("<AnyRoot>"
                            "<promptini filename='/p/lower.ini'/>"
                            "<Other><PromptINI filename='/p/nested.ini'/></Other>"
                            "<PromptINI filename='/p/a.ini' size='12x' timestamp='45000,25'>"
                            "<prompt filename='/p/lower.wav'/>"
                            "<Prompt/>"
                            "<Prompt filename='/p/B.wav' name='B' size='-3' timestamp='45000.5' "
                            "audiolength='99999999999' "
                            "audiotype='2'/>"
                            "</PromptINI>"
                            "<PromptINI/>"
                            "</AnyRoot>");
    TPromptScannerXML Scanner;
    Scanner.LoadCacheDocument(Document);
    EXPECT_TRUE(Scanner.Scanned);
    ASSERT_EQ(Scanner.INIFileCount(), 2);
    const TPromptINIFile& A = *Scanner.INIFile(0);
    EXPECT_EQ(A.FileName, "/p/a.ini");
    // '12x' is not a whole number, so the size falls back to 0.
    EXPECT_EQ(A.Size, 0);
    // Day count 45000 plus a quarter day, written with a comma.
    EXPECT_EQ(A.TimeStamp, 45000.25); // a comma reads as the decimal separator
    ASSERT_EQ(A.PromptCount(), 2);
    EXPECT_EQ(A.Prompt(0)->FileName, "");
    EXPECT_EQ(A.Prompt(0)->Name, "");
    EXPECT_EQ(A.Prompt(0)->TimeStamp, 0);
    const TPromptFile& B = *A.Prompt(1);
    EXPECT_EQ(B.Size, -3);
    EXPECT_EQ(B.TimeStamp, 45000.5);
    // 99999999999 is too large for the audio length, which then reads as 0.
    EXPECT_EQ(B.AudioLength, 0);
    EXPECT_EQ(B.AudioType, 2);
    // A PromptINI with no attributes is still loaded, with an empty file name.
    EXPECT_EQ(Scanner.INIFile(1)->FileName, "");
    EXPECT_EQ(Scanner.FindPrompt("/p/b.wav"), &B);
}

TEST(PromptCacheTest, TimeStampTextReadsPointAndComma) {
    struct TCase {
        const char* Text;
        bool Valid;
        double Value;
    };
    // Only plain decimal text is accepted: at most one separator of either kind, an optional
    // leading minus and an exponent. Blanks, a plus sign, hex, nan, infinity and overflow are all
    // refused.
    const TCase Cases[] = {
        {"39987.5423611111", true, 39987.5423611111},
        {"39987,5423611111", true, 39987.5423611111},
        {"-1.25", true, -1.25},
        {"45000", true, 45000},
        {"1e3", true, 1000},
        {"", false, 0},
        {"1.5,5", false, 0},
        {"1,5,5", false, 0},
        {" 1.5", false, 0},
        {"nan", false, 0},
        {"inf", false, 0},
        {"1e999", false, 0},
        {"+1", false, 0},
        {"0x10", false, 0},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        double Value = 0;
        // Value is checked only for valid text; what it holds after a refusal is not tested.
        EXPECT_EQ(PromptTimeStampValue(Case.Text, Value), Case.Valid);
        if (Case.Valid) {
            EXPECT_EQ(Value, Case.Value);
        }
    }
    // Whole values are written without a decimal point or trailing zeros.
    EXPECT_EQ(PromptTimeStampText(39987.5423611111), "39987.5423611111");
    EXPECT_EQ(PromptTimeStampText(45000), "45000");
    EXPECT_EQ(PromptTimeStampText(0), "0");
}

TEST(PromptCacheTest, TimeStampTextIgnoresTheLocale) {
    // Under a locale whose decimal separator is a comma, where one is installed.
    const char* Previous = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale's returned name may be overwritten by the next call, so it is copied before
    // switching.
    const std::string Saved = Previous != nullptr ? Previous : "C";
    bool Switched = false;
    for (const char* Name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE"}) {
        // The first name the system accepts wins; once Switched is set, no later name is tried.
        if (!Switched && std::setlocale(LC_NUMERIC, Name) != nullptr)
            Switched = true;
    }
    if (!Switched)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    const std::string Text = PromptTimeStampText(39987.5423611111);
    double Value = 0;
    const bool Read = PromptTimeStampValue("39987.5", Value);
    // The locale is restored before checking, so the comma locale does not carry over into later
    // tests.
    std::setlocale(LC_NUMERIC, Saved.c_str());
    EXPECT_EQ(Text, "39987.5423611111");
    EXPECT_TRUE(Read);
    EXPECT_EQ(Value, 39987.5);
}

TEST(PromptCacheTest, ScanAfterLoadTrustsUnchangedFiles) {
    TPromptTestFolder Folder;
    const std::string Cache = Folder / "cache/LocalPromptCache.xml";
    std::filesystem::create_directories(Folder / "cache");
    const std::string Same =
        Folder.Write("P/ENU/same.ini", "[Hello]\nText=Hello\n[Bye]\nText=Bye\n");
    const std::string Big = Folder.Write("P/ENU/big.ini", "[Big]\nText=one\n");
    const std::string Wave = Folder.Write("P/ENU/Hello.wav", "RIFF");
    // Each INI file's modification time is pinned to a known second and millisecond, so the
    // rewrite below can restore exactly the same stamp.
    TPromptTestFolder::SetTime(Same, 1700000000, 123);
    TPromptTestFolder::SetTime(Big, 1700000000, 456);
    {
        TPromptScannerXML First;
        First.Folder = Folder / "P";
        First.Scan();
        ASSERT_EQ(First.INIFileCount(), 2);
        // Audio info exists only in the table and not in any file, so it can come back only
        // through the cache.
        First.FindPrompt(Folder / "P/ENU/Hello.wav")->SetAudioInfo(1000, 1);
        First.SaveCache(Cache);
    }
    // Same size and time with other text: trusted unread. The other file: a
    // size beyond 32 bits in the cache reads as 0, so it is read again.
    Folder.Write("P/ENU/same.ini", "[Hello]\nText=Other\n[Bye]\nText=Bye\n");
    TPromptTestFolder::SetTime(Same, 1700000000, 123);
    std::string Text = ReadAll(Cache);
    // big.ini holds 15 bytes. The edit swaps that size for one that loads as 0, which then no
    // longer matches the file on disk.
    const std::string BigEntry = "big.ini\" size=\"15\"";
    ASSERT_NE(Text.find(BigEntry), std::string::npos) << Text;
    Text.replace(Text.find(BigEntry), BigEntry.size(), "big.ini\" size=\"3000000000\"");
    {
        std::ofstream Rewritten(Cache, std::ios::binary | std::ios::trunc);
        Rewritten << Text;
    }
    // The new text has the same length as the old, so only the size mismatch from the cache forces
    // a re-read.
    Folder.Write("P/ENU/big.ini", "[Big]\nText=two\n");
    TPromptTestFolder::SetTime(Big, 1700000000, 456);
    // Removing the wave file lets the test tell existence taken from the cache apart from
    // existence checked on disk.
    TPromptTestFolder::Remove(Wave);

    TPromptScannerXML Second;
    Second.Folder = Folder / "P";
    Second.LoadCache(Cache);
    EXPECT_TRUE(Second.Scanned);
    // Straight after the load, the table answers from the cache alone.
    const TPromptFile* Hello = Second.FindPrompt(Folder / "P/ENU/HELLO.wav");
    ASSERT_NE(Hello, nullptr);
    EXPECT_TRUE(Hello->Exists);
    EXPECT_EQ(Hello->AudioLength, 1000);

    Second.Scan();
    EXPECT_EQ(Second.INIFileCount(), 2);
    // The rescan keeps the same prompt object instead of making a new one.
    EXPECT_EQ(Second.FindPrompt(Folder / "P/ENU/Hello.wav"), Hello);
    EXPECT_EQ(Hello->Text, "Hello");     // not parsed again
    EXPECT_EQ(Hello->AudioLength, 1000); // carried from the cache
    EXPECT_FALSE(Hello->Exists);         // but its audio file was checked
    EXPECT_EQ(Second.FindPrompt(Folder / "P/ENU/Big.wav")->Text, "two"); // parsed again
}

TEST(PromptCacheTest, FileThatDoesNotParseRaisesAndLeavesTheTable) {
    TPromptTestFolder Folder;
    // The XML stops inside an open element, so parsing fails.
    const std::string Broken = Folder.Write("broken.xml", "<PromptCache><PromptINI filename='a'>");
    TPromptScannerXML Scanner;
    Scanner.AddINIFile("/p/kept.ini")->AddPrompt("/p/Kept.wav", "Kept", "kept");
    // The hand-added prompt becomes findable before the failed loads, so the FindPrompt below
    // shows the look-up also survived them.
    Scanner.RebuildLookup();
    EXPECT_THROW(Scanner.LoadCache(Broken), Exception);
    EXPECT_THROW(Scanner.LoadCache(Folder / "missing.xml"), Exception);
    // Neither failed load sets Scanned or replaces the table.
    EXPECT_FALSE(Scanner.Scanned);
    EXPECT_EQ(Scanner.INIFileCount(), 1);
    EXPECT_NE(Scanner.FindPrompt("/p/kept.wav"), nullptr);
}

TEST(PromptCacheTest, SaveIntoAMissingFolderRaisesAndWritesNothing) {
    TPromptTestFolder Folder;
    TPromptScannerXML Scanner;
    EXPECT_THROW(Scanner.SaveCache(Folder / "no/such/LocalPromptCache.xml"), Exception);
    // SaveCache must not create the missing folders on the way.
    EXPECT_FALSE(std::filesystem::exists(Folder / "no"));
}

} // namespace
} // namespace tessaline
