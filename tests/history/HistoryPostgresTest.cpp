// The PostgreSQL engine against a real server that this program starts for
// itself: a private cluster in a temporary folder, reached only through a
// Unix socket in that folder, stopped at the end. As root the server runs as
// the "postgres" user (the server refuses root).
#include "history/HistoryRecorder.h"
#include "history/PostgresHistoryStore.h"

#include "HistorySearchCases.h"
#include "PostgresScratchServer.h"
#include "support/Awaiter.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <set>

namespace tessaline {
namespace {

using namespace test;
using namespace std::chrono_literals;

// One server for every case of this program.
class TPostgresServer : public ::testing::Environment, public TPostgresScratchServer {
public:
    void SetUp() override { FRunning = Open(); }
    void TearDown() override { Close(); }
    bool Running() const { return FRunning; }

private:
    bool FRunning = false;
};

TPostgresServer* const Server =
    static_cast<TPostgresServer*>(::testing::AddGlobalTestEnvironment(new TPostgresServer));

class HistoryPostgresTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Server->Running())
            GTEST_SKIP() << "No PostgreSQL server for these tests: " << Server->WhyNot();
        FDatabase = Server->CreateDatabase();
        FUri = Server->Uri(FDatabase);
    }
    int64_t Count(const std::string& Statement) {
        const std::string Value = Server->Sql(FDatabase, Statement);
        EXPECT_FALSE(Value.starts_with("error")) << Value;
        return Value.starts_with("error") ? -1 : std::stoll(Value);
    }

    std::string FDatabase, FUri;
};

TEST_F(HistoryPostgresTest, EverySearchOptionFindsWhatItShould) {
    auto Store = OpenHistoryStore(FUri);
    Fill(*Store);
    CheckSearchCases(*Store);
    // A second instance on the same database sees the same history.
    EXPECT_EQ(OpenHistoryStore(FUri)->Search({}).Events.size(), 9u);
}

TEST_F(HistoryPostgresTest, EveryByteOfEveryFieldComesBack) {
    auto Store = OpenHistoryStore(FUri);
    CheckBytesComeBack(*Store);
}

TEST_F(HistoryPostgresTest, EventsLiveInDailyPartitionsThatPruningDrops) {
    TPostgresHistoryStore Store(FUri);
    const int64_t Day = BaseUtcMs / 86400000;
    std::vector<THistoryEvent> Events;
    for (const int64_t D : {Day - 3, Day - 2, Day})
        for (int I = 0; I < 100; ++I)
            Events.push_back(HistoryEvent("alpha", "Port 1", D * 86400000 + I * 1000,
                                          pmkApplication, "day " + std::to_string(D)));
    THistoryEvent Start = NewCallEvent("alpha", "Port 1", (Day - 3) * 86400000, "2001", "5000", "");
    Store.Write(Events, {CallOf(Start, 1, Start.UtcMs + 1000, THistoryCallEnd::Ended)});
    EXPECT_EQ(Store.StoredDays(), (std::set<int64_t>{Day - 3, Day - 2, Day}));

    // By age: whole days before the limit's day.
    EXPECT_EQ(Store.Prune((Day - 2) * 86400000 + 5000, 0), 100);
    EXPECT_EQ(Store.StoredDays(), (std::set<int64_t>{Day - 2, Day}));
    THistoryCriteria Calls;
    Calls.Calls = true;
    EXPECT_TRUE(Store.Search(Calls).Calls.empty());
    // By size: the oldest days go, the newest stays.
    EXPECT_EQ(Store.Prune(0, 1), 100);
    EXPECT_EQ(Store.StoredDays(), (std::set<int64_t>{Day}));
    EXPECT_EQ(Store.Search({}).Events.size(), 100u);
    // A day pruned away by another instance is made again when written to.
    TPostgresHistoryStore Other(FUri);
    Other.Write({HistoryEvent("alpha", "Port 1", (Day - 3) * 86400000, pmkApplication, "late")},
                {});
    Store.Prune((Day - 1) * 86400000, 0);
    EXPECT_NO_THROW(Other.Write(
        {HistoryEvent("alpha", "Port 1", (Day - 3) * 86400000 + 1, pmkApplication, "later")}, {}));
    EXPECT_EQ(Count("SELECT count(*) FROM history_events"), 101);
}

TEST_F(HistoryPostgresTest, AServerStoppedAndStartedWhileRecordingLosesNothingUncounted) {
    THistoryRecorderOptions Options;
    Options.BatchDelay = 5ms;
    Options.MaxBatchEvents = 500;
    Options.FirstRetry = 20ms;
    Options.MaxRetry = 200ms;
    THistoryRecorder Recorder(FUri, Options);
    int Total = 0;
    auto Burst = [&](int Events) {
        for (int I = 0; I < Events; ++I, ++Total) {
            THistoryEvent E =
                HistoryEvent("alpha", "Port " + std::to_string(Total % 4), BaseUtcMs + Total,
                             pmkApplication, "event " + std::to_string(Total));
            Recorder.Record(std::move(E));
        }
    };
    Burst(3000);
    ASSERT_TRUE(Recorder.Flush(Deadline));
    ASSERT_TRUE(Server->Stop());
    Burst(3000);
    ASSERT_TRUE(
        PollUntil([&] { return Recorder.Status().State == THistoryRecorderState::Retrying; }));
    Burst(3000);
    ASSERT_TRUE(Server->Start());
    Burst(3000);
    ASSERT_TRUE(Recorder.Flush(60s));
    const auto Status = Recorder.Status();
    EXPECT_EQ(Status.State, THistoryRecorderState::Recording);
    EXPECT_EQ(Status.Written + Status.Dropped, static_cast<uint64_t>(Total));
    EXPECT_EQ(Status.Dropped, 0u); // the queue held everything while the server was away
    EXPECT_EQ(Count("SELECT count(*) FROM history_events"), static_cast<int64_t>(Status.Written));
    EXPECT_EQ(Count("SELECT count(DISTINCT text) FROM history_events"),
              static_cast<int64_t>(Status.Written));
}

TEST_F(HistoryPostgresTest, AServerThatCannotBeReachedIsUnavailableWithoutShowingThePassword) {
    try {
        OpenHistoryStore(Server->NoServerUri());
        ADD_FAILURE() << "opened";
    } catch (const EHistoryUnavailable& E) {
        EXPECT_EQ(E.Message().find("s3cret"), std::string::npos) << E.Message();
        EXPECT_NE(E.Message().find("rec:***@"), std::string::npos) << E.Message();
    }
    // The recorder keeps trying while it queues, and counts what it never wrote.
    THistoryRecorderOptions Options;
    Options.FirstRetry = 10ms;
    THistoryRecorder Recorder(Server->NoServerUri(), Options);
    ASSERT_TRUE(
        PollUntil([&] { return Recorder.Status().State == THistoryRecorderState::Retrying; }));
    EXPECT_EQ(Recorder.Status().LastError.find("s3cret"), std::string::npos);
    for (int I = 0; I < 5; ++I)
        EXPECT_TRUE(Recorder.Record(HistoryEvent("a", "p", BaseUtcMs, pmkApplication, "x")));
    Recorder.Stop(1s);
    EXPECT_EQ(Recorder.Status().Dropped, 5u);
}

TEST_F(HistoryPostgresTest, SeveralRecordersShareOneHistory) {
    THistoryRecorderOptions Options;
    Options.BatchDelay = 5ms;
    Options.MaxBatchEvents = 50;
    {
        THistoryRecorder Alpha(FUri, Options), Beta(FUri, Options);
        for (int I = 0; I < 400; ++I) {
            THistoryRecorder* Both[] = {&Alpha, &Beta};
            for (int R = 0; R < 2; ++R) {
                const std::string System = R == 0 ? "alpha" : "beta";
                const int64_t Time = BaseUtcMs + I * 1000;
                if (I % 40 == 0)
                    Both[R]->Record(
                        NewCallEvent(System, "Port 1", Time, std::to_string(I), "5000", ""));
                else
                    Both[R]->Record(HistoryEvent(System, "Port 1", Time, pmkApplication, "x"));
            }
        }
    }
    THistoryCriteria Search;
    Search.Count = 1000;
    for (const char* System : {"alpha", "beta"}) {
        SCOPED_TRACE(System);
        Search.System = System;
        Search.Calls = false;
        EXPECT_EQ(OpenHistoryStore(FUri)->Search(Search).Events.size(), 400u);
        Search.Calls = true;
        EXPECT_EQ(OpenHistoryStore(FUri)->Search(Search).Calls.size(), 10u);
    }
    EXPECT_EQ(Count("SELECT count(DISTINCT id) FROM history_calls"), 20);
}

TEST_F(HistoryPostgresTest, AHistoryFromANewerProgramIsNotTouched) {
    { auto Store = OpenHistoryStore(FUri); }
    Server->Sql(FDatabase, "UPDATE history_version SET version = 99");
    EXPECT_THROW(OpenHistoryStore(FUri), EHistoryUnavailable);
    EXPECT_EQ(Server->Sql(FDatabase, "SELECT version FROM history_version"), "99");
}

} // namespace
} // namespace tessaline
