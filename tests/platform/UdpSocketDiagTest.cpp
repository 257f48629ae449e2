// Who owns a UDP socket, asked of the kernel: this test's own sockets are
// found with its account and their inodes, a closed one is not found, a
// port taken over by another socket shows the new inode; replies that do not
// fit their lengths are refused.
#include "platform/UdpSocketDiag.h"

#include "platform/FileDescriptor.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaline {
namespace {

// A UDP socket of this test bound to Address:Port (0: any port).
struct TOwnSocket {
    TFileDescriptor Socket;
    uint16_t Port = 0;
    uint64_t Inode = 0;

    // On any failure Socket is left invalid with Port and Inode 0, which callers check through
    // Valid(). For IPv6 the zeroed storage leaves the address as the any address, so Address is
    // used only for IPv4.
    explicit TOwnSocket(int Family = AF_INET, uint16_t WantedPort = 0,
                        const char* Address = "127.0.0.1") {
        Socket.Reset(::socket(Family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        if (!Socket.Valid())
            return;
        sockaddr_storage Storage{};
        socklen_t Size = 0;
        if (Family == AF_INET) {
            auto* Ipv4 = reinterpret_cast<sockaddr_in*>(&Storage);
            Ipv4->sin_family = AF_INET;
            Ipv4->sin_port = htons(WantedPort);
            ::inet_pton(AF_INET, Address, &Ipv4->sin_addr);
            Size = sizeof *Ipv4;
        } else {
            auto* Ipv6 = reinterpret_cast<sockaddr_in6*>(&Storage);
            Ipv6->sin6_family = AF_INET6;
            Ipv6->sin6_port = htons(WantedPort);
            Size = sizeof *Ipv6;
        }
        if (::bind(Socket.Get(), reinterpret_cast<sockaddr*>(&Storage), Size) != 0) {
            Socket.Reset();
            return;
        }
        // getsockname reads back the port the system chose when WantedPort is 0.
        Size = sizeof Storage;
        ::getsockname(Socket.Get(), reinterpret_cast<sockaddr*>(&Storage), &Size);
        Port = ntohs(Family == AF_INET ? reinterpret_cast<sockaddr_in*>(&Storage)->sin_port
                                       : reinterpret_cast<sockaddr_in6*>(&Storage)->sin6_port);
        // The socket's inode from fstat is what the diagnostic identity is compared against.
        struct stat Status {};
        ::fstat(Socket.Get(), &Status);
        Inode = Status.st_ino;
    }
};

TEST(UdpSocketDiag, AnOwnSocketIsFoundWithOurAccountAndItsInode) {
    TUdpSocketDiag Diag;
    TOwnSocket Own;
    ASSERT_TRUE(Own.Socket.Valid());
    // The identity the kernel should report: this process's effective user and the socket's inode.
    const TUdpSocketIdentity Expected{::geteuid(), Own.Inode};

    const auto All = Diag.SocketsAt("127.0.0.1", Own.Port);
    ASSERT_TRUE(All);
    EXPECT_EQ(*All, std::vector<TUdpSocketIdentity>{Expected});
    EXPECT_EQ(Diag.SocketAt("127.0.0.1", Own.Port, 20100), Expected);
    // Another address cannot have sent from that socket.
    const auto Elsewhere = Diag.SocketsAt("127.0.0.2", Own.Port);
    ASSERT_TRUE(Elsewhere);
    EXPECT_TRUE(Elsewhere->empty());
    // An address that cannot be parsed gives no result at all, unlike a valid address with no
    // sockets, which gives an empty list.
    EXPECT_FALSE(Diag.SocketsAt("not an address", Own.Port));
}

// A dual-stack IPv6 socket sends IPv4 datagrams too.
TEST(UdpSocketDiag, ADualStackSocketIsFound) {
    TUdpSocketDiag Diag;
    // Bound to the IPv6 any address, yet looked up below by an IPv4 address.
    TOwnSocket Own(AF_INET6);
    if (!Own.Socket.Valid())
        GTEST_SKIP() << "no IPv6 here";
    const TUdpSocketIdentity Expected{::geteuid(), Own.Inode};
    const auto All = Diag.SocketsAt("127.0.0.1", Own.Port);
    ASSERT_TRUE(All);
    EXPECT_EQ(*All, std::vector<TUdpSocketIdentity>{Expected});
    EXPECT_EQ(Diag.SocketAt("127.0.0.1", Own.Port, 20100), Expected);
}

TEST(UdpSocketDiag, AClosedSocketIsNotFoundAndItsSuccessorIsAnother) {
    TUdpSocketDiag Diag;
    auto First = std::make_unique<TOwnSocket>();
    ASSERT_TRUE(First->Socket.Valid());
    const uint16_t Port = First->Port;
    const uint64_t FirstInode = First->Inode;
    // Dropping the object ends the first socket; its port is then asked about and bound again.
    First.reset();

    const auto None = Diag.SocketsAt("127.0.0.1", Port);
    ASSERT_TRUE(None);
    EXPECT_TRUE(None->empty());
    EXPECT_FALSE(Diag.SocketAt("127.0.0.1", Port, 20100));

    TOwnSocket Second(AF_INET, Port);
    // Binding the old port can fail if another socket took it in between, so the test is skipped
    // rather than failed.
    if (!Second.Socket.Valid())
        GTEST_SKIP() << "the port was taken meanwhile";
    // A new socket on the same port must show a different inode, so a stale identity cannot be
    // mistaken for the new owner.
    ASSERT_NE(Second.Inode, FirstInode);
    EXPECT_EQ(Diag.SocketAt("127.0.0.1", Port, 20100),
              (TUdpSocketIdentity{::geteuid(), Second.Inode}));
    EXPECT_EQ(Diag.QueryCount(), 4u); // two families for the closed one
}

// Replies built by hand: every length is checked, a late answer to another
// request is skipped, the kernel's refusal is told.
std::vector<uint8_t> Message(uint16_t Type, uint32_t Sequence, const void* Payload, size_t Size,
                             uint16_t Flags = NLM_F_MULTI, uint32_t Length = 0) {
    nlmsghdr Header{};
    Header.nlmsg_len = Length != 0 ? Length : static_cast<uint32_t>(NLMSG_LENGTH(Size));
    Header.nlmsg_type = Type;
    Header.nlmsg_flags = Flags;
    Header.nlmsg_seq = Sequence;
    std::vector<uint8_t> Bytes(NLMSG_SPACE(Size));
    std::memcpy(Bytes.data(), &Header, sizeof Header);
    if (Size > 0)
        std::memcpy(Bytes.data() + NLMSG_HDRLEN, Payload, Size);
    return Bytes;
}

std::vector<uint8_t> SocketMessage(uint32_t Sequence, uint32_t User, uint32_t Inode,
                                   uint16_t Flags = NLM_F_MULTI) {
    inet_diag_msg Body{};
    Body.idiag_family = AF_INET;
    Body.id.idiag_sport = htons(40000);
    Body.id.idiag_src[0] = htonl(INADDR_LOOPBACK);
    Body.idiag_uid = User;
    Body.idiag_inode = Inode;
    return Message(SOCK_DIAG_BY_FAMILY, Sequence, &Body, sizeof Body, Flags);
}

// Concatenates messages the way several arrive in one received buffer.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> Parts) {
    std::vector<uint8_t> All;
    for (const auto& Part : Parts)
        All.insert(All.end(), Part.begin(), Part.end());
    return All;
}

TEST(UdpSocketDiag, RepliesAreCheckedBeforeTheyAreRead) {
    const int Refused = -EPERM;
    const int BadError = 5;
    const auto Done = Message(NLMSG_DONE, 9, nullptr, 0);
    const struct {
        const char* Case;
        std::vector<uint8_t> Bytes;
        TSockDiagReplyState State;
        size_t Sockets;
    } Cases[] = {
        {"two sockets and the end", Join({SocketMessage(9, 1000, 1), SocketMessage(9, 0, 2), Done}),
         TSockDiagReplyState::Done, 2},
        {"a part, more to come", SocketMessage(9, 1000, 1), TSockDiagReplyState::More, 1},
        {"a single socket's answer", SocketMessage(9, 1000, 1, 0), TSockDiagReplyState::Done, 1},
        {"a late answer skipped", Join({SocketMessage(8, 1000, 1), Done}),
         TSockDiagReplyState::Done, 0},
        {"refused", Message(NLMSG_ERROR, 9, &Refused, sizeof Refused), TSockDiagReplyState::Error,
         0},
        {"an error that is no errno", Message(NLMSG_ERROR, 9, &BadError, sizeof BadError),
         TSockDiagReplyState::Bad, 0},
        {"an error without its code", Message(NLMSG_ERROR, 9, nullptr, 0), TSockDiagReplyState::Bad,
         0},
        {"a socket message too short", Message(SOCK_DIAG_BY_FAMILY, 9, &Refused, sizeof Refused),
         TSockDiagReplyState::Bad, 0},
        {"a length beyond the buffer", Message(NLMSG_DONE, 9, nullptr, 0, NLM_F_MULTI, 4096),
         TSockDiagReplyState::Bad, 0},
        {"a length shorter than a header", Message(NLMSG_DONE, 9, nullptr, 0, NLM_F_MULTI, 4),
         TSockDiagReplyState::Bad, 0},
        {"half a header", std::vector<uint8_t>(7, 0), TSockDiagReplyState::Bad, 0},
        {"an unknown type", Message(0x7777, 9, nullptr, 0), TSockDiagReplyState::Bad, 0},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Case);
        std::vector<TSockDiagSocket> Sockets;
        // A message with sequence 8 is skipped, not counted; the refusal carries -EPERM and must
        // give ErrorCode EPERM, while a positive code such as 5 makes the reply Bad. Lengths of
        // 4096, of 4 and a 7-byte buffer are all beyond the bytes given or under a 16-byte header.
        const auto Part = ParseSockDiagReply(Case.Bytes.data(), Case.Bytes.size(), 9, Sockets,
                                             TUdpSocketDiag::MaxSockets);
        EXPECT_EQ(Part.State, Case.State);
        EXPECT_EQ(Sockets.size(), Case.Sockets);
        if (Case.State == TSockDiagReplyState::Error) {
            EXPECT_EQ(Part.ErrorCode, EPERM);
        }
    }

    // The sockets as the kernel named them; no more than the bound.
    std::vector<TSockDiagSocket> Sockets;
    // Two records with no NLMSG_DONE leave the reply at More, and they are read back with the
    // user, inode, port and address built above; Address[0] is the first byte of 127.0.0.1.
    const auto Two = Join({SocketMessage(9, 1000, 1), SocketMessage(9, 0, 2)});
    EXPECT_EQ(ParseSockDiagReply(Two.data(), Two.size(), 9, Sockets, 8).State,
              TSockDiagReplyState::More);
    ASSERT_EQ(Sockets.size(), 2u);
    EXPECT_EQ(Sockets[0].Identity, (TUdpSocketIdentity{1000, 1}));
    EXPECT_EQ(Sockets[0].Port, 40000);
    EXPECT_EQ(Sockets[0].Address[0], 127);
    // Sockets still holds the two from the first call, so two more would make four, above the
    // bound of 3, and the reply is Bad.
    EXPECT_EQ(ParseSockDiagReply(Two.data(), Two.size(), 9, Sockets, 3).State,
              TSockDiagReplyState::Bad);
}

} // namespace
} // namespace tessaline
