// The trace feed's sender check: which senders pass, how long an answer is
// kept, and how drops are counted and told.
#include "server/feed/FeedSenderCheck.h"

#include "platform/DebugOutput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tessaline {
namespace {

using namespace std::chrono_literals;
using TOwners = std::optional<std::vector<uid_t>>;

constexpr uid_t ServerAccount = 1000;

// What the kernel would answer: the owners of the sockets that can send from
// a sender (their inodes from Inode on), and the inode of the one that owns
// it now (0: none).
struct TLookups {
    int Count = 0;
    TOwners Owners;
    uint64_t Inode = 7;
    int Confirmations = 0;
};

TFeedSenderCheckSettings Settings(std::optional<uid_t> Server, TLookups& Lookups,
                                  std::chrono::steady_clock::time_point& Clock) {
    TFeedSenderCheckSettings Result;
    Result.ServerUser = [Server] { return Server; };
    Result.SendingSockets = [&Lookups](const std::string&,
                                       uint16_t) -> std::optional<std::vector<TUdpSocketIdentity>> {
        ++Lookups.Count;
        if (!Lookups.Owners)
            return std::nullopt;
        std::vector<TUdpSocketIdentity> Sockets;
        uint64_t Inode = Lookups.Inode;
        for (const uid_t Owner : *Lookups.Owners)
            Sockets.push_back({Owner, Inode++});
        return Sockets;
    };
    Result.CurrentSocket = [&Lookups](const std::string&, uint16_t,
                                      uint16_t) -> std::optional<TUdpSocketIdentity> {
        ++Lookups.Confirmations;
        if (!Lookups.Owners || Lookups.Owners->empty())
            return std::nullopt;
        return TUdpSocketIdentity{Lookups.Owners->front(), Lookups.Inode};
    };
    Result.Clock = [&Clock] { return Clock; };
    return Result;
}

TEST(FeedSenderCheck, OnlyTheServersAccountPassesAndTheUnidentifiedByPreference) {
    const struct {
        const char* Case;
        std::optional<uid_t> Server;
        TOwners Owners;
        TFeedSenderVerdict Verdict;
    } Cases[] = {
        {"the server's socket", ServerAccount, std::vector<uid_t>{ServerAccount},
         TFeedSenderVerdict::Server},
        {"another account's socket", ServerAccount, std::vector<uid_t>{65534},
         TFeedSenderVerdict::OtherUser},
        {"a port shared with another account", ServerAccount,
         std::vector<uid_t>{ServerAccount, 65534}, TFeedSenderVerdict::OtherUser},
        {"the socket is gone", ServerAccount, std::vector<uid_t>{}, TFeedSenderVerdict::Closed},
        {"the table cannot be read", ServerAccount, std::nullopt, TFeedSenderVerdict::Unidentified},
        {"the server's account is not known", std::nullopt, std::vector<uid_t>{ServerAccount},
         TFeedSenderVerdict::Unidentified},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Case);
        for (const bool AcceptUnidentified : {false, true}) {
            SCOPED_TRACE(AcceptUnidentified);
            TLookups Lookups{0, Case.Owners};
            auto Clock = std::chrono::steady_clock::now();
            TFeedSenderCheck Check(Settings(Case.Server, Lookups, Clock));
            Check.Restart(AcceptUnidentified);
            EXPECT_EQ(Check.Judge("127.0.0.1", 40000), Case.Verdict);
            const bool Expected =
                Case.Verdict == TFeedSenderVerdict::Server ||
                (Case.Verdict != TFeedSenderVerdict::OtherUser && AcceptUnidentified);
            EXPECT_EQ(Check.Accept("127.0.0.1", 40000), Expected);
            EXPECT_EQ(Check.DroppedCount(), Expected ? 0u : 1u);
            // A closed sender's drops are counted apart from the foreign ones.
            const bool Closed = Case.Verdict == TFeedSenderVerdict::Closed;
            EXPECT_EQ(Check.ClosedCount(), !Expected && Closed ? 1u : 0u);
            EXPECT_EQ(Check.ForeignCount(), !Expected && !Closed ? 1u : 0u);
        }
    }
}

// The server's answer is kept for its socket: one full look per socket, and a
// cheap look at the port's socket at most every confirmation interval; a port
// that another socket took over is judged anew. Another account's answer is
// kept for the cache time.
TEST(FeedSenderCheck, AServersAnswerIsKeptOnlyForTheSameSocket) {
    TLookups Lookups{0, std::vector<uid_t>{ServerAccount}};
    auto Clock = std::chrono::steady_clock::now();
    TFeedSenderCheck Check(Settings(ServerAccount, Lookups, Clock));
    Check.Restart(false);
    for (int I = 0; I < 100; ++I)
        ASSERT_TRUE(Check.Accept("127.0.0.1", 40000));
    EXPECT_EQ(Lookups.Count, 1);
    EXPECT_EQ(Lookups.Confirmations, 0);

    // The same socket, confirmed once per interval, for as long as it lasts.
    for (int I = 0; I < 5; ++I) {
        Clock += TFeedSenderCheck::ConfirmInterval;
        ASSERT_TRUE(Check.Accept("127.0.0.1", 40000));
        ASSERT_TRUE(Check.Accept("127.0.0.1", 40000));
    }
    Clock += TFeedSenderCheck::CacheTime * 2;
    EXPECT_TRUE(Check.Accept("127.0.0.1", 40000));
    EXPECT_EQ(Lookups.Confirmations, 6);
    EXPECT_EQ(Lookups.Count, 1);

    // Another account's socket on the same port: a new inode, judged anew.
    Lookups.Owners = std::vector<uid_t>{65534};
    Lookups.Inode = 8;
    EXPECT_TRUE(Check.Accept("127.0.0.1", 40000)); // within the interval
    Clock += TFeedSenderCheck::ConfirmInterval;
    EXPECT_FALSE(Check.Accept("127.0.0.1", 40000));
    EXPECT_EQ(Lookups.Count, 2);
    EXPECT_EQ(Check.ForeignCount(), 1u);

    // Kept for the cache time, then looked at again.
    Lookups.Owners = std::vector<uid_t>{ServerAccount};
    Clock += TFeedSenderCheck::CacheTime - 1ms;
    EXPECT_FALSE(Check.Accept("127.0.0.1", 40000));
    EXPECT_EQ(Lookups.Count, 2);
    Clock += 1ms;
    EXPECT_TRUE(Check.Accept("127.0.0.1", 40000));
    EXPECT_EQ(Lookups.Count, 3);

    // Restart forgets every answer.
    Check.Restart(false);
    EXPECT_TRUE(Check.Accept("127.0.0.1", 40000));
    EXPECT_EQ(Lookups.Count, 4);
}

// A flood from ever new ports keeps the cache within its bound.
TEST(FeedSenderCheck, ManySendersDoNotGrowTheCacheWithoutBound) {
    TLookups Lookups{0, std::vector<uid_t>{65534}};
    auto Clock = std::chrono::steady_clock::now();
    TFeedSenderCheck Check(Settings(ServerAccount, Lookups, Clock));
    Check.Restart(false);
    const int Senders = static_cast<int>(TFeedSenderCheck::MaxCachedSenders) * 3;
    for (int Port = 1; Port <= Senders; ++Port) {
        Clock += std::chrono::milliseconds(10); // room for the next check
        ASSERT_FALSE(Check.Accept("127.0.0.1", static_cast<uint16_t>(Port)));
        ASSERT_LE(Check.CachedSenderCount(), TFeedSenderCheck::MaxCachedSenders);
    }
    EXPECT_EQ(Check.DroppedCount(), static_cast<uint64_t>(Senders));
    EXPECT_EQ(Lookups.Count, Senders);
}

// A flood from ever new ports while time stands still: only the checks
// allowed are asked, the rest dropped and counted apart, and the server's
// socket, already judged, keeps passing with at most its confirmations.
TEST(FeedSenderCheck, AFloodOfNewSendersCostsABoundedNumberOfQuestions) {
    TLookups Lookups{0, std::vector<uid_t>{ServerAccount}};
    auto Clock = std::chrono::steady_clock::now();
    TFeedSenderCheck Check(Settings(ServerAccount, Lookups, Clock));
    Check.Restart(false, 20100);
    ASSERT_TRUE(Check.Accept("127.0.0.1", 40000)); // the server's socket
    Lookups.Owners = std::vector<uid_t>{65534};
    Lookups.Inode = 100;
    constexpr int Flood = 20000;
    int ServerPassed = 0;
    for (int I = 0; I < Flood; ++I) {
        ASSERT_FALSE(Check.Accept("127.0.0.1", static_cast<uint16_t>(1 + I % 30000)));
        Lookups.Owners = std::vector<uid_t>{ServerAccount};
        Lookups.Inode = 7;
        ServerPassed += Check.Accept("127.0.0.1", 40000) ? 1 : 0;
        Lookups.Owners = std::vector<uid_t>{65534};
        Lookups.Inode = 100;
    }
    EXPECT_EQ(ServerPassed, Flood);
    const auto Checks = static_cast<uint64_t>(TFeedSenderCheck::CheckBurst);
    // The server's first datagram took one of the checks.
    EXPECT_EQ(Check.QueryCount(), Checks);
    EXPECT_EQ(Check.ForeignCount(), Checks - 1);
    EXPECT_EQ(Check.UncheckedCount(), Flood - (Checks - 1));
    EXPECT_EQ(Check.DroppedCount(), static_cast<uint64_t>(Flood));
    EXPECT_LE(Check.CachedSenderCount(), TFeedSenderCheck::MaxCachedSenders);

    // As time passes the checks come back at their rate, no faster; the
    // server's socket costs one confirmation per interval.
    Clock += std::chrono::seconds(1);
    for (int I = 0; I < Flood; ++I) {
        Check.Accept("127.0.0.1", static_cast<uint16_t>(40001 + I % 20000));
        Lookups.Owners = std::vector<uid_t>{ServerAccount};
        Lookups.Inode = 7;
        EXPECT_TRUE(Check.Accept("127.0.0.1", 40000));
        Lookups.Owners = std::vector<uid_t>{65534};
        Lookups.Inode = 100;
    }
    EXPECT_EQ(Check.QueryCount(), 2 * Checks + 1);
}

// Where nothing can be asked (the server's account is not told), a flood
// spends no checks: the preference alone decides, for every datagram.
TEST(FeedSenderCheck, WithNothingToAskTheFeedStaysWithThePreference) {
    TLookups Lookups{0, std::vector<uid_t>{ServerAccount}};
    auto Clock = std::chrono::steady_clock::now();
    TFeedSenderCheck Check(Settings(std::nullopt, Lookups, Clock));
    for (const bool AcceptUnidentified : {true, false}) {
        SCOPED_TRACE(AcceptUnidentified);
        Check.Restart(AcceptUnidentified);
        for (int I = 0; I < 1000; ++I)
            ASSERT_EQ(Check.Accept("127.0.0.1", static_cast<uint16_t>(1 + I)), AcceptUnidentified);
    }
    EXPECT_EQ(Check.UncheckedCount(), 0u);
    EXPECT_EQ(Check.ForeignCount(), 1000u);
    EXPECT_EQ(Lookups.Count, 0);
}

// A sender whose socket is gone is told once, naming the preference that
// lets such senders through; a foreign sender still has its own line.
TEST(FeedSenderCheck, AClosedSenderIsToldOnceWithThePreference) {
    std::vector<std::string> Lines;
    const bool WasEnabled = DebugOutputEnabled();
    SetDebugOutputEnabled(true);
    SetDebugOutputSink([&Lines](const std::string& Line) { Lines.push_back(Line); });
    TLookups Lookups{0, std::vector<uid_t>{}};
    auto Clock = std::chrono::steady_clock::now();
    TFeedSenderCheck Check(Settings(ServerAccount, Lookups, Clock));
    Check.Restart(false);
    for (uint16_t Port = 40000; Port < 40010; ++Port)
        EXPECT_FALSE(Check.Accept("127.0.0.1", Port));
    Lookups.Owners = std::vector<uid_t>{65534};
    EXPECT_FALSE(Check.Accept("127.0.0.1", 40010));
    SetDebugOutputSink(nullptr);
    SetDebugOutputEnabled(WasEnabled);
    EXPECT_EQ(Check.ClosedCount(), 10u);
    EXPECT_EQ(Check.ForeignCount(), 1u);
    ASSERT_EQ(Lines.size(), 2u);
    EXPECT_NE(Lines[0].find("127.0.0.1:40000"), std::string::npos) << Lines[0];
    EXPECT_NE(Lines[0].find("\"Accept a trace feed whose sender cannot be identified\""),
              std::string::npos)
        << Lines[0];
    EXPECT_NE(Lines[1].find("another account"), std::string::npos) << Lines[1];
}

TEST(FeedSenderCheck, OneDebugLinePerRunOfDrops) {
    std::vector<std::string> Lines;
    const bool WasEnabled = DebugOutputEnabled();
    SetDebugOutputEnabled(true);
    SetDebugOutputSink([&Lines](const std::string& Line) { Lines.push_back(Line); });
    TLookups Lookups{0, std::vector<uid_t>{65534}};
    auto Clock = std::chrono::steady_clock::now();
    TFeedSenderCheck Check(Settings(ServerAccount, Lookups, Clock));
    Check.Restart(false);
    for (int I = 0; I < 5; ++I)
        Check.Accept("127.0.0.1", 40000);
    Lookups.Owners = std::vector<uid_t>{ServerAccount};
    EXPECT_TRUE(Check.Accept("127.0.0.1", 40001)); // the run ends
    for (int I = 0; I < 3; ++I)
        Check.Accept("127.0.0.1", 40000); // still the cached answer: a new run
    SetDebugOutputSink(nullptr);
    SetDebugOutputEnabled(WasEnabled);
    EXPECT_EQ(Check.DroppedCount(), 8u);
    ASSERT_EQ(Lines.size(), 2u);
    EXPECT_EQ(Lines[0], "UDP trace feed: datagrams from 127.0.0.1:40000 dropped: its socket "
                        "belongs to another account than the server's");
}

// The server's account, once told, is kept; one not told is asked again
// only after the cache time.
TEST(FeedSenderCheck, TheServersAccountIsAskedSparingly) {
    int Asked = 0;
    std::optional<uid_t> Server;
    auto Clock = std::chrono::steady_clock::now();
    TFeedSenderCheckSettings Settings;
    Settings.ServerUser = [&] {
        ++Asked;
        return Server;
    };
    Settings.SendingSockets = [](const std::string&, uint16_t) {
        return std::optional<std::vector<TUdpSocketIdentity>>({{ServerAccount, 7}});
    };
    Settings.Clock = [&Clock] { return Clock; };
    TFeedSenderCheck Check(std::move(Settings));
    Check.Restart(false);
    for (uint16_t Port = 1; Port <= 10; ++Port)
        EXPECT_FALSE(Check.Accept("127.0.0.1", Port));
    EXPECT_EQ(Asked, 1);
    Server = ServerAccount;
    Clock += TFeedSenderCheck::CacheTime;
    for (uint16_t Port = 11; Port <= 20; ++Port)
        EXPECT_TRUE(Check.Accept("127.0.0.1", Port));
    EXPECT_EQ(Asked, 2);
}

} // namespace
} // namespace tessaline
