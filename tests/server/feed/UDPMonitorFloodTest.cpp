// The feed under a flood of datagrams from ever new source ports: the sender
// check asks the kernel a bounded number of questions, and the server's
// datagrams go on arriving. And the server's account, without the bus, is not
// taken over by the registration Tessaline writes.
#include "UDPMonitorTestSupport.h"

#include "platform/FileDescriptor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaline::test {
namespace {

using TolvaUDPPortMonitorFloodTest = TolvaUDPPortMonitorTest;

// One datagram from a socket of its own, closed at once: a sender that cannot
// be checked in time.
void SendFromShortLivedSocket(uint16_t Port, const std::string& Bytes) {
    TFileDescriptor Socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(Socket.Valid());
    sockaddr_in To{};
    To.sin_family = AF_INET;
    To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    To.sin_port = htons(Port);
    ASSERT_EQ(::sendto(Socket.Get(), Bytes.data(), Bytes.size(), 0,
                       reinterpret_cast<sockaddr*>(&To), sizeof To),
              static_cast<ssize_t>(Bytes.size()));
}

TEST_F(TolvaUDPPortMonitorFloodTest, AFloodOfSenderPortsCostsBoundedQuestions) {
    auto Monitor = Make(2, 20100, 20199, [](TUDPPortMonitorSettings& Settings) {
        Settings.ServerUser = [] { return std::optional<uid_t>(::geteuid()); };
    });
    Watch(*Monitor);
    const auto Started = std::chrono::steady_clock::now();
    Monitor->SetEnabled(true);
    Send(*Monitor, "1|1|Port 1|*|before");
    ASSERT_EQ(AwaitEvents(1).size(), 1u);

    constexpr int Flood = 3000;
    constexpr int Every = 100;
    for (int I = 0; I < Flood; ++I) {
        SendFromShortLivedSocket(Monitor->ListenPort(), "not a trace datagram");
        if (I % Every == 0)
            Send(*Monitor, Format("%X|1|Port 1|*|during %d", 2 + I / Every, I));
    }
    const auto Events = AwaitEvents(1 + Flood / Every);
    const auto& Counts = Monitor->SenderCheck();
    ASSERT_EQ(Events.size(), static_cast<size_t>(1 + Flood / Every))
        << "closed " << Counts.ClosedCount() << ", unchecked " << Counts.UncheckedCount()
        << ", foreign " << Counts.ForeignCount() << ", questions " << Counts.QueryCount()
        << ", dropped events " << Monitor->DroppedEventCount() << ", lag skipped "
        << Monitor->LagSkippedCount() << ", last " << (Events.empty() ? "" : Events.back().Text);
    EXPECT_EQ(Events.back().Text, Format("during %d", Flood - Every));
    ASSERT_TRUE(PollUntil([&] {
        const auto& Check = Monitor->SenderCheck();
        return Check.ClosedCount() + Check.UncheckedCount() > 0;
    }));
    const double Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
    Monitor->SetEnabled(false);

    // However fast the flood came: the checks allowed for new senders, and a
    // confirmation of the server's socket per interval.
    const auto& Check = Monitor->SenderCheck();
    const double Interval =
        std::chrono::duration<double>(TFeedSenderCheck::ConfirmInterval).count();
    const double Bound = TFeedSenderCheck::CheckBurst +
                         Seconds * TFeedSenderCheck::ChecksPerSecond + Seconds / Interval + 1;
    EXPECT_LE(static_cast<double>(Check.QueryCount()), Bound)
        << Check.QueryCount() << " questions in " << Seconds << " s";
    EXPECT_EQ(Check.ForeignCount(), 0u);
}

// The server (here an account 4242 above the test's) wrote the store last;
// the monitor's registration makes the file the test's own, yet the test's
// datagrams are still another account's.
TEST_F(TolvaUDPPortMonitorFloodTest, TheRegistrationDoesNotMakeTessalineTheServer) {
    const uid_t Server = ::geteuid() + 4242;
    if (::chown(FRegistry.FileName().c_str(), Server, static_cast<gid_t>(-1)) != 0)
        GTEST_SKIP() << "cannot give a file to another account here";
    auto Monitor = Make(2); // the server's account from the store
    Watch(*Monitor);
    Monitor->SetEnabled(true);
    struct stat Status {};
    ASSERT_EQ(::stat(FRegistry.FileName().c_str(), &Status), 0);
    ASSERT_EQ(Status.st_uid, ::geteuid()) << "the registration rewrote the store";
    Send(*Monitor, "1|1|Port 1|*|from Tessaline's account");
    EXPECT_TRUE(PollUntil([&] { return Monitor->ForeignDatagramCount() == 1; }));
    Monitor->SetEnabled(false);
    EXPECT_TRUE(FSeen.Get().Events.empty());
}

} // namespace
} // namespace tessaline::test
