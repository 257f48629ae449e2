#include "platform/DebugOutput.h"

#include <gtest/gtest.h>

#include <string>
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

} // namespace
} // namespace tessaline
