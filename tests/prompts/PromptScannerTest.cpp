// The prompt scanner over a real prompt folder: reading INI files, keeping what
// did not change, letter case in look-ups, and what leaves the table.
#include "PromptTestFolder.h"
#include "platform/Exception.h"
#include "prompts/INIReader.h"
#include "prompts/PromptScannerBase.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace tessaline {
namespace {

constexpr int64_t SomeTime = 1700000000; // 2023-11-14, whole seconds since 1970

class PromptScannerTest : public ::testing::Test {
protected:
    void SetUp() override { Scanner.Folder = Folder.Path(); }

    TPromptINIFile* FindINI(const std::string& Name) const {
        for (int I = 0; I < Scanner.INIFileCount(); ++I)
            if (Scanner.INIFile(I)->FileName == Name)
                return Scanner.INIFile(I);
        return nullptr;
    }
    std::string TextOf(const std::string& FileName) const {
        const TPromptFile* Prompt = Scanner.FindPrompt(FileName);
        return Prompt == nullptr ? "<not found>" : Prompt->Text;
    }

    TPromptTestFolder Folder;
    TPromptScannerBase Scanner;
};

TEST_F(PromptScannerTest, ReadsPromptsOfAnINIFile) {
    const std::string INI = Folder.Write("ENU/Greetings.ini", "[Greet01]\nText=Hello\n[Bye]\n");
    const std::string Wave = Folder.Write("ENU/Greet01.wav", "RIFF1234");
    Folder.SetTime(Wave, SomeTime, 250);
    Scanner.Scan();

    EXPECT_TRUE(Scanner.Scanned);
    ASSERT_EQ(Scanner.INIFileCount(), 1);
    const TPromptINIFile& File = *Scanner.INIFile(0);
    EXPECT_EQ(File.FileName, INI);
    EXPECT_TRUE(File.Exists);
    EXPECT_EQ(File.Size, 27);
    ASSERT_EQ(File.PromptCount(), 2);

    const TPromptFile& Greet = *File.Prompt(0);
    EXPECT_EQ(Greet.Name, "Greet01");
    EXPECT_EQ(Greet.Text, "Hello");
    EXPECT_EQ(Greet.FileName, Folder / "ENU/Greet01.wav");
    EXPECT_EQ(Greet.INIFile, &File);
    EXPECT_TRUE(Greet.Exists);
    EXPECT_EQ(Greet.Size, 8);
    EXPECT_EQ(Greet.TimeStamp,
              SystemTimeToDateTime(std::chrono::system_clock::from_time_t(SomeTime) +
                                   std::chrono::milliseconds(250)));
    EXPECT_EQ(Greet.AudioLength, 0);

    // A missing audio file keeps its prompt and its text.
    const TPromptFile& Bye = *File.Prompt(1);
    EXPECT_EQ(Bye.FileName, Folder / "ENU/Bye.wav");
    EXPECT_EQ(Bye.Text, "");
    EXPECT_FALSE(Bye.Exists);
    EXPECT_EQ(Scanner.FindPrompt(Folder / "ENU/Bye.wav"), &Bye);
    EXPECT_THROW(File.Prompt(2), EListError);
}

TEST_F(PromptScannerTest, LookUpIgnoresLetterCase) {
    Folder.Write("ENU/Greetings.ini", "[Greet01]\nText=Hello\n[Bye]\nText=Good bye\n");
    Scanner.Scan();
    std::string Upper = Folder / "ENU/BYE.WAV";
    std::transform(Upper.begin(), Upper.end(), Upper.begin(),
                   [](char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 32) : C; });
    const std::pair<std::string, std::string> Cases[] = {
        {Folder / "ENU/Bye.wav", "Good bye"},
        {Upper, "Good bye"},
        {Folder / "enu/greet01.wav", "Hello"},
        {Folder / "ENU/Greet01.wa", "<not found>"},
        {"", "<not found>"},
    };
    for (const auto& [Name, Text] : Cases) {
        SCOPED_TRACE(Name);
        EXPECT_EQ(TextOf(Name), Text);
    }
    EXPECT_EQ(Scanner.LookupCount(), 2u);
}

TEST_F(PromptScannerTest, BlankFolderEmptiesTheTable) {
    for (const char* Blank : {"", "   ", "\t"}) {
        SCOPED_TRACE(std::string("[") + Blank + "]");
        Folder.Write("a.ini", "[A]\n");
        Scanner.Folder = Folder.Path();
        Scanner.Scan();
        ASSERT_EQ(Scanner.INIFileCount(), 1);
        Scanner.Scanned = false;
        Scanner.Folder = Blank;
        Scanner.Scan();
        EXPECT_EQ(Scanner.INIFileCount(), 0);
        EXPECT_EQ(Scanner.FindPrompt(Folder / "A.wav"), nullptr);
        EXPECT_TRUE(Scanner.Scanned);
    }
}

TEST_F(PromptScannerTest, ListsINIFilesOfEveryFolderInAnyLetterCase) {
    Folder.Write("a.ini", "[A]\n");
    Folder.Write("ENU/b.INI", "[B]\n");
    Folder.Write("ENU/Deep/er/c.Ini", "[C]\n");
    Folder.Write("ENU/notes.txt", "[N]\n");
    Folder.Write("ENU/x.ini.bak", "[X]\n");
    std::filesystem::create_directories(Folder / "dir.ini");
    ASSERT_EQ(::mkfifo((Folder / "pipe.ini").c_str(), 0600), 0);
    // A link back up the tree is followed once, never round and round.
    std::filesystem::create_directory_symlink(Folder.Path(), Folder / "ENU/loop");

    std::vector<std::string> Found = ListPromptINIFiles(Folder.Path());
    std::sort(Found.begin(), Found.end());
    EXPECT_EQ(Found, (std::vector<std::string>{Folder / "ENU/Deep/er/c.Ini", Folder / "ENU/b.INI",
                                               Folder / "a.ini"}));
    EXPECT_TRUE(ListPromptINIFiles(Folder / "missing").empty());

    Scanner.Scan();
    EXPECT_EQ(Scanner.INIFileCount(), 3);
    EXPECT_EQ(TextOf(Folder / "ENU/Deep/er/C.wav"), "");
}

TEST_F(PromptScannerTest, UnchangedFilesAreNotReadAgain) {
    const std::string INI = Folder.Write("p.ini", "[A]\nText=first\n");
    Folder.SetTime(INI, SomeTime, 100);
    Scanner.Scan();
    ASSERT_EQ(TextOf(Folder / "A.wav"), "first");
    const TPromptFile* Before = Scanner.FindPrompt(Folder / "A.wav");

    // Same size, time within the same millisecond: the file is trusted unread.
    Folder.Write("p.ini", "[A]\nText=other\n");
    Folder.SetTime(INI, SomeTime, 100);
    Scanner.Scan();
    EXPECT_EQ(TextOf(Folder / "A.wav"), "first");
    EXPECT_EQ(Scanner.FindPrompt(Folder / "A.wav"), Before);

    // One millisecond later: read again; the prompt object stays.
    Folder.SetTime(INI, SomeTime, 101);
    Scanner.Scan();
    EXPECT_EQ(TextOf(Folder / "A.wav"), "other");
    EXPECT_EQ(Scanner.FindPrompt(Folder / "A.wav"), Before);

    // Same time, other size: read again.
    Folder.Write("p.ini", "[A]\nText=longer text\n");
    Folder.SetTime(INI, SomeTime, 101);
    Scanner.Scan();
    EXPECT_EQ(TextOf(Folder / "A.wav"), "longer text");
}

TEST_F(PromptScannerTest, AudioFilesAreCheckedAtEveryScan) {
    Folder.Write("p.ini", "[A]\nText=x\n");
    Scanner.Scan();
    const TPromptFile* Prompt = Scanner.FindPrompt(Folder / "A.wav");
    ASSERT_NE(Prompt, nullptr);
    EXPECT_FALSE(Prompt->Exists);
    const std::string Wave = Folder.Write("A.wav", "12345");
    Scanner.Scan();
    EXPECT_TRUE(Prompt->Exists);
    EXPECT_EQ(Prompt->Size, 5);
    Folder.Remove(Wave);
    Scanner.Scan();
    EXPECT_FALSE(Prompt->Exists);
    EXPECT_EQ(Prompt->Size, 5); // a missing file keeps what was last seen
}

TEST_F(PromptScannerTest, SectionsThatStayKeepTheirPromptObjects) {
    const std::string INI =
        Folder.Write("p.ini", "[Keep]\nText=1\n[Old]\nText=2\n[case]\nText=3\n");
    Folder.SetTime(INI, SomeTime);
    Scanner.Scan();
    const TPromptFile* Keep = Scanner.FindPrompt(Folder / "Keep.wav");
    const TPromptFile* Case = Scanner.FindPrompt(Folder / "case.wav");
    ASSERT_NE(Keep, nullptr);

    Folder.Write("p.ini", "[New]\nText=4\n[KEEP]\nText=5\n[Case]\nText=6\n");
    Folder.SetTime(INI, SomeTime + 1);
    Scanner.Scan();
    const TPromptINIFile& File = *Scanner.INIFile(0);
    ASSERT_EQ(File.PromptCount(), 3);
    // File order of the new sections; the kept objects take the new spelling.
    EXPECT_EQ(File.Prompt(0)->Name, "New");
    EXPECT_EQ(File.Prompt(1), Keep);
    EXPECT_EQ(File.Prompt(1)->Name, "KEEP");
    EXPECT_EQ(File.Prompt(1)->FileName, Folder / "KEEP.wav");
    EXPECT_EQ(File.Prompt(1)->Text, "5");
    EXPECT_EQ(File.Prompt(2), Case);
    EXPECT_EQ(File.Prompt(2)->FileName, Folder / "Case.wav");
    EXPECT_EQ(TextOf(Folder / "Old.wav"), "<not found>");
    EXPECT_EQ(TextOf(Folder / "new.wav"), "4");
}

TEST_F(PromptScannerTest, RemovedINIFilesLeaveWithTheirPrompts) {
    const std::string A = Folder.Write("a.ini", "[A]\nText=a\n");
    Folder.Write("b.ini", "[B]\nText=b\n");
    Scanner.Scan();
    ASSERT_EQ(Scanner.INIFileCount(), 2);
    Folder.Remove(A);
    Scanner.Scan();
    ASSERT_EQ(Scanner.INIFileCount(), 1);
    EXPECT_EQ(TextOf(Folder / "A.wav"), "<not found>");
    EXPECT_EQ(TextOf(Folder / "B.wav"), "b");
}

TEST_F(PromptScannerTest, ScanRaisesItsEventsInOrder) {
    for (const char* Name : {"a.ini", "b.ini", "c.ini"})
        Folder.Write(Name, "[X]\n");
    std::vector<std::string> Seen;
    Scanner.OnScanStart = [&](TPromptScannerBase& Sender) {
        EXPECT_EQ(&Sender, &Scanner);
        Seen.push_back("start");
    };
    Scanner.OnScanProgress = [&](TPromptScannerBase&, int Index, int Count) {
        Seen.push_back(std::to_string(Index) + "/" + std::to_string(Count));
    };
    Scanner.OnScanComplete = [&](TPromptScannerBase& Sender) {
        EXPECT_TRUE(Sender.Scanned);
        Seen.push_back("complete");
    };
    Scanner.Scan();
    EXPECT_EQ(Seen, (std::vector<std::string>{"start", "0/3", "1/3", "2/3", "complete"}));
}

TEST_F(PromptScannerTest, FilesVanishingDuringTheScanAreNotAnError) {
    for (const char* Name : {"a.ini", "b.ini", "c.ini"})
        Folder.Write(Name, "[X]\nText=x\n");
    // After the first file, the others disappear before they are checked.
    Scanner.OnScanProgress = [&](TPromptScannerBase&, int Index, int) {
        if (Index == 0)
            for (const char* Name : {"a.ini", "b.ini", "c.ini"})
                Folder.Remove(Folder / Name);
    };
    ASSERT_NO_THROW(Scanner.Scan());
    ASSERT_EQ(Scanner.INIFileCount(), 3);
    EXPECT_TRUE(Scanner.INIFile(0)->Exists);
    EXPECT_FALSE(Scanner.INIFile(1)->Exists);
    EXPECT_EQ(Scanner.INIFile(1)->PromptCount(), 0);
    Scanner.OnScanProgress = nullptr;
    Scanner.Scan();
    EXPECT_EQ(Scanner.INIFileCount(), 0);
}

TEST_F(PromptScannerTest, UnreadableINIFileKeepsItsPromptsAndIsTriedAgain) {
    const std::string INI = Folder.Write("p.ini", "[A]\nText=kept\n");
    Scanner.Scan();
    // Too large to read: the table keeps what it knew and marks the file stale.
    Folder.Write("p.ini", "[A]\nText=" + std::string(TINIReader::MaxFileSize, 'x') + "\n");
    Scanner.Scan();
    EXPECT_EQ(TextOf(Folder / "A.wav"), "kept");
    EXPECT_EQ(Scanner.INIFile(0)->Size, -1);
    Folder.Write("p.ini", "[A]\nText=new\n");
    Scanner.Scan();
    EXPECT_EQ(TextOf(Folder / "A.wav"), "new");
    EXPECT_EQ(Scanner.INIFile(0)->Size, 13);
}

TEST_F(PromptScannerTest, AudioFilesStandAlone) {
    const std::string Wave = Folder.Write("Beep.wav", "123");
    TPromptAudioFileBase* Beep = Scanner.AddAudioFile(Wave);
    EXPECT_TRUE(Beep->Exists);
    EXPECT_EQ(Beep->Size, 3);
    EXPECT_EQ(Scanner.FindAudio(Folder / "BEEP.wav"), Beep);
    EXPECT_EQ(Scanner.FindPrompt(Wave), nullptr); // not a prompt

    // A missing file keeps its name and is found.
    TPromptAudioFileBase* Missing = Scanner.AddAudioFile(Folder / "Gone.wav");
    EXPECT_FALSE(Missing->Exists);
    EXPECT_EQ(Missing->FileName, Folder / "Gone.wav");
    EXPECT_EQ(Scanner.FindAudio(Folder / "gone.WAV"), Missing);

    try {
        Scanner.AddAudioFile(Folder / "beep.WAV");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& Error) {
        EXPECT_EQ(std::string(Error.what()), Folder / "beep.WAV" + " has already been added");
    }
    EXPECT_EQ(Scanner.AudioFileCount(), 2);
    EXPECT_EQ(Scanner.AudioFile(1), Missing);
    EXPECT_THROW(Scanner.AudioFile(2), EListError);

    Scanner.ClearAudioFiles();
    EXPECT_EQ(Scanner.AudioFileCount(), 0);
    EXPECT_EQ(Scanner.FindAudio(Wave), nullptr);
    // A scan starts without stand-alone audio files.
    Scanner.AddAudioFile(Wave);
    Scanner.Scan();
    EXPECT_EQ(Scanner.AudioFileCount(), 0);
    EXPECT_EQ(Scanner.FindAudio(Wave), nullptr);
}

TEST_F(PromptScannerTest, RemoveINIFileHandsItOverAndForgetsItsPrompts) {
    TPromptINIFile* First = Scanner.AddINIFile("/p/a.ini");
    First->AddPrompt("/p/Same.wav", "Same", "first");
    TPromptINIFile* Second = Scanner.AddINIFile("/p/b.ini");
    Second->AddPrompt("/p/SAME.wav", "SAME", "second");
    Second->AddPrompt("/p/Other.wav", "Other", "other");
    Scanner.RebuildLookup();
    // Duplicate names: the first added is found.
    EXPECT_EQ(TextOf("/p/same.wav"), "first");

    std::unique_ptr<TPromptINIFile> Removed = Scanner.RemoveINIFile(First);
    ASSERT_EQ(Removed.get(), First);
    EXPECT_EQ(Scanner.INIFileCount(), 1);
    EXPECT_EQ(Removed->Scanner(), nullptr);
    Removed.reset(); // frees its prompts: the look-up must not refer to them
    EXPECT_EQ(TextOf("/p/same.wav"), "<not found>");
    EXPECT_EQ(TextOf("/p/other.wav"), "other");
    Scanner.RebuildLookup();
    EXPECT_EQ(TextOf("/p/same.wav"), "second");
    EXPECT_EQ(Scanner.RemoveINIFile(First), nullptr);
    EXPECT_THROW(Scanner.INIFile(1), EListError);
}

TEST_F(PromptScannerTest, SectionThatGoesOutsideAScanLeavesTheLookUp) {
    const std::string INI = Folder.Write("p.ini", "[A]\nText=a\n[B]\nText=b\n");
    Folder.SetTime(INI, SomeTime);
    Scanner.Scan();
    Folder.Write("p.ini", "[B]\nText=b\n");
    Folder.SetTime(INI, SomeTime + 1);
    ASSERT_TRUE(Scanner.INIFile(0)->Refresh());
    EXPECT_EQ(TextOf(Folder / "A.wav"), "<not found>");
    EXPECT_EQ(TextOf(Folder / "B.wav"), "b");
}

TEST(PromptFileTest, UpdateReportsChangesOfAMillisecondOrMore) {
    TPromptTestFolder Folder;
    const std::string Name = Folder.Write("a.wav", "abc");
    Folder.SetTime(Name, SomeTime, 500);
    const TDateTime Exact = SystemTimeToDateTime(std::chrono::system_clock::from_time_t(SomeTime) +
                                                 std::chrono::milliseconds(500));
    const double Ms = 1.0 / MSecsPerDay;
    struct TCase {
        const char* Title;
        bool Exists;
        TDateTime TimeStamp;
        int64_t Size;
        bool Changed;
    };
    const TCase Cases[] = {
        {"same", true, Exact, 3, false},
        {"within a millisecond", true, Exact + 0.6 * Ms, 3, false},
        {"text rounding of 15 digits", true, Exact + 1e-10, 3, false},
        {"one millisecond earlier", true, Exact - Ms, 3, true},
        {"size", true, Exact, 4, true},
        {"existence", false, Exact, 3, true},
        {"not a number", true, std::nan(""), 3, true},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Title);
        TPromptFileBase File;
        File.SetData(Name, Case.TimeStamp, Case.Size);
        File.Exists = Case.Exists;
        EXPECT_EQ(File.Refresh(), Case.Changed);
        EXPECT_TRUE(File.Exists);
        EXPECT_EQ(File.TimeStamp, Exact);
        EXPECT_EQ(File.Size, 3);
        EXPECT_FALSE(File.Refresh());
    }

    // A missing file: only existence changes.
    TPromptFileBase Gone;
    Gone.SetData(Folder / "gone.wav", 12.5, 7);
    Gone.Exists = true;
    EXPECT_TRUE(Gone.Refresh());
    EXPECT_FALSE(Gone.Exists);
    EXPECT_EQ(Gone.TimeStamp, 12.5);
    EXPECT_EQ(Gone.Size, 7);
    EXPECT_FALSE(Gone.Update(Folder / "other-gone.wav"));
    EXPECT_EQ(Gone.FileName, Folder / "gone.wav");

    // A zero byte never lets the name stand for the file before it.
    TPromptFileBase Cut;
    EXPECT_FALSE(Cut.Update(Name + std::string(1, '\0') + "x"));
    EXPECT_FALSE(Cut.Exists);
}

} // namespace
} // namespace tessaline
