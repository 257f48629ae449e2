// One run of a real program of ours as a child process, for the tests that
// check a program's command line, output and exit status: standard input from
// /dev/null, standard output and error to files (or discarded). The
// destructor kills a run the test left behind.
#pragma once

#include "support/Awaiter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tessaline::test {

// The lines a program wrote, split at LF; a CR before it stays with its line.
inline std::vector<std::string> LinesOf(const std::string& Text) {
    std::vector<std::string> Lines;
    std::istringstream Stream(Text);
    for (std::string Line; std::getline(Stream, Line);)
        Lines.push_back(Line);
    return Lines;
}

class TChildProgram {
public:
    TChildProgram(const std::string& Program, std::vector<std::string> Arguments,
                  const std::string& OutputFile = "/dev/null",
                  const std::string& ErrorFile = "/dev/null") {
        Arguments.insert(Arguments.begin(), Program);
        std::vector<char*> Argv;
        for (std::string& Argument : Arguments)
            Argv.push_back(Argument.data());
        Argv.push_back(nullptr);
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, OutputFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, ErrorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int Error = posix_spawn(&FPid, Argv[0], &Actions, nullptr, Argv.data(), environ);
        posix_spawn_file_actions_destroy(&Actions);
        EXPECT_EQ(Error, 0) << Program;
    }
    ~TChildProgram() {
        if (FPid > 0 && !FStatus) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
    }
    TChildProgram(const TChildProgram&) = delete;
    TChildProgram& operator=(const TChildProgram&) = delete;

    pid_t Pid() const { return FPid; }
    void Signal(int Number) {
        if (FPid > 0 && !FStatus)
            kill(FPid, Number);
    }
    // The exit status, once the program has ended by itself (within Limit);
    // -1 otherwise.
    int AwaitExit(std::chrono::milliseconds Limit = Deadline) {
        PollUntil(
            [&] {
                int Status = 0;
                if (waitpid(FPid, &Status, WNOHANG) == FPid)
                    FStatus = Status;
                return FStatus.has_value();
            },
            Limit);
        return FStatus && WIFEXITED(*FStatus) ? WEXITSTATUS(*FStatus) : -1;
    }

private:
    pid_t FPid = -1;
    std::optional<int> FStatus;
};

} // namespace tessaline::test
