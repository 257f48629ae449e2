// A private D-Bus daemon for the tests of one process: started before the
// first test, its address put into TOLVA_BUS_ADDRESS (and the user's session
// bus address removed, so no test can reach it), stopped after the last.
#pragma once

#include "server/bus/ServerBusNames.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessaline::test {

class TPrivateBusEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        int Pipe[2];
        ASSERT_EQ(pipe(Pipe), 0);
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
        // Its complaints about limits a test process cannot raise are noise.
        posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        char Program[] = "/usr/bin/dbus-daemon";
        char Session[] = "--session";
        char Print[] = "--print-address=1";
        char NoFork[] = "--nofork";
        char* Argv[] = {Program, Session, Print, NoFork, nullptr};
        const int Error = posix_spawn(&FPid, Program, &Actions, nullptr, Argv, environ);
        posix_spawn_file_actions_destroy(&Actions);
        close(Pipe[1]);
        ASSERT_EQ(Error, 0) << "cannot start dbus-daemon";
        // The daemon prints its address, one line, once it listens.
        std::string Address;
        pollfd Poll{Pipe[0], POLLIN, 0};
        char Byte = 0;
        while (Address.empty() || Address.back() != '\n') {
            if (poll(&Poll, 1, 20000) <= 0 || read(Pipe[0], &Byte, 1) != 1)
                break;
            Address += Byte;
        }
        close(Pipe[0]);
        ASSERT_FALSE(Address.empty()) << "dbus-daemon printed no address";
        Address.pop_back();
        setenv(ServerBus::AddressVariable, Address.c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    void TearDown() override {
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
        }
    }

private:
    pid_t FPid = -1;
};

} // namespace tessaline::test
