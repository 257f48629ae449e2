// The real tolva-sim program: it writes its port file once listening, serves
// a client there, and ends by itself with status 0 after its duration; a bad
// command line ends with 2, a port it cannot listen on with 1.
#include "SimTestClient.h"

#include "platform/TcpListenSocket.h"
#include "tests/platform/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessaline::test {
namespace {

// One run of the program with standard input from /dev/null and its output
// discarded; the destructor kills a run the test left behind.
class TSimProgram {
public:
    explicit TSimProgram(std::vector<std::string> Arguments) {
        Arguments.insert(Arguments.begin(), TOLVA_SIM_PROGRAM);
        std::vector<char*> Argv;
        for (std::string& Argument : Arguments)
            Argv.push_back(Argument.data());
        Argv.push_back(nullptr);
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int Error = posix_spawn(&FPid, Argv[0], &Actions, nullptr, Argv.data(), environ);
        posix_spawn_file_actions_destroy(&Actions);
        EXPECT_EQ(Error, 0);
    }
    ~TSimProgram() {
        if (FPid > 0 && !FStatus) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
    }
    // The exit status, once the program has ended by itself; -1 otherwise.
    int AwaitExit() {
        PollUntil([&] {
            int Status = 0;
            if (waitpid(FPid, &Status, WNOHANG) == FPid)
                FStatus = Status;
            return FStatus.has_value();
        });
        return FStatus && WIFEXITED(*FStatus) ? WEXITSTATUS(*FStatus) : -1;
    }

private:
    pid_t FPid = -1;
    std::optional<int> FStatus;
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
