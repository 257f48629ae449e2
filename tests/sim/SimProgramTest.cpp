// The real tolva-sim program: it writes its port file once listening, serves
// a client there, and ends by itself with status 0 after its duration; a bad
// command line ends with 2, a port it cannot listen on with 1.
#include "SimTestClient.h"

#include "platform/TcpListenSocket.h"
#include "support/ChildProgram.h"
#include "tests/platform/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tessaline::test {
namespace {

// tolva-sim with its output discarded.
class TSimProgram : public TChildProgram {
public:
    explicit TSimProgram(std::vector<std::string> Arguments)
        : TChildProgram(TOLVA_SIM_PROGRAM, std::move(Arguments)) {}
};

TEST(SimProgram, WritesItsPortServesAndEndsAfterItsDuration) {
    TTempFolder Folder;
    const std::string PortFile = Folder.File("port");
    TSimProgram Program({"--tool-server", "--listen", "127.0.0.1:0", "--port-file", PortFile,
                         "--duration", "5", "--user", "operator", "--password", "pw"});
    ASSERT_TRUE(PollUntil([&] { return std::filesystem::exists(PortFile); }));
    const std::string Text = ReadWholeFile(PortFile);
    ASSERT_FALSE(Text.empty());
    EXPECT_EQ(Text.back(), '\n');
    const int Port = std::stoi(Text);
    ASSERT_GT(Port, 0);
    {
        TSimTestClient Client(static_cast<uint16_t>(Port), "operator", "pw");
        TDPToolServerQuery Version;
        Client.Ask(Version);
        EXPECT_EQ(Version.ToolServerVersion, 1);
    }
    EXPECT_EQ(Program.AwaitExit(), 0);
}

TEST(SimProgram, ExitStatusOfFailures) {
    TTcpListenSocket Taken("127.0.0.1", 0);
    const std::string TakenAddress = "127.0.0.1:" + std::to_string(Taken.Port());
    struct TCase {
        std::vector<std::string> Arguments;
        int Status;
    };
    for (const TCase& Case : {TCase{{"--tool-server", "--nonsense"}, 2},
                              TCase{{"--tool-server", "--listen", "192.0.2.1:1"}, 2},
                              TCase{{"--tool-server", "--listen", TakenAddress}, 1}}) {
        SCOPED_TRACE(Case.Arguments.back());
        TSimProgram Program(Case.Arguments);
        EXPECT_EQ(Program.AwaitExit(), Case.Status);
    }
}

} // namespace
} // namespace tessaline::test
