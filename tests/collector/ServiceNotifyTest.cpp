// What the collector tells systemd, read from a real Unix datagram socket
// given as NOTIFY_SOCKET; nothing at all without one.
#include "collector/ServiceNotify.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tessaline {
namespace {

class ServiceNotifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid keeps test processes running at once on separate socket files.
        FPath = (std::filesystem::temp_directory_path() /
                 ("notify-" + std::to_string(::getpid()) + ".sock"))
                    .string();
        // A socket file left by an earlier run would make bind fail, so it is removed first.
        std::filesystem::remove(FPath);
        FSocket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(FSocket, 0);
        sockaddr_un Address{};
        Address.sun_family = AF_UNIX;
        // sun_path has a fixed size. The path must fit with a byte to spare, because copy writes
        // no terminating NUL and the zeroed Address supplies it.
        ASSERT_LT(FPath.size(), sizeof Address.sun_path);
        FPath.copy(Address.sun_path, FPath.size());
        ASSERT_EQ(::bind(FSocket, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
        ::setenv("NOTIFY_SOCKET", FPath.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("NOTIFY_SOCKET");
        ::unsetenv("WATCHDOG_USEC");
        // FSocket stays -1 when SetUp stopped before the socket was created.
        if (FSocket >= 0)
            ::close(FSocket);
        std::filesystem::remove(FPath);
    }
    // The next datagram, or "" when none came within the deadline.
    std::string Receive() {
        pollfd Poll{FSocket, POLLIN, 0};
        // Waits up to 20 seconds; a timeout or an error gives "".
        if (::poll(&Poll, 1, 20000) != 1)
            return {};
        char Buffer[512];
        // One recv takes one datagram, cut to 512 bytes if longer, which is enough for the
        // messages these tests expect.
        const ssize_t Size = ::recv(FSocket, Buffer, sizeof Buffer, 0);
        return Size > 0 ? std::string(Buffer, static_cast<size_t>(Size)) : std::string();
    }

    std::string FPath;
    int FSocket = -1;
};

TEST_F(ServiceNotifyTest, EachStateReachesTheManager) {
    // Each call reports true once its message was sent, and each message arrives as a datagram of
    // its own, in order.
    ASSERT_TRUE(ServiceNotify::Ready());
    EXPECT_EQ(Receive(), "READY=1");
    ASSERT_TRUE(ServiceNotify::Watchdog());
    EXPECT_EQ(Receive(), "WATCHDOG=1");
    ASSERT_TRUE(ServiceNotify::Stopping());
    EXPECT_EQ(Receive(), "STOPPING=1");
    ASSERT_TRUE(ServiceNotify::Reloading());
    const std::string Reloading = Receive();
    EXPECT_TRUE(Reloading.starts_with("RELOADING=1\nMONOTONIC_USEC=")) << Reloading;
    // The search starts at index 12, past the '=' of "RELOADING=1\n", so it finds the '=' of
    // MONOTONIC_USEC; the number after it must be positive.
    EXPECT_GT(std::stoll(Reloading.substr(Reloading.find('=', 12) + 1)), 0);
    ASSERT_TRUE(ServiceNotify::Status("2 systems\nup"));
    // The newline in the status text arrives as a space, keeping the status on its one line of the
    // message.
    EXPECT_EQ(Receive(), "STATUS=2 systems up");
}

TEST_F(ServiceNotifyTest, NothingWithoutASocket) {
    ::unsetenv("NOTIFY_SOCKET");
    // With NOTIFY_SOCKET unset the calls report false and send nothing.
    EXPECT_FALSE(ServiceNotify::Ready());
    EXPECT_FALSE(ServiceNotify::Watchdog());
    ::setenv("NOTIFY_SOCKET", FPath.c_str(), 1);
    // The first datagram that arrives is the one sent now: nothing came before.
    ASSERT_TRUE(ServiceNotify::Stopping());
    EXPECT_EQ(Receive(), "STOPPING=1");
}

TEST_F(ServiceNotifyTest, WatchdogIntervalIsHalfTheManagersLimit) {
    // Without WATCHDOG_USEC there is no interval; TearDown unsets it, so each test starts without
    // one.
    EXPECT_FALSE(ServiceNotify::WatchdogInterval());
    ::setenv("WATCHDOG_USEC", "30000000", 1);
    // Half of 30000000 microseconds is 15000000, which is 15 seconds.
    EXPECT_EQ(ServiceNotify::WatchdogInterval(), std::chrono::microseconds(15000000));
}

} // namespace
} // namespace tessaline
