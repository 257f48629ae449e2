/*
 * Exercises the UDP socket wrapper over loopback. Datagrams of several sizes sent between two
 * sockets must arrive with the sender's address and port, and truncation is flagged when the
 * receive buffer is too small. An idle receive must come back empty after its timeout. A second
 * bind to a port already held must raise a message naming the address it tried. Each socket binds
 * port 0, so the kernel picks a free port and the tests read it back through Port().
 */
#include "platform/UdpSocket.h"
#include "platform/SocketError.h"

#include "SocketTestSupport.h"
#include "support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaline {
namespace {

using test::LongMs;
using test::MessageOf;

TEST(UdpSocketTest, DatagramsArriveWithTheirSenderAndALongOneIsMarkedTruncated) {
    TUdpSocket Receiver(0, TUdpScope::Loopback);
    TUdpSocket Sender(0, TUdpScope::AllAddresses);
    struct TCase {
        size_t Sent, Buffer, Kept;
        bool Truncated;
    };
    // In this order: the datagram after a truncated one arrives whole.
    const TCase Cases[] = {
        {5, 64, 5, false}, {100, 10, 10, true}, {64, 64, 64, false},
        {0, 64, 0, false}, {65, 64, 64, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Sent << " bytes into " << C.Buffer);
        std::string Data(C.Sent, '\0');
        // A repeating a..z pattern makes a shifted or cut copy show up in the substring comparison
        // below.
        for (size_t I = 0; I < Data.size(); ++I)
            Data[I] = static_cast<char>('a' + I % 26);
        Sender.SendTo(Data.data(), Data.size(), "127.0.0.1", Receiver.Port());
        std::string Buffer(C.Buffer, '\0');
        // LongMs bounds the wait, so a lost datagram fails the has_value check instead of hanging
        // the test.
        const auto Datagram = Receiver.Receive(Buffer.data(), Buffer.size(), LongMs);
        ASSERT_TRUE(Datagram.has_value());
        EXPECT_EQ(Datagram->Size, C.Kept);
        EXPECT_EQ(Datagram->Truncated, C.Truncated);
        EXPECT_EQ(Buffer.substr(0, Datagram->Size), Data.substr(0, C.Kept));
        EXPECT_EQ(Datagram->SenderHost, "127.0.0.1");
        EXPECT_EQ(Datagram->SenderPort, Sender.Port());
    }
}

TEST(UdpSocketTest, AnIdleReceiveTimesOutAndTheBufferGrantedIsReported) {
    TUdpSocket Socket(0, TUdpScope::Loopback);
    EXPECT_EQ(Socket.Address(), "127.0.0.1:" + std::to_string(Socket.Port()));
    EXPECT_GT(Socket.ReceiveBufferSize(), 0);
    char Buffer[16];
    // Nothing was sent, so after 50 ms Receive must give an empty optional rather than raise.
    EXPECT_FALSE(Socket.Receive(Buffer, sizeof Buffer, 50).has_value());
}

TEST(UdpSocketTest, APortInUseIsRefusedWithTheAddress) {
    struct TCase {
        TUdpScope Holder, Second;
        std::string Host; // of the second
    };
    const TCase Cases[] = {
        {TUdpScope::AllAddresses, TUdpScope::Loopback, "127.0.0.1"},
        {TUdpScope::Loopback, TUdpScope::AllAddresses, "0.0.0.0"},
        {TUdpScope::Loopback, TUdpScope::Loopback, "127.0.0.1"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Host);
        // The holder gets a port chosen by the kernel, and the second socket asks for exactly that
        // port in its own scope, so every pairing of loopback and all-addresses must collide.
        TUdpSocket Holder(0, C.Holder);
        EXPECT_EQ(MessageOf([&] { TUdpSocket Second(Holder.Port(), C.Second); }),
                  "Cannot bind UDP socket to " + C.Host + ":" + std::to_string(Holder.Port()) +
                      ": Address already in use");
    }
}

} // namespace
} // namespace tessaline
