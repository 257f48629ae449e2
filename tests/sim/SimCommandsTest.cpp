// The commands tolva-sim reads while it runs.
#include "sim/SimCommands.h"

#include <gtest/gtest.h>

namespace tessaline::test {
namespace {

// Parsing trims surrounding whitespace and ignores letter case, and only a single known word
// matches, so empty text, a longer word or extra words give no command.
TEST(SimCommands, Words) {
    struct TCase {
        const char* Line;
        std::optional<TSimCommand> Command;
    };
    for (const TCase& Case :
         {TCase{"stop", TSimCommand::Stop}, TCase{"  Restart \t", TSimCommand::Restart},
          TCase{"QUIT", TSimCommand::Quit}, TCase{"", std::nullopt}, TCase{"stopp", std::nullopt},
          TCase{"stop now", std::nullopt}}) {
        SCOPED_TRACE(Case.Line);
        EXPECT_EQ(ParseSimCommand(Case.Line), Case.Command);
    }
}

// Feed keeps partial text between calls and returns only complete lines, with "\n" or "\r\n"
// removed; a line longer than MaxLineLength is cut to that length.
TEST(SimCommands, LinesArriveInPieces) {
    TSimCommandLines Lines;
    EXPECT_TRUE(Lines.Feed("st").empty());
    EXPECT_EQ(Lines.Feed("op\r\nrestart\nqu"), (std::vector<std::string>{"stop", "restart"}));
    EXPECT_EQ(Lines.Feed("it\n"), (std::vector<std::string>{"quit"}));
    EXPECT_EQ(Lines.Feed(std::string(1000, 'x') + "\n").front().size(),
              TSimCommandLines::MaxLineLength);
}

} // namespace
} // namespace tessaline::test
