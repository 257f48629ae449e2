// The real tessaline-trace against the real tolva-sim as the local server, on
// a private bus and a private registry store: the simulated calls through the
// UDP feed and through the callbacks, prompt names only once the trace asks
// the server for them, and the exit status when there is no server, no feed
// or the server goes away; with --reconnect a run that outlives the server's
// going away and coming back.
#include "TraceTestSupport.h"

#include "server/bus/PrivateBus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>

namespace tessaline::test {
namespace {

const auto* const PrivateBus = ::testing::AddGlobalTestEnvironment(new TPrivateBusEnvironment);

class TraceLocalProgramTest : public ::testing::Test {
protected:
    TraceLocalProgramTest() { setenv("TOLVA_REGISTRY", FFolder.File("TolvaRegistry").c_str(), 1); }

    // A simulated local server, up once it says so.
    std::unique_ptr<TChildProgram> StartServer(std::vector<std::string> Extra = {}) {
        std::vector<std::string> Arguments{"--local", "--ports",    "6",  "--rate",
                                           "400",     "--duration", "120"};
        Arguments.insert(Arguments.end(), Extra.begin(), Extra.end());
        const std::string Said = FFolder.File("sim-err");
        auto Server = std::make_unique<TChildProgram>(TOLVA_SIM_PROGRAM, std::move(Arguments),
                                                      "/dev/null", Said);
        EXPECT_TRUE(PollUntil(
            [&] { return ReadWholeFile(Said).find("local server in") != std::string::npos; }));
        return Server;
    }

    TTraceResult Trace(std::vector<std::string> Arguments) {
        return RunTrace(FFolder, std::move(Arguments));
    }

    TTempFolder FFolder;
};

TEST_F(TraceLocalProgramTest, TheSimulatedCallsComeThroughTheFeedAndThroughTheCallbacks) {
    const auto Server = StartServer();
    struct TCase {
        std::vector<std::string> Arguments;
        std::string PortPattern;
        std::string Announcement;
    };
    const TCase Cases[] = {
        {{"--local", "--count", "60"}, "Port [1-6]", "tessaline-trace: UDP feed on port 20"},
        {{"--local", "--feed", "callbacks", "--count", "60"},
         "[1-6]",
         "tessaline-trace: callbacks of the server's components"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Announcement);
        const TTraceResult Run = Trace(Case.Arguments);
        ASSERT_EQ(Run.Status, 0) << Run.Errors;
        EXPECT_EQ(Run.Errors.rfind(Case.Announcement, 0), 0U) << Run.Errors;
        const std::regex Line(
            "\"" + Case.PortPattern +
            R"re(","\d{4}/\d\d/\d\d","\d\d:\d\d:\d\d","(Appl|Disp|Conv|Call)",".*"\r)re");
        const std::vector<std::string> Lines = LinesOf(Run.Output);
        ASSERT_EQ(Lines.size(), 60U);
        for (const std::string& L : Lines)
            EXPECT_TRUE(std::regex_match(L, Line)) << L;
        // Display references arrive decoded into the server's texts.
        EXPECT_EQ(Run.Output.find("\"Disp\",\"Phrase"), std::string::npos) << Run.Output;
    }
}

TEST_F(TraceLocalProgramTest, PromptNamesAppearOnlyOnceTheTraceSwitchesThemOn) {
    const auto Server = StartServer();
    const TTraceResult Plain = Trace({"--local", "--kinds", "conv", "--count", "40"});
    ASSERT_EQ(Plain.Status, 0) << Plain.Errors;
    EXPECT_EQ(Plain.Output.find("Prompt Name - "), std::string::npos)
        << "the server names its prompts only while the prompt traces are on";

    const TTraceResult Named = Trace({"--local", "--kinds", "conv", "--count", "80", "--prompts"});
    ASSERT_EQ(Named.Status, 0) << Named.Errors;
    int Prompts = 0;
    for (const std::string& L : LinesOf(Named.Output))
        if (L.find("Prompt Name - ") != std::string::npos) {
            ++Prompts;
            // The prompt's spoken text follows as a sixth field.
            EXPECT_TRUE(std::regex_search(L, std::regex(R"re(\.wav","[^"]+"\r$)re"))) << L;
        }
    EXPECT_GT(Prompts, 0);
}

TEST_F(TraceLocalProgramTest, ExitStatusTellsWhyThereIsNothingToWatch) {
    {
        const TTraceResult Run = Trace({"--local", "--count", "1"});
        EXPECT_EQ(Run.Status, 3);
        EXPECT_EQ(Run.Errors.rfind("tessaline-trace: no Tolva server is installed", 0), 0U)
            << Run.Errors;
    }
    const auto Server = StartServer({"--no-feed"});
    {
        const TTraceResult Run = Trace({"--local", "--feed", "udp", "--count", "1"});
        EXPECT_EQ(Run.Status, 3);
        EXPECT_EQ(Run.Errors.rfind("tessaline-trace: the local server offers no UDP trace feed", 0),
                  0U)
            << Run.Errors;
    }
    {
        // Without a feed the callbacks serve.
        const TTraceResult Run = Trace({"--local", "--count", "5"});
        EXPECT_EQ(Run.Status, 0) << Run.Errors;
        EXPECT_EQ(LinesOf(Run.Output).size(), 5U);
    }
}

TEST_F(TraceLocalProgramTest, AServerThatGoesAwayEndsTheRunWithItsStatus) {
    auto Server = StartServer();
    const std::string Output = FFolder.File("gone"), Errors = FFolder.File("gone-err");
    TChildProgram Watching(TESSALINE_TRACE_PROGRAM, {"--local"}, Output, Errors);
    ASSERT_TRUE(PollUntil([&] { return !ReadWholeFile(Output).empty(); }));
    Server->Signal(SIGTERM);
    EXPECT_EQ(Server->AwaitExit(), 0);
    EXPECT_EQ(Watching.AwaitExit(), 5);
    EXPECT_NE(ReadWholeFile(Errors).find("the local server went away"), std::string::npos)
        << ReadWholeFile(Errors);
}

TEST_F(TraceLocalProgramTest, WithReconnectTheRunOutlivesTheServerGoingAndComingBack) {
    auto Server = StartServer();
    const std::string Output = FFolder.File("again"), Errors = FFolder.File("again-err");
    TChildProgram Watching(TESSALINE_TRACE_PROGRAM, {"--local", "--reconnect"}, Output, Errors);
    ASSERT_TRUE(PollUntil([&] { return !ReadWholeFile(Output).empty(); }));

    // Killed, as a crash would end it: nothing is said to the trace.
    Server->Signal(SIGKILL);
    Server->AwaitExit();
    const std::regex Lost(
        R"re((^|\n)tessaline-trace: link lost \(.+\); reconnecting in \d+ s\n)re");
    ASSERT_TRUE(PollUntil([&] { return std::regex_search(ReadWholeFile(Errors), Lost); }))
        << ReadWholeFile(Errors);
    const std::string Reconnected = "tessaline-trace: reconnected\n";
    EXPECT_EQ(ReadWholeFile(Errors).find(Reconnected), std::string::npos);

    // The same bus and store, a new server process.
    Server = StartServer();
    ASSERT_TRUE(PollUntil([&] {
        return ReadWholeFile(Errors).find(Reconnected) != std::string::npos;
    })) << ReadWholeFile(Errors);
    // Lines come again after the reconnection (the last may be half written).
    const size_t Before = LinesOf(ReadWholeFile(Output)).size();
    EXPECT_TRUE(PollUntil([&] { return LinesOf(ReadWholeFile(Output)).size() >= Before + 20; }))
        << Before << " lines before";
    const std::regex Line(
        R"re("Port [1-6]","\d{4}/\d\d/\d\d","\d\d:\d\d:\d\d","(Appl|Disp|Conv|Call)",".*"\r)re");
    const std::vector<std::string> Lines = LinesOf(ReadWholeFile(Output));
    for (size_t I = Before; I + 1 < Lines.size() && I < Before + 20; ++I)
        EXPECT_TRUE(std::regex_match(Lines[I], Line)) << Lines[I];
}

} // namespace
} // namespace tessaline::test
