// The prompt scanner over a real prompt folder: reading INI files, keeping what
// did not change, letter case in look-ups, and what leaves the table.
#include "PromptTestFolder.h"
#include "platform/AsciiText.h"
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
    // Each test starts with the scanner's Folder set to its own temporary folder, so Scan looks
    // there unless a test changes it.
    void SetUp() override { FScanner.Folder = FFolder.Path(); }

    TPromptINIFile* FindINI(const std::string& Name) const {
        for (int I = 0; I < FScanner.INIFileCount(); ++I)
            if (FScanner.INIFile(I)->FileName == Name)
                return FScanner.INIFile(I);
        return nullptr;
    }
    // A missing prompt maps to <not found>, so expected values can tell it apart from an empty
    // Text.
    std::string TextOf(const std::string& FileName) const {
        const TPromptFile* Prompt = FScanner.FindPrompt(FileName);
        return Prompt == nullptr ? "<not found>" : Prompt->Text;
    }

    TPromptTestFolder FFolder;
    TPromptScannerBase FScanner;
};

TEST_F(PromptScannerTest, ReadsPromptsOfAnINIFile) {
    const std::string INI = FFolder.Write("ENU/Greetings.ini", "[Greet01]\nText=Hello\n[Bye]\n");
    const std::string Wave = FFolder.Write("ENU/Greet01.wav", "RIFF1234");
    // The 250 ms fraction checks that timestamps keep milliseconds, not just whole seconds.
    FFolder.SetTime(Wave, SomeTime, 250);
    FScanner.Scan();

    EXPECT_TRUE(FScanner.Scanned);
    ASSERT_EQ(FScanner.INIFileCount(), 1);
    const TPromptINIFile& File = *FScanner.INIFile(0);
    EXPECT_EQ(File.FileName, INI);
    EXPECT_TRUE(File.Exists);
    // 27 is 10 + 11 + 6, the bytes of the three lines written above.
    EXPECT_EQ(File.Size, 27);
    ASSERT_EQ(File.PromptCount(), 2);

    const TPromptFile& Greet = *File.Prompt(0);
    EXPECT_EQ(Greet.Name, "Greet01");
    EXPECT_EQ(Greet.Text, "Hello");
    // A prompt's audio file is its section name plus .wav, in the folder of its INI file.
    EXPECT_EQ(Greet.FileName, FFolder / "ENU/Greet01.wav");
    EXPECT_EQ(Greet.INIFile, &File);
    EXPECT_TRUE(Greet.Exists);
    // Size is the byte length of RIFF1234.
    EXPECT_EQ(Greet.Size, 8);
    // The file time is converted to a TDateTime day count, the same conversion applied here to
    // SomeTime plus 250 ms.
    EXPECT_EQ(Greet.TimeStamp,
              SystemTimeToDateTime(std::chrono::system_clock::from_time_t(SomeTime) +
                                   std::chrono::milliseconds(250)));
    // A scan does not set the audio length, so it stays 0.
    EXPECT_EQ(Greet.AudioLength, 0);

    // A missing audio file keeps its prompt and its text.
    const TPromptFile& Bye = *File.Prompt(1);
    EXPECT_EQ(Bye.FileName, FFolder / "ENU/Bye.wav");
    EXPECT_EQ(Bye.Text, "");
    EXPECT_FALSE(Bye.Exists);
    EXPECT_EQ(FScanner.FindPrompt(FFolder / "ENU/Bye.wav"), &Bye);
    // Index 2 is past the two prompts, so Prompt raises EListError rather than returning null.
    EXPECT_THROW(File.Prompt(2), EListError);
}

TEST_F(PromptScannerTest, LookUpIgnoresLetterCase) {
    FFolder.Write("ENU/Greetings.ini", "[Greet01]\nText=Hello\n[Bye]\nText=Good bye\n");
    FScanner.Scan();
    // The whole path is upper-cased, folder part included, and it must still match.
    const std::string Upper = AsciiUpperText(FFolder / "ENU/BYE.WAV");
    // A name one letter short and an empty name both miss; letter case is the only difference
    // ignored.
    const std::pair<std::string, std::string> Cases[] = {
        {FFolder / "ENU/Bye.wav", "Good bye"},
        {Upper, "Good bye"},
        {FFolder / "enu/greet01.wav", "Hello"},
        {FFolder / "ENU/Greet01.wa", "<not found>"},
        {"", "<not found>"},
    };
    for (const auto& [Name, Text] : Cases) {
        SCOPED_TRACE(Name);
        EXPECT_EQ(TextOf(Name), Text);
    }
    // Two prompts give two look-up entries, and the case variants found above add none.
    EXPECT_EQ(FScanner.LookupCount(), 2u);
}

TEST_F(PromptScannerTest, BlankFolderEmptiesTheTable) {
    // Empty and whitespace-only folder names both count as blank.
    for (const char* Blank : {"", "   ", "\t"}) {
        SCOPED_TRACE(std::string("[") + Blank + "]");
        FFolder.Write("a.ini", "[A]\n");
        FScanner.Folder = FFolder.Path();
        FScanner.Scan();
        ASSERT_EQ(FScanner.INIFileCount(), 1);
        // Scanned is cleared by hand, so the check below shows that the blank scan sets it again.
        FScanner.Scanned = false;
        FScanner.Folder = Blank;
        FScanner.Scan();
        // A blank folder must empty the table rather than keep the previous scan.
        EXPECT_EQ(FScanner.INIFileCount(), 0);
        EXPECT_EQ(FScanner.FindPrompt(FFolder / "A.wav"), nullptr);
        EXPECT_TRUE(FScanner.Scanned);
    }
}

TEST_F(PromptScannerTest, ListsINIFilesOfEveryFolderInAnyLetterCase) {
    FFolder.Write("a.ini", "[A]\n");
    FFolder.Write("ENU/b.INI", "[B]\n");
    FFolder.Write("ENU/Deep/er/c.Ini", "[C]\n");
    FFolder.Write("ENU/notes.txt", "[N]\n");
    FFolder.Write("ENU/x.ini.bak", "[X]\n");
    // A directory and a FIFO with .ini names must not be listed; only regular files count.
    std::filesystem::create_directories(FFolder / "dir.ini");
    ASSERT_EQ(::mkfifo((FFolder / "pipe.ini").c_str(), 0600), 0);
    // A link back up the tree is followed once, never round and round.
    std::filesystem::create_directory_symlink(FFolder.Path(), FFolder / "ENU/loop");

    std::vector<std::string> Found = ListPromptINIFiles(FFolder.Path());
    // The listing's order is not fixed, so it is sorted before comparing.
    std::sort(Found.begin(), Found.end());
    // .INI and .Ini match while notes.txt and x.ini.bak do not, and the loop link adds no
    // duplicate entries.
    EXPECT_EQ(Found, (std::vector<std::string>{FFolder / "ENU/Deep/er/c.Ini", FFolder / "ENU/b.INI",
                                               FFolder / "a.ini"}));
    // A missing folder lists nothing instead of raising.
    EXPECT_TRUE(ListPromptINIFiles(FFolder / "missing").empty());

    FScanner.Scan();
    EXPECT_EQ(FScanner.INIFileCount(), 3);
    // Section C becomes C.wav beside c.Ini and is found through the case-insensitive look-up. It
    // has no Text, so its text is empty.
    EXPECT_EQ(TextOf(FFolder / "ENU/Deep/er/C.wav"), "");
}

TEST_F(PromptScannerTest, UnchangedFilesAreNotReadAgain) {
    const std::string INI = FFolder.Write("p.ini", "[A]\nText=first\n");
    FFolder.SetTime(INI, SomeTime, 100);
    FScanner.Scan();
    ASSERT_EQ(TextOf(FFolder / "A.wav"), "first");
    const TPromptFile* Before = FScanner.FindPrompt(FFolder / "A.wav");

    // Same size, time within the same millisecond: the file is trusted unread.
    FFolder.Write("p.ini", "[A]\nText=other\n");
    // The write changed the stamp, so SetTime puts back the old one and only the content differs;
    // 'first' and 'other' have the same length.
    FFolder.SetTime(INI, SomeTime, 100);
    FScanner.Scan();
    EXPECT_EQ(TextOf(FFolder / "A.wav"), "first");
    EXPECT_EQ(FScanner.FindPrompt(FFolder / "A.wav"), Before);

    // One millisecond later: read again; the prompt object stays.
    FFolder.SetTime(INI, SomeTime, 101);
    FScanner.Scan();
    EXPECT_EQ(TextOf(FFolder / "A.wav"), "other");
    // The re-read updates the existing prompt in place, so pointers held by callers stay valid.
    EXPECT_EQ(FScanner.FindPrompt(FFolder / "A.wav"), Before);

    // Same time, other size: read again.
    FFolder.Write("p.ini", "[A]\nText=longer text\n");
    FFolder.SetTime(INI, SomeTime, 101);
    FScanner.Scan();
    // 'longer text' changes the size, and that alone triggers the re-read.
    EXPECT_EQ(TextOf(FFolder / "A.wav"), "longer text");
}

TEST_F(PromptScannerTest, AudioFilesAreCheckedAtEveryScan) {
    FFolder.Write("p.ini", "[A]\nText=x\n");
    FScanner.Scan();
    const TPromptFile* Prompt = FScanner.FindPrompt(FFolder / "A.wav");
    ASSERT_NE(Prompt, nullptr);
    EXPECT_FALSE(Prompt->Exists);
    // The audio file appears after the first scan, and the next scan must notice it without any
    // change to the INI file.
    const std::string Wave = FFolder.Write("A.wav", "12345");
    FScanner.Scan();
    EXPECT_TRUE(Prompt->Exists);
    EXPECT_EQ(Prompt->Size, 5);
    FFolder.Remove(Wave);
    FScanner.Scan();
    EXPECT_FALSE(Prompt->Exists);
    EXPECT_EQ(Prompt->Size, 5); // a missing file keeps what was last seen
}

TEST_F(PromptScannerTest, AudioFilesExistByTheSameRulesWithinTheirFolder) {
    // Each section stands for one kind of path: a plain file, a case mismatch, a directory, a
    // FIFO, a working link, a dangling link, a subfolder, a missing folder, and a file created
    // later.
    FFolder.Write("ENU/p.ini", "[Plain]\n[Lower]\n[Dir]\n[Pipe]\n[Link]\n[Dangling]\n"
                               "[sub/Deep]\n[None/X]\n[Later]\n");
    FFolder.SetTime(FFolder.Write("ENU/Plain.wav", "123"), SomeTime, 250);
    // On disk the file is spelled lower.wav, while the section is Lower, and the test expects
    // Lower not to exist.
    FFolder.Write("ENU/lower.wav", "1");
    FFolder.Write("ENU/sub/Deep.wav", "12345");
    std::filesystem::create_directories(FFolder / "ENU/Dir.wav");
    ASSERT_EQ(::mkfifo((FFolder / "ENU/Pipe.wav").c_str(), 0600), 0);
    // The link target is relative and resolves inside ENU, so Link.wav follows to Plain.wav and
    // takes its size of 3.
    std::filesystem::create_symlink("Plain.wav", FFolder / "ENU/Link.wav");
    std::filesystem::create_symlink("Nowhere.wav", FFolder / "ENU/Dangling.wav");
    struct TCase {
        const char* Name;
        bool Exists;
        int64_t Size;
    };
    // Each check must agree with a status call by full path.
    const auto Check = [&](const TCase& Case) {
        SCOPED_TRACE(Case.Name);
        const std::string FileName = FFolder / (std::string("ENU/") + Case.Name + ".wav");
        const TPromptFile* Prompt = FScanner.FindPrompt(FileName);
        ASSERT_NE(Prompt, nullptr);
        EXPECT_EQ(Prompt->Exists, Case.Exists);
        EXPECT_EQ(Prompt->Size, Case.Size);
        const TPromptFileStatus ByPath = ReadPromptFileStatus(FileName);
        EXPECT_EQ(ByPath.Exists, Case.Exists);
        // Timestamps are compared only where the file exists, because a missing file keeps the
        // values it had before.
        if (ByPath.Exists) {
            EXPECT_EQ(Prompt->TimeStamp, ByPath.TimeStamp);
        }
    };
    FScanner.Scan();
    const TCase First[] = {
        {"Plain", true, 3},    {"Lower", false, 0},  {"Dir", false, 0},
        {"Pipe", false, 0},    {"Link", true, 3},    {"Dangling", false, 0},
        {"sub/Deep", true, 5}, {"None/X", false, 0}, {"Later", false, 0},
    };
    for (const TCase& Case : First)
        Check(Case);

    // Between scans one file goes (its link with it) and one comes.
    FFolder.Remove(FFolder / "ENU/Plain.wav");
    FFolder.Write("ENU/Later.wav", "1234");
    FScanner.Scan();
    const TCase Second[] = {
        {"Plain", false, 3}, // a missing file keeps what was last seen
        {"Link", false, 3},
        {"Later", true, 4},
        {"sub/Deep", true, 5},
    };
    for (const TCase& Case : Second)
        Check(Case);
}

TEST_F(PromptScannerTest, RescanRelistsChangedINIFilesAndKeepsTheOthers) {
    const std::string Changed =
        FFolder.Write("a/changed.ini", "[Stay]\nText=1\n[Gone]\nText=2\n[case]\nText=3\n");
    const std::string Kept = FFolder.Write("b/kept.ini", "[Kept]\nText=k\n");
    const std::string Removed = FFolder.Write("c/removed.ini", "[Removed]\nText=r\n");
    // These times have no milliseconds, and moving one by a whole second later is enough to mark
    // the file changed.
    FFolder.SetTime(Changed, SomeTime);
    FFolder.SetTime(Kept, SomeTime);
    FScanner.Scan();
    const TPromptFile* KeptPrompt = FScanner.FindPrompt(FFolder / "b/Kept.wav");
    ASSERT_NE(KeptPrompt, nullptr);

    // Stay stays, Gone goes and New comes, while case becomes Case, which changes only the
    // spelling of a kept section.
    FFolder.Write("a/changed.ini", "[Stay]\nText=one\n[New]\nText=4\n[Case]\nText=5\n");
    FFolder.SetTime(Changed, SomeTime + 1);
    FFolder.Remove(Removed);
    FFolder.Write("d/added.ini", "[Added]\nText=a\n");
    FScanner.Scan();
    // Five prompts must remain: Stay, New, Case, Kept and Added. Gone and Removed must be out of
    // the look-up.
    const std::pair<std::string, std::string> Cases[] = {
        {"a/STAY.wav", "one"},
        {"a/Gone.wav", "<not found>"},
        {"a/new.wav", "4"},
        {"a/Case.wav", "5"},
        {"a/case.wav", "5"},
        {"b/kept.wav", "k"},
        {"c/Removed.wav", "<not found>"},
        {"d/Added.wav", "a"},
    };
    for (const auto& [Name, Text] : Cases) {
        SCOPED_TRACE(Name);
        EXPECT_EQ(TextOf(FFolder / Name), Text);
    }
    EXPECT_EQ(FScanner.FindPrompt(FFolder / "b/Kept.wav"), KeptPrompt);
    // A count of 5 shows that the rescan dropped stale entries rather than only adding new ones.
    EXPECT_EQ(FScanner.LookupCount(), 5u);

    // The same as a look-up built anew.
    std::vector<const TPromptFile*> Found;
    for (const auto& Case : Cases)
        Found.push_back(FScanner.FindPrompt(FFolder / Case.first));
    FScanner.RebuildLookup();
    for (size_t I = 0; I < Found.size(); ++I)
        EXPECT_EQ(FScanner.FindPrompt(FFolder / Cases[I].first), Found[I]) << Cases[I].first;
    EXPECT_EQ(FScanner.LookupCount(), 5u);
}

TEST_F(PromptScannerTest, RescanListsNamesChangedOutsideAScan) {
    FFolder.SetTime(FFolder.Write("p.ini", "[A]\nText=a\n"), SomeTime);
    FFolder.SetTime(FFolder.Write("q.ini", "[B]\nText=b\n"), SomeTime);
    FScanner.Scan();
    TPromptFile* A = FScanner.FindPrompt(FFolder / "A.wav");
    ASSERT_NE(A, nullptr);
    // The files are unchanged on disk, so they are not read again: what was
    // done by hand stays, and the scan lists it under the names it has now.
    A->FileName = FFolder / "Renamed.wav";
    // A prompt added straight to q.ini's object, outside any scan, must also be listed.
    FScanner.FindPrompt(FFolder / "B.wav")->INIFile->AddPrompt(FFolder / "Extra.wav", "Extra", "x");
    FScanner.Scan();
    EXPECT_EQ(FScanner.FindPrompt(FFolder / "renamed.wav"), A);
    // The old name A.wav no longer maps to anything.
    EXPECT_EQ(TextOf(FFolder / "A.wav"), "<not found>");
    EXPECT_EQ(TextOf(FFolder / "EXTRA.wav"), "x");
    EXPECT_EQ(TextOf(FFolder / "B.wav"), "b");
}

TEST_F(PromptScannerTest, RescanFindsNamesSharedByINIFilesAsANewLookUpWould) {
    // Two INI files name prompts that differ only in letter case: the prompt of
    // the file listed first is found. Both orders of the names are tried, so
    // that the new file comes first in the listing in one of them.
    for (const auto& [Old, New] : {std::pair{"one", "two"}, std::pair{"two", "one"}}) {
        SCOPED_TRACE(std::string(Old) + " then " + New);
        TPromptScannerBase Scanner;
        Scanner.Folder = FFolder / Old;
        const auto Write = [&](const std::string& Name, const std::string& Text, int64_t Time) {
            FFolder.SetTime(FFolder.Write(std::string(Old) + "/" + Name + ".ini", Text), Time);
        };
        const auto FoundIn = [&]() {
            // Only Old's folder is scanned, so both INI files sit in it; FoundIn reports which INI
            // file owns the prompt found for dup.wav.
            const TPromptFile* Found = Scanner.FindPrompt(FFolder / Old + "/dup.wav");
            return Found == nullptr ? nullptr : Found->INIFile;
        };
        Write(Old, "[Dup]\n", SomeTime);
        Scanner.Scan();
        // A file with the same name comes.
        Write(New, "[DUP]\n", SomeTime);
        Scanner.Scan();
        ASSERT_EQ(Scanner.INIFileCount(), 2);
        // INIFile(0) is the one listed first, whether it is the old file or the new one.
        EXPECT_EQ(FoundIn(), Scanner.INIFile(0));
        // The first loses its section: the other is found.
        const TPromptINIFile* Second = Scanner.INIFile(1);
        // The first file is rewritten without [Dup] and with a newer time, so it is read again and
        // the name must fall through to the other file's DUP. substr drops the folder prefix and
        // slash because Write takes a path relative to the folder.
        FFolder.SetTime(
            FFolder.Write(Scanner.INIFile(0)->FileName.substr(FFolder.Path().size() + 1),
                          "[Other]\n"),
            SomeTime + 1);
        Scanner.Scan();
        EXPECT_EQ(FoundIn(), Second);
    }
}

TEST_F(PromptScannerTest, SectionsThatStayKeepTheirPromptObjects) {
    const std::string INI =
        FFolder.Write("p.ini", "[Keep]\nText=1\n[Old]\nText=2\n[case]\nText=3\n");
    FFolder.SetTime(INI, SomeTime);
    FScanner.Scan();
    const TPromptFile* Keep = FScanner.FindPrompt(FFolder / "Keep.wav");
    const TPromptFile* Case = FScanner.FindPrompt(FFolder / "case.wav");
    ASSERT_NE(Keep, nullptr);

    // KEEP and Case match the old sections only because case is ignored. Old is dropped, and New
    // is added ahead of them.
    FFolder.Write("p.ini", "[New]\nText=4\n[KEEP]\nText=5\n[Case]\nText=6\n");
    FFolder.SetTime(INI, SomeTime + 1);
    FScanner.Scan();
    const TPromptINIFile& File = *FScanner.INIFile(0);
    ASSERT_EQ(File.PromptCount(), 3);
    // File order of the new sections; the kept objects take the new spelling.
    EXPECT_EQ(File.Prompt(0)->Name, "New");
    EXPECT_EQ(File.Prompt(1), Keep);
    EXPECT_EQ(File.Prompt(1)->Name, "KEEP");
    // The audio file name follows the new spelling too.
    EXPECT_EQ(File.Prompt(1)->FileName, FFolder / "KEEP.wav");
    EXPECT_EQ(File.Prompt(1)->Text, "5");
    EXPECT_EQ(File.Prompt(2), Case);
    EXPECT_EQ(File.Prompt(2)->FileName, FFolder / "Case.wav");
    EXPECT_EQ(TextOf(FFolder / "Old.wav"), "<not found>");
    EXPECT_EQ(TextOf(FFolder / "new.wav"), "4");
}

TEST_F(PromptScannerTest, RemovedINIFilesLeaveWithTheirPrompts) {
    const std::string A = FFolder.Write("a.ini", "[A]\nText=a\n");
    FFolder.Write("b.ini", "[B]\nText=b\n");
    FScanner.Scan();
    ASSERT_EQ(FScanner.INIFileCount(), 2);
    FFolder.Remove(A);
    // The scan after the removal drops the file object, along with its prompts, from both the
    // table and the look-up.
    FScanner.Scan();
    ASSERT_EQ(FScanner.INIFileCount(), 1);
    EXPECT_EQ(TextOf(FFolder / "A.wav"), "<not found>");
    EXPECT_EQ(TextOf(FFolder / "B.wav"), "b");
}

TEST_F(PromptScannerTest, ScanRaisesItsEventsInOrder) {
    for (const char* Name : {"a.ini", "b.ini", "c.ini"})
        FFolder.Write(Name, "[X]\n");
    std::vector<std::string> Seen;
    FScanner.OnScanStart = [&](TPromptScannerBase& Sender) {
        // Handlers receive the scanner itself as Sender.
        EXPECT_EQ(&Sender, &FScanner);
        Seen.push_back("start");
    };
    FScanner.OnScanProgress = [&](TPromptScannerBase&, int Index, int Count) {
        Seen.push_back(std::to_string(Index) + "/" + std::to_string(Count));
    };
    FScanner.OnScanComplete = [&](TPromptScannerBase& Sender) {
        // Scanned is already true when the completion handler runs.
        EXPECT_TRUE(Sender.Scanned);
        Seen.push_back("complete");
    };
    FScanner.Scan();
    // Between start and complete, progress is reported once per INI file, with a zero-based index
    // and the total.
    EXPECT_EQ(Seen, (std::vector<std::string>{"start", "0/3", "1/3", "2/3", "complete"}));
}

TEST_F(PromptScannerTest, FilesVanishingDuringTheScanAreNotAnError) {
    for (const char* Name : {"a.ini", "b.ini", "c.ini"})
        FFolder.Write(Name, "[X]\nText=x\n");
    // After the first file, the others disappear before they are checked.
    FScanner.OnScanProgress = [&](TPromptScannerBase&, int Index, int) {
        if (Index == 0)
            for (const char* Name : {"a.ini", "b.ini", "c.ini"})
                FFolder.Remove(FFolder / Name);
    };
    ASSERT_NO_THROW(FScanner.Scan());
    ASSERT_EQ(FScanner.INIFileCount(), 3);
    // Only the first file was checked before the others were removed.
    EXPECT_TRUE(FScanner.INIFile(0)->Exists);
    // A file that is gone by the time it is checked stays in the table for this scan, marked as
    // not existing and with no prompts.
    EXPECT_FALSE(FScanner.INIFile(1)->Exists);
    EXPECT_EQ(FScanner.INIFile(1)->PromptCount(), 0);
    FScanner.OnScanProgress = nullptr;
    // With no handler, the next scan lists the folder afresh and finds nothing.
    FScanner.Scan();
    EXPECT_EQ(FScanner.INIFileCount(), 0);
}

TEST_F(PromptScannerTest, UnreadableINIFileKeepsItsPromptsAndIsTriedAgain) {
    const std::string INI = FFolder.Write("p.ini", "[A]\nText=kept\n");
    FScanner.Scan();
    // Too large to read: the table keeps what it knew and marks the file stale.
    FFolder.Write("p.ini", "[A]\nText=" + std::string(TINIReader::MaxFileSize, 'x') + "\n");
    FScanner.Scan();
    EXPECT_EQ(TextOf(FFolder / "A.wav"), "kept");
    // Size -1 cannot match the file on disk, so the next scan reads the file again.
    EXPECT_EQ(FScanner.INIFile(0)->Size, -1);
    FFolder.Write("p.ini", "[A]\nText=new\n");
    FScanner.Scan();
    EXPECT_EQ(TextOf(FFolder / "A.wav"), "new");
    // 13 is 4 + 9, the bytes of the two lines written above.
    EXPECT_EQ(FScanner.INIFile(0)->Size, 13);
}

TEST_F(PromptScannerTest, AudioFilesStandAlone) {
    const std::string Wave = FFolder.Write("Beep.wav", "123");
    // AddAudioFile checks the file at once, so Exists and Size are already set when it returns.
    TPromptAudioFileBase* Beep = FScanner.AddAudioFile(Wave);
    EXPECT_TRUE(Beep->Exists);
    EXPECT_EQ(Beep->Size, 3);
    EXPECT_EQ(FScanner.FindAudio(FFolder / "BEEP.wav"), Beep);
    // Stand-alone audio files have their own look-up, separate from the prompts.
    EXPECT_EQ(FScanner.FindPrompt(Wave), nullptr); // not a prompt

    // A missing file keeps its name and is found.
    TPromptAudioFileBase* Missing = FScanner.AddAudioFile(FFolder / "Gone.wav");
    EXPECT_FALSE(Missing->Exists);
    EXPECT_EQ(Missing->FileName, FFolder / "Gone.wav");
    EXPECT_EQ(FScanner.FindAudio(FFolder / "gone.WAV"), Missing);

    try {
        // A name that differs only in case counts as already added, and the message quotes the
        // name as it was given.
        FScanner.AddAudioFile(FFolder / "beep.WAV");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& Error) {
        EXPECT_EQ(std::string(Error.what()), FFolder / "beep.WAV" + " has already been added");
    }
    EXPECT_EQ(FScanner.AudioFileCount(), 2);
    EXPECT_EQ(FScanner.AudioFile(1), Missing);
    // Only two were added; the refused duplicate took no slot.
    EXPECT_THROW(FScanner.AudioFile(2), EListError);

    FScanner.ClearAudioFiles();
    EXPECT_EQ(FScanner.AudioFileCount(), 0);
    EXPECT_EQ(FScanner.FindAudio(Wave), nullptr);
    // A scan starts without stand-alone audio files.
    FScanner.AddAudioFile(Wave);
    FScanner.Scan();
    EXPECT_EQ(FScanner.AudioFileCount(), 0);
    EXPECT_EQ(FScanner.FindAudio(Wave), nullptr);
}

TEST_F(PromptScannerTest, RemoveINIFileHandsItOverAndForgetsItsPrompts) {
    // Files and prompts added by hand bypass the scan, so RebuildLookup is needed before look-ups
    // can see them.
    TPromptINIFile* First = FScanner.AddINIFile("/p/a.ini");
    First->AddPrompt("/p/Same.wav", "Same", "first");
    TPromptINIFile* Second = FScanner.AddINIFile("/p/b.ini");
    Second->AddPrompt("/p/SAME.wav", "SAME", "second");
    Second->AddPrompt("/p/Other.wav", "Other", "other");
    FScanner.RebuildLookup();
    // Duplicate names: the first added is found.
    EXPECT_EQ(TextOf("/p/same.wav"), "first");

    // RemoveINIFile hands back ownership of the file object and detaches it from the scanner.
    std::unique_ptr<TPromptINIFile> Removed = FScanner.RemoveINIFile(First);
    ASSERT_EQ(Removed.get(), First);
    EXPECT_EQ(FScanner.INIFileCount(), 1);
    EXPECT_EQ(Removed->Scanner(), nullptr);
    Removed.reset(); // frees its prompts: the look-up must not refer to them
    // Without any rebuild, the look-up no longer answers for First's prompts, so same.wav is not
    // found even though Second has SAME.
    EXPECT_EQ(TextOf("/p/same.wav"), "<not found>");
    EXPECT_EQ(TextOf("/p/other.wav"), "other");
    FScanner.RebuildLookup();
    // A rebuild then finds Second's SAME.
    EXPECT_EQ(TextOf("/p/same.wav"), "second");
    // The pointer is no longer in the list, so a second removal returns null.
    EXPECT_EQ(FScanner.RemoveINIFile(First), nullptr);
    // Only one file is left, so index 1 is out of range.
    EXPECT_THROW(FScanner.INIFile(1), EListError);
}

TEST_F(PromptScannerTest, SectionThatGoesOutsideAScanLeavesTheLookUp) {
    const std::string INI = FFolder.Write("p.ini", "[A]\nText=a\n[B]\nText=b\n");
    FFolder.SetTime(INI, SomeTime);
    FScanner.Scan();
    FFolder.Write("p.ini", "[B]\nText=b\n");
    FFolder.SetTime(INI, SomeTime + 1);
    // Refreshing the INI file alone reads it again, returns true for the change, and also takes A
    // out of the scanner's look-up.
    ASSERT_TRUE(FScanner.INIFile(0)->Refresh());
    EXPECT_EQ(TextOf(FFolder / "A.wav"), "<not found>");
    EXPECT_EQ(TextOf(FFolder / "B.wav"), "b");
}

TEST(PromptFileTest, UpdateReportsChangesOfAMillisecondOrMore) {
    TPromptTestFolder Folder;
    const std::string Name = Folder.Write("a.wav", "abc");
    Folder.SetTime(Name, SomeTime, 500);
    // Exact is the value the file's time should convert to.
    const TDateTime Exact = SystemTimeToDateTime(std::chrono::system_clock::from_time_t(SomeTime) +
                                                 std::chrono::milliseconds(500));
    // One millisecond as a fraction of a day, the unit TDateTime counts in.
    const double Ms = 1.0 / MSecsPerDay;
    struct TCase {
        const char* Title;
        bool Exists;
        TDateTime TimeStamp;
        int64_t Size;
        bool Changed;
    };
    // A difference of 0.6 ms, or of 1e-10 days (about 8.6 microseconds), counts as no change,
    // while a whole millisecond earlier does. NaN never compares equal, so it reads as a change.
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
        // Whatever values were stored, Refresh replaces them with those on disk, and a second
        // Refresh then reports nothing new.
        EXPECT_TRUE(File.Exists);
        EXPECT_EQ(File.TimeStamp, Exact);
        EXPECT_EQ(File.Size, 3);
        EXPECT_FALSE(File.Refresh());
    }

    // A missing file: only existence changes.
    TPromptFileBase Gone;
    // 12.5 and 7 only have to survive the refresh of a missing file unchanged.
    Gone.SetData(Folder / "gone.wav", 12.5, 7);
    Gone.Exists = true;
    EXPECT_TRUE(Gone.Refresh());
    EXPECT_FALSE(Gone.Exists);
    EXPECT_EQ(Gone.TimeStamp, 12.5);
    EXPECT_EQ(Gone.Size, 7);
    // Update with a name that does not exist returns false and leaves FileName as it was.
    EXPECT_FALSE(Gone.Update(Folder / "other-gone.wav"));
    EXPECT_EQ(Gone.FileName, Folder / "gone.wav");

    // A zero byte never lets the name stand for the file before it.
    TPromptFileBase Cut;
    // Read as a C string, this path would stop at Name, an existing file, yet Update must report
    // nothing found.
    EXPECT_FALSE(Cut.Update(Name + std::string(1, '\0') + "x"));
    EXPECT_FALSE(Cut.Exists);
}

} // namespace
} // namespace tessaline
