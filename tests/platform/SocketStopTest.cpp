// A call blocked in a socket ends at once when another thread stops it, and
// so does a thread waiting for a descriptor when it is terminated.
#include "platform/Thread.h"
#include "platform/UdpSocket.h"

#include "SocketTestSupport.h"
#include "support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <string>
#include <vector>

namespace tessaline {
namespace {

using test::LongMs;
using test::MessageOf;
using test::MessageOfStoppedCall;
using test::TAwaiter;

// Formats the loopback address and a port the way the socket messages print them.
std::string PortText(uint16_t Port) {
    return "127.0.0.1:" + std::to_string(Port);
}

TEST(SocketStopTest, DisconnectEndsABlockedReadForGoodAndThePeerSeesTheClose) {
    test::TTcpPair Pair;
    ASSERT_NE(Pair.Server, nullptr);
    char Byte;
    const std::string Disconnected =
        "Connection to " + PortText(Pair.Listener.Port()) + " disconnected";
    // Disconnect ends the Read blocked in another thread with the disconnected message.
    EXPECT_EQ(MessageOfStoppedCall([&] { (void)Pair.Client.Read(&Byte, 1, LongMs); },
                                   [&] { Pair.Client.Disconnect(); }),
              Disconnected);
    // The socket stays disconnected: a later Write fails at once with the same message, and the
    // server side sees the close as ESocketClosed.
    EXPECT_EQ(MessageOf([&] { Pair.Client.Write("x", 1, LongMs); }), Disconnected);
    EXPECT_FALSE(Pair.Client.Connected());
    EXPECT_THROW((void)Pair.Server->Read(&Byte, 1, LongMs), ESocketClosed);
}

TEST(SocketStopTest, DisconnectEndsAWriteBlockedByAPeerThatDoesNotRead) {
    test::TTcpPair Pair;
    ASSERT_NE(Pair.Server, nullptr);
    // This writes 64 MiB (67,108,864 bytes) to a server that never reads, so the write blocks
    // until Disconnect ends it.
    const std::vector<unsigned char> Block(64 * 1024 * 1024);
    EXPECT_EQ(MessageOfStoppedCall([&] { Pair.Client.Write(Block.data(), Block.size(), LongMs); },
                                   [&] { Pair.Client.Disconnect(); }),
              "Connection to " + PortText(Pair.Listener.Port()) + " disconnected");
}

TEST(SocketStopTest, DisconnectEndsAConnectThatGetsNoAnswer) {
    test::TFullListener Full;
    // A listener whose backlog is full leaves a new connect unanswered, so Connect blocks until it
    // is stopped. An empty LastFailure means the queue never filled.
    ASSERT_FALSE(Full.LastFailure.empty()) << "the listener's queue never filled";
    TTcpClientSocket Client;
    EXPECT_EQ(
        MessageOfStoppedCall([&] { Client.Connect("127.0.0.1", Full.Listener.Port(), LongMs); },
                             [&] { Client.Disconnect(); }),
        "Cannot connect to " + PortText(Full.Listener.Port()) + ": disconnected");
}

TEST(SocketStopTest, CloseEndsABlockedAcceptForGood) {
    TTcpListenSocket Listener("127.0.0.1", 0);
    const std::string Closed = "Listening socket on " + PortText(Listener.Port()) + " closed";
    EXPECT_EQ(
        MessageOfStoppedCall([&] { (void)Listener.Accept(LongMs); }, [&] { Listener.Close(); }),
        Closed);
    // After Close, Accept fails at once with the same message instead of waiting.
    EXPECT_EQ(MessageOf([&] { (void)Listener.Accept(LongMs); }), Closed);
}

TEST(SocketStopTest, CloseEndsABlockedReceiveForGood) {
    TUdpSocket Socket(0, TUdpScope::Loopback);
    const std::string Closed = "UDP socket on " + PortText(Socket.Port()) + " closed";
    char Buffer[16];
    EXPECT_EQ(MessageOfStoppedCall([&] { (void)Socket.Receive(Buffer, sizeof Buffer, LongMs); },
                                   [&] { Socket.Close(); }),
              Closed);
    // Closing ends sending too, with the same message.
    EXPECT_EQ(MessageOf([&] { Socket.SendTo("x", 1, "127.0.0.1", Socket.Port()); }), Closed);
}

// A trace-feed reader in the shape the listener threads take: it waits for
// its socket beside its own stop signal.
class TDescriptorThread : public TThread {
public:
    TDescriptorThread() : TThread("descriptor") {}
    // Terminating and joining here, in the derived destructor, keeps Execute from touching Socket
    // and Results after those members are destroyed.
    ~TDescriptorThread() override { TerminateAndWait(); }

    TUdpSocket Socket{0, TUdpScope::Loopback};
    TAwaiter<std::vector<TWaitResult>> Results;

protected:
    void Execute() override {
        // A zero timeout polls once; nothing has been sent yet, so this records TimedOut.
        Record(WaitForDescriptor(Socket.Descriptor(), POLLIN, 0));      // nothing yet
        Record(WaitForDescriptor(Socket.Descriptor(), POLLIN, LongMs)); // a datagram
        char Buffer[8];
        (void)Socket.Receive(Buffer, sizeof Buffer, 0);
        Record(WaitForDescriptor(Socket.Descriptor(), POLLIN, LongMs)); // terminated
        Record(WaitForDescriptor(Socket.Descriptor(), POLLIN, LongMs)); // and stays so
    }

private:
    // Appends through the awaiter, so the test's Await sees each result as soon as it is recorded.
    void Record(TWaitResult Result) {
        Results.Change([Result](std::vector<TWaitResult>& R) { R.push_back(Result); });
    }
};

TEST(SocketStopTest, TerminateEndsAThreadsWaitForADescriptor) {
    TDescriptorThread Thread;
    Thread.Start();
    // Each Await makes the test wait until the thread reaches a step. The datagram is sent only
    // after the first wait, and Terminate comes only after Ready is recorded, so both later waits
    // end Stopped instead of lasting LongMs.
    ASSERT_TRUE(Thread.Results.Await([](const auto& R) { return R.size() == 1; }));
    TUdpSocket Sender(0, TUdpScope::Loopback);
    Sender.SendTo("x", 1, "127.0.0.1", Thread.Socket.Port());
    ASSERT_TRUE(Thread.Results.Await([](const auto& R) { return R.size() == 2; }));
    Thread.Terminate();
    ASSERT_TRUE(Thread.Results.Await([](const auto& R) { return R.size() == 4; }));
    Thread.WaitFor();
    EXPECT_EQ(Thread.Results.Get(),
              (std::vector<TWaitResult>{TWaitResult::TimedOut, TWaitResult::Ready,
                                        TWaitResult::Stopped, TWaitResult::Stopped}));
}

} // namespace
} // namespace tessaline
