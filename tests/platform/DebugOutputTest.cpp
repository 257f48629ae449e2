#include "platform/DebugOutput.h"

#include "support/Awaiter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tessaline {
namespace {

// Leaves the channel as every other test expects it: off, to standard error.
class DebugOutputTest : public testing::Test {
protected:
    void TearDown() override {
        SetDebugOutputSink(nullptr);
        SetDebugOutputEnabled(false);
    }
};

TEST_F(DebugOutputTest, TheSinkReceivesLinesOnlyWhileEnabled) {
    std::vector<std::string> Lines;
    SetDebugOutputSink([&Lines](const std::string& Line) { Lines.push_back(Line); });

    EXPECT_FALSE(DebugOutputEnabled()); // off by default
    OutputDebugLine("before");
    SetDebugOutputEnabled(true);
    EXPECT_TRUE(DebugOutputEnabled());
    OutputDebugLine("Port 3: State - Idle");
    OutputDebugLine("");
    OutputDebugLine("caf\xe9"); // 8-bit bytes pass unchanged
    SetDebugOutputEnabled(false);
    OutputDebugLine("after");

    EXPECT_EQ(Lines, (std::vector<std::string>{"Port 3: State - Idle", "", "caf\xe9"}));
}

TEST_F(DebugOutputTest, WritesToStandardErrorWithoutASink) {
    testing::internal::CaptureStderr();
    OutputDebugLine("disabled");
    SetDebugOutputEnabled(true);
    OutputDebugLine("enabled");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "enabled\n");
}

// Whoever replaces the sink may free what the old one points at as soon as
// the replacement returns: no call of the old sink may still be running then.
TEST_F(DebugOutputTest, ReplacingTheSinkWaitsForCallsInFlight) {
    using namespace std::chrono_literals;
    struct TStage {
        bool InSink = false;
        bool Replaced = false;
    };
    test::TAwaiter<TStage> Stage;
    bool ReplacedDuringCall = true;
    SetDebugOutputEnabled(true);
    SetDebugOutputSink([&](const std::string&) {
        Stage.Change([](TStage& S) { S.InSink = true; });
        // Long enough for a replacement that does not wait to return.
        ReplacedDuringCall = Stage.Await([](const TStage& S) { return S.Replaced; }, 300ms);
    });
    std::thread Writer([] { OutputDebugLine("slow"); });
    ASSERT_TRUE(Stage.Await([](const TStage& S) { return S.InSink; }));
    SetDebugOutputSink(nullptr);
    Stage.Change([](TStage& S) { S.Replaced = true; });
    Writer.join();
    EXPECT_FALSE(ReplacedDuringCall);
}

TEST_F(DebugOutputTest, ASinkMayWriteAndReplaceItselfFromInside) {
    std::vector<std::string> Lines;
    SetDebugOutputEnabled(true);
    SetDebugOutputSink([&Lines](const std::string& Line) {
        Lines.push_back(Line);
        if (Line == "outer") {
            OutputDebugLine("inner");
            SetDebugOutputSink([&Lines](const std::string& L) { Lines.push_back("new " + L); });
        }
    });
    OutputDebugLine("outer");
    OutputDebugLine("later");
    EXPECT_EQ(Lines, (std::vector<std::string>{"outer", "inner", "new later"}));
}

} // namespace
} // namespace tessaline
