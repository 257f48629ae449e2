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

struct TLookups {
    int Count = 0;
    TOwners Owners;
};

TFeedSenderCheckSettings Settings(std::optional<uid_t> Server, TLookups& Lookups,
                                  std::chrono::steady_clock::time_point& Clock) {
    TFeedSenderCheckSettings Result;
    Result.ServerUser = [Server] { return Server; };
    Result.SenderOwners = [&Lookups](const std::string&, uint16_t) {
        ++Lookups.Count;
        return Lookups.Owners;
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
        {"the socket is gone", ServerAccount, std::vector<uid_t>{},
         TFeedSenderVerdict::Unidentified},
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
                (Case.Verdict == TFeedSenderVerdict::Unidentified && AcceptUnidentified);
            EXPECT_EQ(Check.Accept("127.0.0.1", 40000), Expected);
            EXPECT_EQ(Check.DroppedCount(), Expected ? 0u : 1u);
        }
    }
}

// One look at the table per sender and few seconds, whatever the rate; a
// socket that changed hands is seen once the answer has aged.
TEST(FeedSenderCheck, AnAnswerIsKeptPerSenderForTheCacheTime) {
    TLookups Lookups{0, std::vector<uid_t>{ServerAccount}};
    auto Clock = std::chrono::steady_clock::now();
    TFeedSenderCheck Check(Settings(ServerAccount, Lookups, Clock));
    Check.Restart(false);
    for (int I = 0; I < 100; ++I)
        ASSERT_TRUE(Check.Accept("127.0.0.1", 40000));
    EXPECT_EQ(Lookups.Count, 1);
    EXPECT_TRUE(Check.Accept("127.0.0.1", 40001));
    EXPECT_EQ(Lookups.Count, 2);

    Lookups.Owners = std::vector<uid_t>{65534};
    Clock += TFeedSenderCheck::CacheTime - 1ms;
    EXPECT_TRUE(Check.Accept("127.0.0.1", 40000));
    Clock += 1ms;
    EXPECT_FALSE(Check.Accept("127.0.0.1", 40000));
    EXPECT_EQ(Lookups.Count, 3);

    // Restart forgets every answer.
    Lookups.Owners = std::vector<uid_t>{ServerAccount};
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
        ASSERT_FALSE(Check.Accept("127.0.0.1", static_cast<uint16_t>(Port)));
        ASSERT_LE(Check.CachedSenderCount(), TFeedSenderCheck::MaxCachedSenders);
    }
    EXPECT_EQ(Check.DroppedCount(), static_cast<uint64_t>(Senders));
    EXPECT_EQ(Lookups.Count, Senders);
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
    Settings.SenderOwners = [](const std::string&, uint16_t) {
        return TOwners(std::vector<uid_t>{ServerAccount});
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
