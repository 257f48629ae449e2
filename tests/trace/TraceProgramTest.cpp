// The real tessaline-trace against the real tolva-sim: the events in both
// formats, the prompt texts, and the exit status of every way a run ends;
// the output closed or full, a server that stops or floods and never reads,
// and a run that reconnects.
#include "TraceTestSupport.h"

#include "toolclient/ScriptedToolServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <sstream>
#include <sys/stat.h>

namespace tessaline::test {
namespace {

// A simulated tool server for the whole suite, on a port of its own.
class TraceProgramTest : public TSimulatedToolServerSuite {
protected:
    static void SetUpTestSuite() {
        StartSuite({"--duration", "120", "--rate", "400", "--ports", "6", "--user", "operator",
                    "--password", "secret"});
    }
    static void TearDownTestSuite() { EndSuite(); }

    // A simulated tool server of a test's own, on a port chosen at run time
    // (Port: that one); its address.
    static std::string StartSimulator(std::unique_ptr<TChildProgram>& Sim, const std::string& Name,
                                      const std::string& Port = "0") {
        const std::string SimAddress =
            StartToolServer(Sim, *Folder, Name,
                            {"--duration", "120", "--rate", "200", "--ports", "3", "--user",
                             "operator", "--password", "secret"},
                            Port);
        EXPECT_FALSE(SimAddress.empty()) << "the simulated tool server did not come up";
        return SimAddress;
    }
    static bool AwaitText(const std::string& File, const std::string& Text) {
        return PollUntil([&] { return ReadWholeFile(File).find(Text) != std::string::npos; });
    }
};

TEST_F(TraceProgramTest, WritesTheTraceLogLines) {
    const TTraceResult Run =
        Trace({"--remote", Address, "--user", "operator", "--password", "secret", "--count", "30"});
    ASSERT_EQ(Run.Status, 0) << Run.Errors;
    const std::regex Line(
        R"re("Port [1-6]","\d{4}/\d\d/\d\d","\d\d:\d\d:\d\d","(Appl|Disp|Conv|Call)",".*"\r)re");
    const std::vector<std::string> Lines = LinesOf(Run.Output);
    ASSERT_EQ(Lines.size(), 30U);
    for (const std::string& L : Lines)
        EXPECT_TRUE(std::regex_match(L, Line)) << L;
}

TEST_F(TraceProgramTest, WritesJsonLinesOfTheChosenPortsAndKindsWithPromptTexts) {
    const TTraceResult Run = Trace({"--remote", Address, "--user", "operator", "--password",
                                    "secret", "--count", "60", "--format", "jsonl", "--kinds",
                                    "conv", "--ports", "Port 1,Port 2,Port 3", "--prompts"});
    ASSERT_EQ(Run.Status, 0) << Run.Errors;
    const std::regex Object(
        R"re(\{"Time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}","Port":"Port [123]","Kind":"Conv","Text":".*"\})re");
    const std::vector<std::string> Lines = LinesOf(Run.Output);
    ASSERT_EQ(Lines.size(), 60U);
    int Prompts = 0;
    for (const std::string& L : Lines) {
        EXPECT_TRUE(std::regex_match(L, Object)) << L;
        if (L.find("\"Text\":\"Prompt Name - ") != std::string::npos) {
            ++Prompts;
            EXPECT_NE(L.find(",\"PromptText\":\""), std::string::npos) << L;
        }
    }
    EXPECT_GT(Prompts, 0) << "the simulated calls play prompts";
}

TEST_F(TraceProgramTest, ExitStatusTellsHowARunFailed) {
    struct TCase {
        std::vector<std::string> Arguments;
        int Status;
        std::string Error;
    };
    const TCase Cases[] = {
        {{"--remote", Address, "--user", "operator"}, 2, "tessaline-trace: "},
        {{"--remote", "127.0.0.1:1", "--user", "operator", "--password", "secret"},
         3,
         "tessaline-trace: Cannot connect to 127.0.0.1:1"},
        {{"--remote", Address, "--user", "operator", "--password", "wrong"},
         4,
         "tessaline-trace: Invalid user name or password"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Error);
        const TTraceResult Run = Trace(Case.Arguments);
        EXPECT_EQ(Run.Status, Case.Status);
        EXPECT_EQ(Run.Errors.rfind(Case.Error, 0), 0U) << Run.Errors;
        EXPECT_EQ(Run.Errors.find('\n'), Run.Errors.size() - 1) << "one line";
    }
}

TEST_F(TraceProgramTest, ALostLinkEndsTheRunWithItsStatusAndAStopRequestCleanly) {
    std::unique_ptr<TChildProgram> Doomed;
    const std::string DoomedAddress =
        StartToolServer(Doomed, *Folder, "port2", {"--duration", "120"});
    ASSERT_FALSE(DoomedAddress.empty());
    const std::string Output = Folder->File("lost"), Errors = Folder->File("lost-err");
    TChildProgram Lost(TESSALINE_TRACE_PROGRAM,
                       {"--remote", DoomedAddress, "--user", "tolva", "--password", "tolva"},
                       Output, Errors);
    TChildProgram Stopped(TESSALINE_TRACE_PROGRAM,
                          {"--remote", Address, "--user", "operator", "--password", "secret"});
    // Both are connected once the first events arrive at the first one.
    ASSERT_TRUE(PollUntil([&] { return !ReadWholeFile(Output).empty(); }));
    Doomed->Signal(SIGTERM);
    EXPECT_EQ(Doomed->AwaitExit(), 0);
    EXPECT_EQ(Lost.AwaitExit(), 5);
    EXPECT_NE(ReadWholeFile(Errors).find("lost"), std::string::npos) << ReadWholeFile(Errors);
    Stopped.Signal(SIGINT);
    EXPECT_EQ(Stopped.AwaitExit(), 0);
}

// The reader of the output goes after five lines (as | head -5 does): the
// trace ends with status 0. A full disk is status 6 with a one-line message.
TEST_F(TraceProgramTest, AClosedOutputEndsTheRunQuietlyAndAFailedOneWithStatus6) {
    const std::string Pipe = Folder->File("pipe"), Errors = Folder->File("pipe-err");
    ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
    // The reading end first, so the program's opening of the writing end
    // (before it starts) does not wait for us.
    const int ReadEnd = ::open(Pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(ReadEnd, 0);
    TChildProgram Head(TESSALINE_TRACE_PROGRAM,
                       {"--remote", Address, "--user", "operator", "--password", "secret"}, Pipe,
                       Errors);
    {
        ::fcntl(ReadEnd, F_SETFL, 0);
        std::FILE* Reader = ::fdopen(ReadEnd, "r");
        ASSERT_NE(Reader, nullptr);
        char Line[4096];
        for (int I = 0; I < 5; ++I)
            ASSERT_NE(std::fgets(Line, sizeof Line, Reader), nullptr);
        std::fclose(Reader);
    }
    EXPECT_EQ(Head.AwaitExit(), 0);
    EXPECT_EQ(ReadWholeFile(Errors), "");

    const TTraceResult Full = [&] {
        const std::string FullErrors = Folder->File("full-err");
        TChildProgram Program(TESSALINE_TRACE_PROGRAM,
                              {"--remote", Address, "--user", "operator", "--password", "secret"},
                              "/dev/full", FullErrors);
        const int Status = Program.AwaitExit();
        return TTraceResult{Status, "", ReadWholeFile(FullErrors)};
    }();
    EXPECT_EQ(Full.Status, 6);
    EXPECT_EQ(Full.Errors, "tessaline-trace: cannot write the trace: No space left on device\n");
}

// A reader that stays but stops reading holds the trace's write: a stop
// request still ends the run at once, with status 0.
TEST_F(TraceProgramTest, AStopIsNotHeldUpByAReaderThatStopsReading) {
    const std::string Pipe = Folder->File("stuck-pipe"), Errors = Folder->File("stuck-err");
    ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
    const int ReadEnd = ::open(Pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(ReadEnd, 0);
    TChildProgram Trace(TESSALINE_TRACE_PROGRAM,
                        {"--remote", Address, "--user", "operator", "--password", "secret"}, Pipe,
                        Errors);
    // The program's own thread waits in a write to the full pipe.
    const std::string WaitChannel = "/proc/" + std::to_string(Trace.Pid()) + "/wchan";
    ASSERT_TRUE(PollUntil([&] {
        return ReadWholeFile(WaitChannel).find("pipe_write") != std::string::npos;
    })) << ReadWholeFile(WaitChannel);
    Trace.Signal(SIGTERM);
    EXPECT_EQ(Trace.AwaitExit(), 0);
    EXPECT_EQ(ReadWholeFile(Errors), "");
    ::close(ReadEnd);
}

// A server that floods requests and never reads: the answers fill the link
// and the run ends with status 5, naming why. A stop request while the
// answers are stuck in the socket (long before the write's stall limit) ends
// the run cleanly at once.
TEST_F(TraceProgramTest, AServerThatStopsReadingEndsTheRunAndAStopIsNotHeldUp) {
    for (const bool Stop : {false, true}) {
        SCOPED_TRACE(Stop ? "stopped during the stall" : "to the end");
        TScriptedToolServer Server("secret");
        Server.Answer("Tolva.PortMonitor.Query",
                      [Stop](TScriptedToolServer& S, const TReceivedPacket& Request) {
                          S.DefaultAnswer(Request);
                          // Stopped: answers that fill the socket, not the send queue.
                          FloodWithoutReading(S, Stop ? 120 : -1);
                      });
        const std::string Errors = Folder->File("stall-err");
        TChildProgram Trace(TESSALINE_TRACE_PROGRAM,
                            {"--remote", "127.0.0.1:" + std::to_string(Server.Port()), "--user",
                             "operator", "--password", "secret"},
                            "/dev/null", Errors);
        if (Stop) {
            ASSERT_TRUE(Server.AwaitReceived("Tolva.PortMonitor.Query"));
            Trace.Signal(SIGTERM);
            EXPECT_EQ(Trace.AwaitExit(), 0);
            EXPECT_EQ(ReadWholeFile(Errors), "");
        } else {
            EXPECT_EQ(Trace.AwaitExit(), 5);
            EXPECT_EQ(ReadWholeFile(Errors),
                      "tessaline-trace: the link to 127.0.0.1 was lost: the server stopped "
                      "reading\n");
        }
    }
}

// The server stopping and running again is told on standard error while the
// run goes on.
TEST_F(TraceProgramTest, AServerThatStopsAndRunsAgainIsToldAndTheRunGoesOn) {
    std::unique_ptr<TChildProgram> Sim;
    const std::string SimAddress = StartSimulator(Sim, "port-stop");
    const std::string Output = Folder->File("stop-out"), Errors = Folder->File("stop-err");
    TChildProgram Trace(TESSALINE_TRACE_PROGRAM,
                        {"--remote", SimAddress, "--user", "operator", "--password", "secret"},
                        Output, Errors);
    ASSERT_TRUE(PollUntil([&] { return !ReadWholeFile(Output).empty(); }));
    Sim->Signal(SIGUSR1);
    ASSERT_TRUE(AwaitText(Errors, "tessaline-trace: the server stopped\n"));
    Sim->Signal(SIGUSR2);
    ASSERT_TRUE(AwaitText(Errors, "tessaline-trace: the server runs again\n"));
    const size_t Written = ReadWholeFile(Output).size();
    EXPECT_TRUE(PollUntil([&] { return ReadWholeFile(Output).size() > Written; }));
    Trace.Signal(SIGINT);
    EXPECT_EQ(Trace.AwaitExit(), 0);
    EXPECT_EQ(ReadWholeFile(Errors),
              "tessaline-trace: the server stopped\ntessaline-trace: the server runs again\n");
}

// With --reconnect a server that goes away is waited for: the loss and the
// return are told, and the events go on from the new server on the same port.
TEST_F(TraceProgramTest, ReconnectKeepsTheRunGoingAcrossAServerThatGoesAway) {
    std::unique_ptr<TChildProgram> Sim;
    const std::string SimAddress = StartSimulator(Sim, "port-first");
    const std::string SimPort = SimAddress.substr(SimAddress.rfind(':') + 1);
    const std::string Output = Folder->File("again-out"), Errors = Folder->File("again-err");
    TChildProgram Trace(
        TESSALINE_TRACE_PROGRAM,
        {"--remote", SimAddress, "--user", "operator", "--password", "secret", "--reconnect"},
        Output, Errors);
    ASSERT_TRUE(PollUntil([&] { return !ReadWholeFile(Output).empty(); }));
    Sim->Signal(SIGKILL);
    ASSERT_TRUE(AwaitText(Errors, "); reconnecting in 1 s\n"));
    StartSimulator(Sim, "port-second", SimPort);
    ASSERT_TRUE(AwaitText(Errors, "tessaline-trace: reconnected\n"));
    const size_t Written = ReadWholeFile(Output).size();
    EXPECT_TRUE(PollUntil([&] { return ReadWholeFile(Output).size() > Written; }));
    Trace.Signal(SIGTERM);
    EXPECT_EQ(Trace.AwaitExit(), 0);
    const std::regex Told("(tessaline-trace: link lost \\([^\n]+\\); reconnecting in \\d+ s\n)+"
                          "tessaline-trace: reconnected\n");
    EXPECT_TRUE(std::regex_match(ReadWholeFile(Errors), Told)) << ReadWholeFile(Errors);
}

// The password need not be on the command line, where every user can read it.
TEST_F(TraceProgramTest, APasswordFromAFileOrTheEnvironmentLogsIn) {
    const std::string File = Folder->File("password");
    WriteWholeFile(File, "secret\n");
    const TTraceResult FromFile =
        Trace({"--remote", Address, "--user", "operator", "--password-file", File, "--count", "1"});
    EXPECT_EQ(FromFile.Status, 0) << FromFile.Errors;
    ::setenv("TESSALINE_PASSWORD", "secret", 1);
    const TTraceResult FromEnvironment =
        Trace({"--remote", Address, "--user", "operator", "--count", "1"});
    ::unsetenv("TESSALINE_PASSWORD");
    EXPECT_EQ(FromEnvironment.Status, 0) << FromEnvironment.Errors;
}

} // namespace
} // namespace tessaline::test
