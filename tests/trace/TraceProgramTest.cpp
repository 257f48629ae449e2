// The real tessaline-trace against the real tolva-sim: the events in both
// formats, the prompt texts, and the exit status of every way a run ends.
#include "support/ChildProgram.h"
#include "tests/platform/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

namespace tessaline::test {
namespace {

// A simulated tool server for the whole suite, on a port of its own.
class TraceProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Folder = new TTempFolder;
        const std::string PortFile = Folder->File("port");
        Server = new TChildProgram(TOLVA_SIM_PROGRAM,
                                   {"--tool-server", "--listen", "127.0.0.1:0", "--port-file",
                                    PortFile, "--duration", "120", "--rate", "400", "--ports", "6",
                                    "--user", "operator", "--password", "secret"});
        ASSERT_TRUE(PollUntil([&] { return std::filesystem::exists(PortFile); }));
        Address = "127.0.0.1:" + std::to_string(std::stoi(ReadWholeFile(PortFile)));
    }
    static void TearDownTestSuite() {
        delete Server;
        delete Folder;
    }

    // Runs the trace to its end; its status, standard output and error.
    struct TResult {
        int Status;
        std::string Output;
        std::string Errors;
    };
    static TResult Trace(std::vector<std::string> Arguments) {
        const std::string Output = Folder->File("out"), Errors = Folder->File("err");
        TChildProgram Program(TESSALINE_TRACE_PROGRAM, std::move(Arguments), Output, Errors);
        const int Status = Program.AwaitExit();
        return {Status, ReadWholeFile(Output), ReadWholeFile(Errors)};
    }

    static inline TTempFolder* Folder = nullptr;
    static inline TChildProgram* Server = nullptr;
    static inline std::string Address;
};

TEST_F(TraceProgramTest, WritesTheTraceLogLines) {
    const TResult Run =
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
    const TResult Run = Trace({"--remote", Address, "--user", "operator", "--password", "secret",
                               "--count", "60", "--format", "jsonl", "--kinds", "conv", "--ports",
                               "Port 1,Port 2,Port 3", "--prompts"});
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
        const TResult Run = Trace(Case.Arguments);
        EXPECT_EQ(Run.Status, Case.Status);
        EXPECT_EQ(Run.Errors.rfind(Case.Error, 0), 0U) << Run.Errors;
        EXPECT_EQ(Run.Errors.find('\n'), Run.Errors.size() - 1) << "one line";
    }
}

TEST_F(TraceProgramTest, ALostLinkEndsTheRunWithItsStatusAndAStopRequestCleanly) {
    const std::string PortFile = Folder->File("port2");
    TChildProgram Doomed(TOLVA_SIM_PROGRAM, {"--tool-server", "--listen", "127.0.0.1:0",
                                             "--port-file", PortFile, "--duration", "120"});
    ASSERT_TRUE(PollUntil([&] { return std::filesystem::exists(PortFile); }));
    const std::string DoomedAddress =
        "127.0.0.1:" + std::to_string(std::stoi(ReadWholeFile(PortFile)));
    const std::string Output = Folder->File("lost"), Errors = Folder->File("lost-err");
    TChildProgram Lost(TESSALINE_TRACE_PROGRAM,
                       {"--remote", DoomedAddress, "--user", "tolva", "--password", "tolva"},
                       Output, Errors);
    TChildProgram Stopped(TESSALINE_TRACE_PROGRAM,
                          {"--remote", Address, "--user", "operator", "--password", "secret"});
    // Both are connected once the first events arrive at the first one.
    ASSERT_TRUE(PollUntil([&] { return !ReadWholeFile(Output).empty(); }));
    Doomed.Signal(SIGTERM);
    EXPECT_EQ(Doomed.AwaitExit(), 0);
    EXPECT_EQ(Lost.AwaitExit(), 5);
    EXPECT_NE(ReadWholeFile(Errors).find("lost"), std::string::npos) << ReadWholeFile(Errors);
    Stopped.Signal(SIGINT);
    EXPECT_EQ(Stopped.AwaitExit(), 0);
}

} // namespace
} // namespace tessaline::test
