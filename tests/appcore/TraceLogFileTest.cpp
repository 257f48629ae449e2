// The trace log through the shell's event route: the lines, rotation at
// "MaxLogTraces", files of one second that never overwrite each other, and
// failures that stop the log but never cost the event.
#include "ShellTestSupport.h"

#include "support/ExceptionMessage.h"

#include <filesystem>
#include <sys/stat.h>

namespace tessaline::test {
namespace {

// Counts "\r\n" pairs, stepping two characters past each match. A bare "\n" inside a quoted field,
// as in the conversation line, does not count, so a file of two records gives 2.
size_t CountLines(const std::string& Text) {
    size_t Count = 0;
    for (size_t At = Text.find("\r\n"); At != std::string::npos; At = Text.find("\r\n", At + 2))
        ++Count;
    return Count;
}

// Each test logs into its own "Logs" folder, created up front because opening the log does not
// create folders.
class TraceLogTest : public ShellTest {
protected:
    TraceLogTest() {
        LogFolder = Folder.File("Logs");
        std::filesystem::create_directories(LogFolder);
        Settings.LogFilePath->SetString(LogFolder);
    }
    std::string LogFolder;
};

// The file name is built from the time logging was switched on, and the path is reported in the
// status bar, not a box. Index 1 has no window, so its message writes nothing. Quotes and the
// newline inside a field are written as they are, and the call's end gives a "Call" line with
// empty text.
TEST_F(TraceLogTest, LinesAreWrittenUnescapedForPortsWithAWindowOnly) {
    TScriptedSystem& System = Add("Alpha");
    Open(PortOf(System, 0));
    Shell->LogCommand(true);
    ASSERT_TRUE(Shell->LogChecked());
    EXPECT_EQ(Shell->LogFile().FileName(), LogFolder + "/TSL_20090721_140509.csv");
    EXPECT_TRUE(Host.Informations.empty()) << "no modal box";
    EXPECT_EQ(Host.Statuses, std::vector<std::string>{"Logging trace output to: " + LogFolder +
                                                      "/TSL_20090721_140509.csv"});

    Post(System, 1, pmkApplication, "no window, no line");
    Post(System, 0, pmkConversation, "say \"hi\", then\nhang up");
    System.Monitor->PostCallEnded(System.Monitor->GetPort(0), EventTime);
    // Waiting for an empty queue as well as two lines ensures the windowless port's event was
    // handled, not just pending.
    ASSERT_TRUE(PumpUntil([&] {
        return System.Monitor->QueuedEventCount() == 0 && Shell->LogFile().LineCount() == 2;
    }));
    EXPECT_EQ(ReadWholeFile(Shell->LogFile().FileName()),
              "\"Port 1\",\"2009/07/21\",\"14:06:01\",\"Conv\",\"say \"hi\", then\nhang up\"\r\n"
              "\"Port 1\",\"2009/07/21\",\"14:06:01\",\"Call\",\"\"\r\n");
}

// With the system named, each line gets the system's name as a sixth, leading field, which tells
// the "Port 1" of Alpha from that of Beta.
TEST_F(TraceLogTest, WithTheSystemNamedAPortOfOneNameOnTwoSystemsIsToldApart) {
    Settings.LogSystemName->SetBoolean(true);
    TScriptedSystem& Alpha = Add("Alpha");
    TScriptedSystem& Beta = Add("Beta");
    Open(PortOf(Alpha, 0));
    Open(PortOf(Beta, 0));
    Shell->LogCommand(true);
    Post(Alpha, 0, pmkApplication, "from alpha");
    ASSERT_TRUE(PumpUntil([&] { return Shell->LogFile().LineCount() == 1; }));
    // The next line has five fields again, once the preferences' OK passed it on.
    Settings.LogSystemName->SetBoolean(false);
    Shell->RefreshPortWindows();
    Post(Beta, 0, pmkApplication, "from beta");
    ASSERT_TRUE(PumpUntil([&] { return Shell->LogFile().LineCount() == 2; }));
    EXPECT_EQ(ReadWholeFile(Shell->LogFile().FileName()),
              "\"Alpha\",\"Port 1\",\"2009/07/21\",\"14:06:01\",\"Appl\",\"from alpha\"\r\n"
              "\"Port 1\",\"2009/07/21\",\"14:06:01\",\"Appl\",\"from beta\"\r\n");
}

// The plain name is taken, so numbering starts at _2. 250 lines at 100 per file give 100, 100 and
// 50 in _2, _3 and _4, and the live file is _4 with a count of 50.
TEST_F(TraceLogTest, TheHundredthLineEndsTheFileAndFilesOfOneSecondKeepTheirOwnNames) {
    Settings.MaxLogTraces->SetInteger(100);
    TScriptedSystem& System = Add("Alpha");
    TFakeWindow& Window = Open(PortOf(System, 0));
    // A file of the first name exists already: it is neither emptied nor reused.
    const std::string Existing = LogFolder + "/TSL_20090721_140509.csv";
    WriteWholeFile(Existing, "someone else's\r\n");
    Shell->LogCommand(true);
    EXPECT_EQ(Shell->LogFile().FileName(), LogFolder + "/TSL_20090721_140509_2.csv");

    for (int I = 1; I <= 250; ++I)
        Post(System, 0, pmkApplication, "line " + std::to_string(I));
    // The wait is on the window, which receives all 250 lines whatever happens to the files.
    ASSERT_TRUE(PumpUntil([&] { return Window.Lines.size() == 250; }));

    EXPECT_EQ(ReadWholeFile(Existing), "someone else's\r\n");
    const std::string First = ReadWholeFile(LogFolder + "/TSL_20090721_140509_2.csv");
    const std::string Second = ReadWholeFile(LogFolder + "/TSL_20090721_140509_3.csv");
    const std::string Third = ReadWholeFile(LogFolder + "/TSL_20090721_140509_4.csv");
    EXPECT_EQ(CountLines(First), 100u);
    EXPECT_EQ(CountLines(Second), 100u);
    EXPECT_EQ(CountLines(Third), 50u);
    EXPECT_NE(First.find("\"line 100\"\r\n"), std::string::npos);
    // The 101st line opens the second file, so the switch happens after the hundredth line is
    // written, not before.
    EXPECT_EQ(Second.rfind("\"Port 1\",\"2009/07/21\",\"14:06:01\",\"Appl\",\"line 101\"", 0), 0u);
    EXPECT_EQ(Shell->LogFile().FileName(), LogFolder + "/TSL_20090721_140509_4.csv");
    EXPECT_EQ(Shell->LogFile().LineCount(), 50);
    EXPECT_TRUE(Host.LogFailures.empty());

    // Switched off and on within the same second: yet another file.
    Shell->LogCommand(true);
    // The second call switches logging back on within the same second; the name moves on to _5
    // rather than reopening _4, which keeps its 50 lines.
    Shell->LogCommand(true);
    EXPECT_EQ(Shell->LogFile().FileName(), LogFolder + "/TSL_20090721_140509_5.csv");
    EXPECT_EQ(CountLines(ReadWholeFile(LogFolder + "/TSL_20090721_140509_4.csv")), 50u);
}

// The lines hold callers' and dialled numbers: no other account may read them,
// whatever the process's file mode mask allows.
TEST_F(TraceLogTest, LogFilesAreTheOwnersAlone) {
    // A mask of 0 would let a new file be readable by anyone, so the 0600 checked below must be
    // set by the log itself.
    const mode_t Mask = ::umask(0);
    TScriptedSystem& System = Add("Alpha");
    Open(PortOf(System, 0));
    Shell->LogCommand(true);
    ::umask(Mask);
    struct stat Status {};
    ASSERT_EQ(::stat(Shell->LogFile().FileName().c_str(), &Status), 0);
    // 07777 keeps the permission bits and the set-id and sticky bits, so exactly owner read and
    // write is required.
    EXPECT_EQ(Status.st_mode & 07777, 0600u);
}

// Changes counts port updates, which every message brings. The wait for 2 therefore covers the
// hidden display message, which reaches neither the window nor the log.
TEST_F(TraceLogTest, DisplayMessagesAreLoggedOnlyWhileDisplayIsChecked) {
    Settings.Realtime->SetBoolean(true);
    TScriptedSystem& System = Add("Alpha");
    TFakeWindow& Window = Open(PortOf(System, 0));
    Shell->LogCommand(true);
    int Changes = 0;
    Views.OnPortChanged = [&](TPort&) { ++Changes; };

    // The check mark reaches the recording side as the window passes it on.
    Shell->ShowDisplay = false;
    Shell->ApplyMessageKinds();
    Post(System, 0, pmkDisplay, "hidden");
    Post(System, 0, pmkApplication, "shown");
    ASSERT_TRUE(PumpUntil([&] { return Changes == 2; }));
    Shell->ShowDisplay = true;
    Shell->ApplyMessageKinds();
    Post(System, 0, pmkDisplay, "Idle");
    ASSERT_TRUE(PumpUntil([&] { return Changes == 3; }));

    EXPECT_EQ(Window.Lines, (std::vector<std::string>{"Appl shown", "Disp Idle"}));
    const std::string Log = ReadWholeFile(Shell->LogFile().FileName());
    EXPECT_EQ(CountLines(Log), 2u);
    EXPECT_EQ(Log.find("hidden"), std::string::npos);
    EXPECT_NE(Log.find("\"Disp\",\"Idle\""), std::string::npos);
    // The port list still saw the hidden message.
    EXPECT_EQ(System.Monitor->GetPort(0)->LastDisplayText, "Idle");
}

// The folder does not exist, so opening fails with ETraceLogError naming the full file path.
// Logging stays unchecked and inactive, and no information box is shown.
TEST_F(TraceLogTest, AFileThatCannotBeCreatedIsNamedAndLeavesLoggingOff) {
    Settings.LogFilePath->SetString(Folder.File("missing/deeper"));
    try {
        Shell->LogCommand(true);
        FAIL() << "no error";
    } catch (const ETraceLogError& E) {
        EXPECT_NE(std::string(E.what()).find(Folder.File("missing/deeper/TSL_20090721_140509.csv")),
                  std::string::npos)
            << E.what();
    }
    EXPECT_FALSE(Shell->LogChecked());
    EXPECT_FALSE(Shell->LogFile().Active());
    EXPECT_TRUE(Host.Informations.empty());
}

// Two lines per file: when the second file is due, the log folder is gone, so _2.csv cannot be
// created. The failure is reported once and logging turns off, but all three messages still reach
// the window.
TEST_F(TraceLogTest, AFailedRotationStopsTheLogButTheEventStillArrives) {
    Settings.MaxLogTraces->SetInteger(2);
    TScriptedSystem& System = Add("Alpha");
    TFakeWindow& Window = Open(PortOf(System, 0));
    int Changes = 0;
    Views.OnPortChanged = [&](TPort&) { ++Changes; };
    Shell->LogCommand(true);
    Post(System, 0, pmkApplication, "one");
    ASSERT_TRUE(PumpUntil([&] { return Changes == 1; }));
    // The folder goes away: the next file cannot be made.
    std::filesystem::remove_all(LogFolder);
    Post(System, 0, pmkApplication, "two");
    Post(System, 0, pmkApplication, "three");
    // Waiting on port updates rather than log lines, since the log stops partway through.
    ASSERT_TRUE(PumpUntil([&] { return Changes == 3; }));

    EXPECT_EQ(Window.Lines, (std::vector<std::string>{"Appl one", "Appl two", "Appl three"}));
    ASSERT_EQ(Host.LogFailures.size(), 1u);
    EXPECT_NE(Host.LogFailures[0].find(LogFolder + "/TSL_20090721_140509_2.csv"), std::string::npos)
        << Host.LogFailures[0];
    EXPECT_FALSE(Shell->LogChecked());
    EXPECT_FALSE(Shell->LogFile().Active());
}

} // namespace
} // namespace tessaline::test
