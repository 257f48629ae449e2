/*
 * Exercises the TCP client and listening sockets over loopback: whole reads and writes both ways,
 * time-outs that keep or lose the stream's place, ReadSome, a peer that closes, writes to a gone
 * peer, failed connects and accept time-outs. Most tests build a connected TTcpPair and check that
 * Server is not null before using it. Error texts are compared whole or by prefix, because they
 * name the address and port and, for system errors, carry the system's own message.
 */
#include "platform/SocketError.h"
#include "platform/TcpClientSocket.h"
#include "platform/TcpListenSocket.h"

#include "SocketTestSupport.h"
#include "support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace tessaline {
namespace {

using test::LongMs;
using test::MessageOf;
using test::TTcpPair;

std::string PortText(uint16_t Port) {
    return "127.0.0.1:" + std::to_string(Port);
}

TEST(TcpSocketTest, WholeReadsAndWritesCrossBothWays) {
    TTcpPair Pair;
    ASSERT_NE(Pair.Server, nullptr);
    EXPECT_EQ(Pair.Client.PeerName(), PortText(Pair.Listener.Port()));
    // The server sees the client's port, which the system picks, so only the address part is
    // checked.
    EXPECT_EQ(Pair.Server->PeerName().rfind("127.0.0.1:", 0), 0u);

    // More than the socket buffers hold: the writer waits for room and the
    // reader gathers many pieces into one read.
    std::vector<unsigned char> Sent(8 * 1024 * 1024);
    for (size_t I = 0; I < Sent.size(); ++I)
        Sent[I] = static_cast<unsigned char>(I * 7 + I / 251);
    // The write runs on its own thread because it can only finish while the read below drains the
    // buffers, and for the same reason join comes after that read.
    std::thread Writer([&] { Pair.Client.Write(Sent.data(), Sent.size(), LongMs); });
    std::vector<unsigned char> Received(Sent.size());
    EXPECT_EQ(Pair.Server->Read(Received.data(), Received.size(), LongMs), TReadResult::Complete);
    Writer.join();
    EXPECT_EQ(Received, Sent);

    const std::string Answer = "answer";
    Pair.Server->Write(Answer.data(), Answer.size(), LongMs);
    std::string Read(Answer.size(), '\0');
    EXPECT_EQ(Pair.Client.Read(Read.data(), Read.size(), LongMs), TReadResult::Complete);
    EXPECT_EQ(Read, Answer);
}

TEST(TcpSocketTest, AReadTimesOutWithoutLosingItsPlaceUnlessPartWayThrough) {
    TTcpPair Pair;
    ASSERT_NE(Pair.Server, nullptr);
    char Frame[4] = {};
    // A time-out before any byte has come is reported as TimedOut, not thrown, and the next read
    // still gets all four bytes, so nothing was consumed.
    EXPECT_EQ(Pair.Client.Read(Frame, sizeof Frame, 50), TReadResult::TimedOut);
    Pair.Server->Write("abcd", 4, LongMs);
    ASSERT_EQ(Pair.Client.Read(Frame, sizeof Frame, LongMs), TReadResult::Complete);
    EXPECT_EQ(std::string(Frame, sizeof Frame), "abcd");

    // Half a frame and then silence: the stream has lost its place.
    Pair.Server->Write("ab", 2, LongMs);
    const std::string Expected =
        "Cannot read from " + PortText(Pair.Listener.Port()) + ": timed out after 2 of 4 bytes";
    // ESocketClosed is caught first so that a closed-connection report is told apart from the
    // ESocketError this time-out must raise.
    try {
        (void)Pair.Client.Read(Frame, sizeof Frame, 50);
        ADD_FAILURE() << "no exception";
    } catch (const ESocketClosed& E) {
        ADD_FAILURE() << "a time-out is not a closed connection: " << E.what();
    } catch (const ESocketError& E) {
        EXPECT_EQ(E.what(), Expected);
    }
}

TEST(TcpSocketTest, ReadSomeTakesWhatHasArrivedAndTimesOutOrEndsLikeRead) {
    TTcpPair Pair;
    ASSERT_NE(Pair.Server, nullptr);
    char Buffer[64];
    // With nothing sent, ReadSome returns 0 after its 50 ms instead of throwing.
    EXPECT_EQ(Pair.Client.ReadSome(Buffer, sizeof Buffer, 50), 0u);
    // Two writes, then reads of what is there until both have come, in order.
    Pair.Server->Write("abc", 3, LongMs);
    Pair.Server->Write("defgh", 5, LongMs);
    std::string Received;
    // ReadSome may hand back the two writes as 3 and 5 bytes, as all 8 at once or in other pieces,
    // so it is called until eight have come.
    while (Received.size() < 8) {
        const size_t Got = Pair.Client.ReadSome(Buffer, sizeof Buffer, LongMs);
        ASSERT_GT(Got, 0u);
        Received.append(Buffer, Got);
    }
    EXPECT_EQ(Received, "abcdefgh");
    // No more than asked for: the rest stays for the next read.
    Pair.Server->Write("xyz", 3, LongMs);
    ASSERT_EQ(Pair.Client.Read(Buffer, 1, LongMs), TReadResult::Complete);
    EXPECT_EQ(Buffer[0], 'x');
    EXPECT_EQ(Pair.Client.ReadSome(Buffer, 1, LongMs), 1u);
    EXPECT_EQ(Buffer[0], 'y');
    // Closing the server end still lets the buffered 'z' be read; only the read after it reports
    // the close, and that message has no byte count because any amount was asked for.
    Pair.Server.reset();
    EXPECT_EQ(Pair.Client.ReadSome(Buffer, sizeof Buffer, LongMs), 1u);
    EXPECT_EQ(Buffer[0], 'z');
    try {
        (void)Pair.Client.ReadSome(Buffer, sizeof Buffer, LongMs);
        ADD_FAILURE() << "no exception";
    } catch (const ESocketClosed& E) {
        EXPECT_EQ(std::string(E.what()),
                  "Connection to " + PortText(Pair.Listener.Port()) + " closed by the peer");
    }
}

TEST(TcpSocketTest, APeerThatClosesEndsTheReadSayingHowFarItCame) {
    struct TCase {
        std::string Sent;
        std::string Message; // after "Connection to 127.0.0.1:port closed by the peer"
    };
    // An empty send gives the bare message; three of the eight asked-for bytes add " after 3 of 8
    // bytes".
    const TCase Cases[] = {{"", ""}, {"abc", " after 3 of 8 bytes"}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Sent);
        TTcpPair Pair;
        ASSERT_NE(Pair.Server, nullptr);
        Pair.Server->Write(C.Sent.data(), C.Sent.size(), LongMs);
        Pair.Server.reset();
        char Frame[8];
        const std::string Expected =
            "Connection to " + PortText(Pair.Listener.Port()) + " closed by the peer" + C.Message;
        try {
            (void)Pair.Client.Read(Frame, sizeof Frame, LongMs);
            ADD_FAILURE() << "no exception";
        } catch (const ESocketClosed& E) {
            EXPECT_EQ(E.what(), Expected);
        }
    }
}

TEST(TcpSocketTest, WritingToAPeerThatHasGoneRaisesInsteadOfSignalling) {
    TTcpPair Pair;
    ASSERT_NE(Pair.Server, nullptr);
    // A default SIGPIPE would end the test process, so the loop can only finish with a message if
    // the write raises instead.
    Pair.Server.reset();
    // The first writes may still be taken before the peer's reset arrives.
    const std::string Block(4096, 'x');
    std::string Message;
    const auto End = std::chrono::steady_clock::now() + test::Deadline;
    // Bounded by test::Deadline; if no write ever raises ESocketClosed, Message stays empty and
    // the prefix check below fails.
    while (Message.empty() && std::chrono::steady_clock::now() < End) {
        try {
            Pair.Client.Write(Block.data(), Block.size(), LongMs);
        } catch (const ESocketClosed& E) {
            Message = E.what();
        }
    }
    const std::string Prefix = "Cannot write to " + PortText(Pair.Listener.Port()) + ": ";
    EXPECT_EQ(Message.rfind(Prefix, 0), 0u) << Message;
}

TEST(TcpSocketTest, AFailedConnectNamesTheAddressAndWhyAndLeavesTheSocketReady) {
    // A port that is bound but not listening refuses, and no other program
    // can take it while the test runs.
    const int Bound = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(Bound, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Length = sizeof Address;
    // Port 0 lets the system pick a free port, which getsockname then reads back.
    ASSERT_EQ(::bind(Bound, reinterpret_cast<sockaddr*>(&Address), Length), 0);
    ASSERT_EQ(::getsockname(Bound, reinterpret_cast<sockaddr*>(&Address), &Length), 0);
    const uint16_t Refusing = ntohs(Address.sin_port);

    struct TCase {
        std::string Host;
        std::string Message;
        bool Prefix; // the resolver's own text follows
    };
    // A host with a space and one with an empty label both fail at resolving, so their messages
    // start with "Cannot resolve" rather than "Cannot connect".
    const TCase Cases[] = {
        {"127.0.0.1",
         "Cannot connect to 127.0.0.1:" + std::to_string(Refusing) + ": Connection refused", false},
        {"bad host", "Cannot resolve bad host:" + std::to_string(Refusing) + ": ", true},
        {"a..b", "Cannot resolve a..b:" + std::to_string(Refusing) + ": ", true},
    };
    TTcpClientSocket Client;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Host);
        const std::string Message = MessageOf([&] { Client.Connect(C.Host, Refusing, LongMs); });
        if (C.Prefix)
            EXPECT_EQ(Message.rfind(C.Message, 0), 0u) << Message;
        else
            EXPECT_EQ(Message, C.Message);
        // Each failure leaves the client unconnected, so the same object is reused for the next
        // case and for the successful connect below.
        EXPECT_FALSE(Client.Connected());
    }
    ::close(Bound);

    TTcpListenSocket Listener("127.0.0.1", 0);
    Client.Connect("127.0.0.1", Listener.Port(), LongMs);
    EXPECT_TRUE(Client.Connected());
    // A second connect on a connected socket fails and names the peer it is already connected to.
    EXPECT_EQ(MessageOf([&] { Client.Connect("127.0.0.1", Listener.Port(), LongMs); }),
              "Cannot connect to " + PortText(Listener.Port()) + ": already connected to " +
                  PortText(Listener.Port()));
}

TEST(TcpSocketTest, AConnectThatGetsNoAnswerTimesOut) {
    // LastFailure holds the first connect that failed within its 200 ms; the expected text shows
    // it went unanswered rather than refused, and it stays empty if all 16 connects succeed.
    test::TFullListener Full;
    EXPECT_EQ(Full.LastFailure,
              "Cannot connect to " + PortText(Full.Listener.Port()) + ": no answer within 200 ms");
}

TEST(TcpSocketTest, AcceptTimesOutWhenNobodyCallsAndAPortInUseIsRefused) {
    TTcpListenSocket Listener("127.0.0.1", 0);
    EXPECT_NE(Listener.Port(), 0);
    EXPECT_EQ(Listener.Address(), PortText(Listener.Port()));
    // Accept returns null when no connection comes within 50 ms.
    EXPECT_EQ(Listener.Accept(50), nullptr);
    // The second listener on the same port fails in its constructor with the system's
    // address-in-use text.
    EXPECT_EQ(MessageOf([&] { TTcpListenSocket Second("127.0.0.1", Listener.Port()); }),
              "Cannot listen on " + PortText(Listener.Port()) + ": Address already in use");
}

} // namespace
} // namespace tessaline
