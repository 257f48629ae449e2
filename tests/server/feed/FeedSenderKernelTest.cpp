// The sender check against the kernel's own answers about this test's
// sockets: its socket passes as the server's, a closed one is counted apart,
// a port that another socket took over is judged anew. And the server's
// account without the bus: Tessaline's own writes of the store never make
// its account the server's.
#include "server/feed/FeedSenderCheck.h"

#include "platform/FileDescriptor.h"
#include "platform/RegistryStore.h"
#include "platform/TempFolder.h"
#include "platform/UdpSocketDiag.h"
#include "server/ServerAccount.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaline {
namespace {

// A UDP socket of this test on 127.0.0.1:Port (0: any).
struct TOwnSocket {
    TFileDescriptor Socket;
    uint16_t Port = 0;
    uint64_t Inode = 0;

    explicit TOwnSocket(uint16_t WantedPort = 0)
        : Socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in Address{};
        Address.sin_family = AF_INET;
        Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Address.sin_port = htons(WantedPort);
        if (!Socket.Valid() ||
            ::bind(Socket.Get(), reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0) {
            Socket.Reset();
            return;
        }
        socklen_t Size = sizeof Address;
        ::getsockname(Socket.Get(), reinterpret_cast<sockaddr*>(&Address), &Size);
        Port = ntohs(Address.sin_port);
        struct stat Status {};
        ::fstat(Socket.Get(), &Status);
        Inode = Status.st_ino;
    }
};

// The kernel's answers, with the inodes of every full look recorded.
struct TKernel {
    TUdpSocketDiag Diag;
    std::vector<std::vector<TUdpSocketIdentity>> Looks;
    std::chrono::steady_clock::time_point Clock = std::chrono::steady_clock::now();

    TFeedSenderCheckSettings Settings() {
        TFeedSenderCheckSettings Result;
        Result.ServerUser = [] { return std::optional<uid_t>(::geteuid()); };
        Result.SendingSockets = [this](const std::string& Host, uint16_t Port) {
            auto Sockets = Diag.SocketsAt(Host, Port);
            Looks.push_back(Sockets.value_or(std::vector<TUdpSocketIdentity>{}));
            return Sockets;
        };
        Result.CurrentSocket = [this](const std::string& Host, uint16_t Port, uint16_t Local) {
            return Diag.SocketAt(Host, Port, Local);
        };
        Result.Clock = [this] { return Clock; };
        return Result;
    }
};

TEST(FeedSenderKernel, OurSocketIsTheServersAndAClosedOneIsCountedApart) {
    TKernel Kernel;
    TFeedSenderCheck Check(Kernel.Settings());
    Check.Restart(false, 20100);
    TOwnSocket Own;
    ASSERT_TRUE(Own.Socket.Valid());
    EXPECT_TRUE(Check.Accept("127.0.0.1", Own.Port));
    ASSERT_EQ(Kernel.Looks.size(), 1u);
    EXPECT_EQ(Kernel.Looks[0], (std::vector<TUdpSocketIdentity>{{::geteuid(), Own.Inode}}));

    auto Closed = std::make_unique<TOwnSocket>();
    const uint16_t ClosedPort = Closed->Port;
    Closed.reset();
    EXPECT_FALSE(Check.Accept("127.0.0.1", ClosedPort));
    EXPECT_EQ(Check.ClosedCount(), 1u);
    EXPECT_EQ(Check.ForeignCount(), 0u);
    EXPECT_EQ(Check.DroppedCount(), 1u);

    // The preference lets such senders through.
    Check.Restart(true, 20100);
    EXPECT_TRUE(Check.Accept("127.0.0.1", ClosedPort));
}

// The kernel's own check (no lookups given) over the same cases.
TEST(FeedSenderKernel, TheDefaultLookupsAskTheKernel) {
    TFeedSenderCheckSettings Settings;
    Settings.ServerUser = [] { return std::optional<uid_t>(::geteuid()); };
    TFeedSenderCheck Check(std::move(Settings));
    Check.Restart(false, 20100);
    TOwnSocket Own;
    ASSERT_TRUE(Own.Socket.Valid());
    EXPECT_EQ(Check.Judge("127.0.0.1", Own.Port), TFeedSenderVerdict::Server);
    auto Closed = std::make_unique<TOwnSocket>();
    const uint16_t ClosedPort = Closed->Port;
    Closed.reset();
    EXPECT_EQ(Check.Judge("127.0.0.1", ClosedPort), TFeedSenderVerdict::Closed);
    EXPECT_EQ(Check.QueryCount(), 2u);
}

TEST(FeedSenderKernel, APortTakenOverByAnotherSocketIsJudgedAnew) {
    TKernel Kernel;
    TFeedSenderCheck Check(Kernel.Settings());
    Check.Restart(false, 20100);
    auto First = std::make_unique<TOwnSocket>();
    ASSERT_TRUE(First->Socket.Valid());
    const uint16_t Port = First->Port;
    EXPECT_TRUE(Check.Accept("127.0.0.1", Port));
    Kernel.Clock += TFeedSenderCheck::ConfirmInterval;
    EXPECT_TRUE(Check.Accept("127.0.0.1", Port)); // confirmed: the same socket
    EXPECT_EQ(Kernel.Looks.size(), 1u);

    First.reset();
    TOwnSocket Second(Port);
    if (!Second.Socket.Valid())
        GTEST_SKIP() << "the port was taken meanwhile";
    Kernel.Clock += TFeedSenderCheck::ConfirmInterval;
    EXPECT_TRUE(Check.Accept("127.0.0.1", Port));
    ASSERT_EQ(Kernel.Looks.size(), 2u);
    EXPECT_EQ(Kernel.Looks[1], (std::vector<TUdpSocketIdentity>{{::geteuid(), Second.Inode}}));
    EXPECT_EQ(Check.QueryCount(), 4u); // look, confirm, confirm that failed, look
}

// Gives the file to the account 4242 above ours, as the server of that
// account would leave it; false without the right to give files away.
bool GiveToAnotherAccount(const std::string& FileName) {
    return ::chown(FileName.c_str(), ::geteuid() + 4242, static_cast<gid_t>(-1)) == 0;
}

TEST(ServerAccountWithoutBus, TessalinesOwnWritesNeverMakeItsAccountTheServers) {
    test::TTempFolder Folder;
    const uid_t Server = ::geteuid() + 4242;
    {
        // Only ever written by this account: the server runs as it.
        TRegistryStore Store(Folder.File("Same"));
        Store.WriteValue("SOFTWARE\\Test", "Offer", TRegistryValue::FromString("1"));
        EXPECT_EQ(RegistryStoreOwnerSource(Store)(), ::geteuid());
    }
    const struct {
        const char* Case;
        bool ObservedBeforeWriting;
    } Cases[] = {{"asked while the server's file is there", false},
                 {"looked at before Tessaline writes", true}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Case);
        TRegistryStore Store(Folder.File(Case.ObservedBeforeWriting ? "Observed" : "Asked"));
        Store.WriteValue("SOFTWARE\\Test", "Offer", TRegistryValue::FromString("1"));
        if (!GiveToAnotherAccount(Store.FileName()))
            GTEST_SKIP() << "cannot give a file to another account here";
        const TServerUserSource Source = RegistryStoreOwnerSource(Store);
        if (Case.ObservedBeforeWriting)
            ObserveRegistryStoreOwner(Store);
        else
            EXPECT_EQ(Source(), Server);
        // Tessaline registers: the file is now its own account's.
        Store.WriteValue("SOFTWARE\\Test", "Registration", TRegistryValue::FromString("x"));
        struct stat Status {};
        ASSERT_EQ(::stat(Store.FileName().c_str(), &Status), 0);
        ASSERT_EQ(Status.st_uid, ::geteuid());
        EXPECT_EQ(Source(), Server);
        EXPECT_EQ(RegistryStoreOwnerSource(Store)(), Server);
    }
}

} // namespace
} // namespace tessaline
