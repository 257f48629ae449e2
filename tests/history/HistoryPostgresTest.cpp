// The PostgreSQL engine against a real server that this program starts for
// itself: a private cluster in a temporary folder, reached only through a
// Unix socket in that folder, stopped at the end. As root the server runs as
// the "postgres" user (the server refuses root).
#include "history/HistoryRecorder.h"
#include "history/PostgresHistoryStore.h"

#include "HistorySearchCases.h"
#include "PostgresFaultProxy.h"
#include "PostgresScratchServer.h"
#include "support/Awaiter.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <set>
#include <thread>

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

int64_t NowUtcMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A session of another program that holds the events' table locked until it ends.
class TTableLock {
public:
    TTableLock(const std::string& Uri, const char* Table) : FConn(PQconnectdb(Uri.c_str())) {
        PQclear(PQexec(FConn, "BEGIN"));
        PGresult* R = PQexec(
            FConn, (std::string("LOCK TABLE ") + Table + " IN ACCESS EXCLUSIVE MODE").c_str());
        FHeld = PQresultStatus(R) == PGRES_COMMAND_OK;
        PQclear(R);
    }
    ~TTableLock() { PQfinish(FConn); }
    bool Held() const { return FHeld; }

private:
    PGconn* FConn;
    bool FHeld = false;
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

TEST_F(HistoryPostgresTest, AnOlderSchemaIsUpgradedKeepingItsEvents) {
    OpenHistoryStore(FUri)->Write({HistoryEvent("a", "p", BaseUtcMs, pmkApplication, "kept")}, {});
    // The first version had neither the retention nor the writers' batches.
    ASSERT_EQ(Server->Sql(FDatabase, "DROP TABLE history_retention, history_writers; "
                                     "UPDATE history_version SET version = 1"),
              "");
    TPostgresHistoryStore Store(FUri);
    EXPECT_EQ(Server->Sql(FDatabase, "SELECT version FROM history_version"), "2");
    EXPECT_EQ(Store.Retention(), std::nullopt);
    Store.Write({HistoryEvent("a", "p", BaseUtcMs + 1, pmkApplication, "new")}, {});
    EXPECT_EQ(Count("SELECT count(*) FROM history_events"), 2);
}

// Every instance prunes a shared history by the one retention its database
// keeps, whatever its own preference says; without one nothing goes.
TEST_F(HistoryPostgresTest, OnlyTheRetentionKeptInTheDatabasePrunesASharedHistory) {
    const int64_t Today = NowUtcMs() / 86400000;
    {
        TPostgresHistoryStore Store(FUri);
        std::vector<THistoryEvent> Events;
        for (const int64_t Day : {Today - 10, Today - 5, Today})
            for (int I = 0; I < 100; ++I)
                Events.push_back(HistoryEvent("alpha", "Port 1", Day * 86400000 + I * 1000,
                                              pmkApplication, "day " + std::to_string(Day)));
        Store.Write(Events, {});
    }
    const auto StoredDays = [this] { return TPostgresHistoryStore(FUri).StoredDays(); };
    // A desktop's Max age and Max size: an instance records and prunes.
    const auto RecordWithPreference = [this](std::chrono::milliseconds MaxAge, int64_t MaxBytes) {
        THistoryRecorderOptions Options;
        Options.BatchDelay = 1ms;
        Options.MaxAge = MaxAge;
        Options.MaxBytes = MaxBytes;
        THistoryRecorder Recorder(FUri, Options);
        Recorder.Record(HistoryEvent("beta", "Port 1", NowUtcMs(), pmkApplication, "now"));
        // The first pruning comes before the first write.
        EXPECT_TRUE(Recorder.Flush(Deadline));
        EXPECT_EQ(Recorder.Status().LastError, "");
    };
    EXPECT_EQ(ReadHistoryRetention(FUri), THistoryRetention{});
    RecordWithPreference(24h, 1);
    RecordWithPreference(30 * 24h, 0);
    EXPECT_EQ(StoredDays(), (std::set<int64_t>{Today - 10, Today - 5, Today}));

    SetHistoryRetention(FUri, {7, 0});
    EXPECT_EQ(ReadHistoryRetention(FUri), (THistoryRetention{7, 0}));
    RecordWithPreference(24h, 1); // its own one day would take the fifth day too
    EXPECT_EQ(StoredDays(), (std::set<int64_t>{Today - 5, Today}));

    // By size over everything every instance wrote: the oldest day goes.
    {
        TPostgresHistoryStore Store(FUri);
        std::vector<THistoryEvent> Events;
        for (int I = 0; I < 8000; ++I)
            Events.push_back(HistoryEvent("gamma", "Port 2", (Today - 5) * 86400000 + I,
                                          pmkApplication,
                                          "event " + std::to_string(I) + std::string(150, 'x')));
        Store.Write(Events, {});
        ASSERT_GT(Store.SizeBytes(), 1024 * 1024);
    }
    SetHistoryRetention(FUri, {0, 1});
    RecordWithPreference(0ms, 0);
    EXPECT_EQ(StoredDays(), (std::set<int64_t>{Today}));
    // A file history has no retention of its own to read or set.
    EXPECT_THROW(ReadHistoryRetention("sqlite:/tmp/none.sqlite"), EHistory);
    EXPECT_THROW(SetHistoryRetention(FUri, {-1, 0}), EHistory);
}

// A batch whose COMMIT reached the server but whose answer was lost is
// written again after the reconnect, and stored once.
TEST_F(HistoryPostgresTest, ABatchWrittenAgainAfterALostCommitIsStoredOnce) {
    TPostgresFaultProxy Proxy(Server->SocketPath());
    ASSERT_TRUE(Proxy.Open());
    Proxy.DropAtCommitOnce();
    THistoryRecorderOptions Options;
    Options.BatchDelay = 5ms;
    Options.MaxBatchEvents = 300;
    Options.FirstRetry = 10ms;
    THistoryRecorder Recorder(Proxy.Uri(FDatabase), Options);
    int Total = 0;
    for (int Round = 0; Round < 2; ++Round) {
        for (int I = 0; I < 1000; ++I, ++Total) {
            if (Total % 50 == 0)
                Recorder.Record(NewCallEvent("alpha", "Port " + std::to_string(Total % 3),
                                             BaseUtcMs + Total, std::to_string(Total), "5000", ""));
            else
                Recorder.Record(HistoryEvent("alpha", "Port " + std::to_string(Total % 3),
                                             BaseUtcMs + Total, pmkApplication,
                                             "event " + std::to_string(Total)));
        }
        ASSERT_TRUE(Recorder.Flush(Deadline));
    }
    EXPECT_EQ(Proxy.Dropped(), 1);
    const auto Status = Recorder.Status();
    EXPECT_EQ(Status.Written, static_cast<uint64_t>(Total));
    EXPECT_EQ(Status.Dropped, 0u);
    EXPECT_EQ(Count("SELECT count(*) FROM history_events"), Total);
    EXPECT_EQ(Count("SELECT count(*) FROM (SELECT DISTINCT utc_ms, port, text, call_id "
                    "FROM history_events) d"),
              Total);
}

// A stop whose time is up ends what the store waits for, whatever the
// server does: a table another session holds locked (with no lock limit to
// end the wait soon), or a server that no longer answers and closes nothing.
TEST_F(HistoryPostgresTest, AStopEndsInItsTimeWhileTheDatabaseHoldsTheWrite) {
    enum class THold { LockedTable, SilentServer };
    for (const THold Hold : {THold::LockedTable, THold::SilentServer})
        for (const bool TwoSteps : {false, true}) {
            SCOPED_TRACE(
                std::string(Hold == THold::LockedTable ? "locked table" : "silent server") +
                (TwoSteps ? ", BeginStop and AwaitStopped" : ", Stop"));
            const std::string Database = Server->CreateDatabase();
            TPostgresFaultProxy Proxy(Server->SocketPath());
            ASSERT_TRUE(Proxy.Open());
            TPostgresHistoryLimits Limits;
            Limits.Statement = Limits.Lock = Limits.Unacknowledged = 10min;
            const std::string Uri = Proxy.Uri(Database);
            THistoryRecorderOptions Options;
            Options.BatchDelay = 1ms;
            THistoryRecorder Recorder(
                [Uri, Limits] { return std::make_unique<TPostgresHistoryStore>(Uri, Limits); },
                true, Options);
            // Opened, pruned once and written to: the recorder waits for events.
            Recorder.Record(HistoryEvent("a", "p", BaseUtcMs, pmkApplication, "first"));
            ASSERT_TRUE(Recorder.Flush(Deadline));
            std::unique_ptr<TTableLock> Lock;
            if (Hold == THold::LockedTable) {
                Lock = std::make_unique<TTableLock>(Server->Uri(Database), "history_events");
                ASSERT_TRUE(Lock->Held());
            } else {
                Proxy.Silence();
            }
            for (int I = 0; I < 100; ++I)
                Recorder.Record(HistoryEvent("a", "p", BaseUtcMs + I, pmkApplication, "x"));
            // The write has reached the database and waits there.
            if (Hold == THold::LockedTable)
                ASSERT_TRUE(PollUntil([&] {
                    return Server->Sql(Database,
                                       "SELECT count(*) FROM pg_locks WHERE NOT granted") != "0";
                }));
            else
                ASSERT_TRUE(PollUntil([&] { return Proxy.Swallowed() > 0; }));
            const auto Started = std::chrono::steady_clock::now();
            if (TwoSteps) {
                Recorder.BeginStop(500ms);
                EXPECT_TRUE(Recorder.AwaitStopped(Started + 5s));
            } else {
                Recorder.Stop(500ms);
            }
            EXPECT_LT(std::chrono::steady_clock::now() - Started, 5s);
            const auto Status = Recorder.Status();
            EXPECT_EQ(Status.State, THistoryRecorderState::Stopped);
            EXPECT_EQ(Status.Written, 1u);
            EXPECT_EQ(Status.Dropped, 100u);
            EXPECT_EQ(Status.Queued, 0u);
            Lock.reset();
        }
}

// A search has its time limit and says when it ran out; a table held
// locked for longer than the lock limit is told as such. A write that
// finds the tables locked pauses, keeping its batch, and goes on once free.
TEST_F(HistoryPostgresTest, SearchesAndWritesWaitForALockedTableOnlySoLong) {
    {
        auto Store = OpenHistoryStore(FUri);
        Fill(*Store);
    }
    struct TCase {
        const char* Name;
        std::chrono::milliseconds Lock, Search;
        const char* Told;
    } const Cases[] = {
        {"the search's own limit", 10min, 200ms, "the search took too long (more than 0.2 s)"},
        {"the lock limit", 200ms, 10min, "another session holds its tables locked"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TPostgresHistoryLimits Limits;
        Limits.Lock = Case.Lock;
        Limits.Search = Case.Search;
        TPostgresHistoryStore Store(FUri, Limits);
        {
            TTableLock Lock(FUri, "history_events");
            ASSERT_TRUE(Lock.Held());
            try {
                Store.Search({});
                ADD_FAILURE() << "found";
            } catch (const EHistoryUnavailable& E) {
                ADD_FAILURE() << "unavailable: " << E.what();
            } catch (const EHistory& E) {
                EXPECT_NE(std::string(E.what()).find(Case.Told), std::string::npos) << E.what();
            }
        }
        EXPECT_EQ(Store.Search({}).Events.size(), 9u);
    }

    TPostgresHistoryLimits Limits;
    Limits.Lock = 100ms;
    THistoryRecorderOptions Options;
    Options.BatchDelay = 1ms;
    Options.FirstRetry = 10ms;
    Options.MaxRetry = 50ms;
    THistoryRecorder Recorder(
        [this, Limits] { return std::make_unique<TPostgresHistoryStore>(FUri, Limits); }, true,
        Options);
    {
        TTableLock Lock(FUri, "history_events");
        ASSERT_TRUE(Lock.Held());
        for (int I = 0; I < 50; ++I)
            Recorder.Record(HistoryEvent("a", "p", BaseUtcMs + I, pmkApplication, "locked"));
        ASSERT_TRUE(PollUntil([&] { return Recorder.Status().Pause == THistoryPause::Locked; }));
    }
    ASSERT_TRUE(Recorder.Flush(Deadline));
    EXPECT_EQ(Recorder.Status().Written, 50u);
    EXPECT_EQ(Recorder.Status().Dropped, 0u);
    EXPECT_EQ(Count("SELECT count(*) FROM history_events WHERE text = 'locked'"), 50);
}

} // namespace
} // namespace tessaline
