/*
 * Tests a recorder that takes history events from the caller, queues them up to a byte limit and
 * writes them in batches to a store on a thread of its own. Each test builds a THistoryRecorder
 * either from a factory that returns a test store or from a "sqlite:" location. It feeds events
 * with Record, then checks the Status counters (Written, Dropped, Queued), its State and Pause,
 * and what the store kept. The gate store and the page-limited store let a test hold, break or
 * fill the store through state shared with the test thread, and release it later. Flush, Stop,
 * BeginStop and AwaitStopped are where a test waits for the writer thread.
 */
#include "history/HistoryRecorder.h"

#include "HistorySearchCases.h"
#include "SmallFileSystem.h"
#include "core/PortItemBase.h"
#include "history/SqliteHistoryStore.h"
#include "support/Awaiter.h"
#include "tests/platform/FileModes.h"
#include "tests/platform/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace tessaline {
namespace {

using namespace test;
using namespace std::chrono_literals;

// Millisecond delays let batching, retries and their backoff play out quickly; the pause test
// checks that RetryIn never exceeds MaxRetry.
THistoryRecorderOptions QuickOptions() {
    THistoryRecorderOptions Options;
    Options.BatchDelay = 5ms;
    Options.FirstRetry = 5ms;
    Options.MaxRetry = 20ms;
    return Options;
}

// A store in memory that the test can hold (Write waits until released) and
// take away (writes and reconnects fail as with a lost server).
class TGateStore : public THistoryStore {
public:
    // Shared by the test and by every store the factory makes, so a store made again on reconnect
    // sees the same gate. Every field is read and written under Lock. Write notifies Changed when
    // a write begins, and the test notifies it when it clears Held.
    struct TShared {
        std::mutex Lock;
        std::condition_variable Changed;
        bool Held = false;
        bool Down = false;
        bool Reconnects = true;
        int Writes = 0;
        std::vector<THistoryEvent> Events;
        std::vector<std::thread::id> Threads;
    };
    explicit TGateStore(std::shared_ptr<TShared> Shared) : FShared(std::move(Shared)) {}

    // The thread is recorded and Writes counted before waiting, so the test can see a batch has
    // reached the store while it is still held. After the wait ends (Held cleared or Deadline
    // passed), Down makes the write throw, so the batch is not kept.
    void Write(const std::vector<THistoryEvent>& Events,
               const std::vector<THistoryCall>&) override {
        std::unique_lock Guard(FShared->Lock);
        FShared->Threads.push_back(std::this_thread::get_id());
        ++FShared->Writes;
        FShared->Changed.notify_all();
        FShared->Changed.wait_for(Guard, Deadline, [&] { return !FShared->Held; });
        if (FShared->Down)
            throw EHistoryUnavailable("The history test cannot be written: server gone");
        FShared->Events.insert(FShared->Events.end(), Events.begin(), Events.end());
    }
    // Search, Prune and SizeBytes return nothing, so these tests judge the recorder only by Events
    // and its Status.
    THistoryPage Search(const THistoryCriteria&) override { return {}; }
    int64_t Prune(int64_t, int64_t) override { return 0; }
    int64_t SizeBytes() override { return 0; }
    bool Reconnects() const override { return FShared->Reconnects; }
    // Reconnecting fails for as long as Down is set, so recovery can come only after the test
    // clears it.
    void Reconnect() override {
        std::lock_guard Guard(FShared->Lock);
        if (FShared->Down)
            throw EHistoryUnavailable("The history test cannot be reached");
    }
    std::string DisplayName() const override { return "test"; }

private:
    std::shared_ptr<TShared> FShared;
};

// Events differ only in time and text: Numbered(7) is at BaseUtcMs + 7 with text "7", so order can
// be checked by either.
THistoryEvent Numbered(int I) {
    return HistoryEvent("alpha", "Port 1", BaseUtcMs + I, pmkApplication, std::to_string(I));
}

// Returns what PollUntil returns, so a test fails rather than hangs if the recorder never reaches
// the state.
bool AwaitState(THistoryRecorder& Recorder, THistoryRecorderState State) {
    return PollUntil([&] { return Recorder.Status().State == State; });
}

// The store holds the first write, so later events pile up in the bounded queue and the overflow
// is refused and counted.
TEST(HistoryRecorderTest, WritesOnItsOwnThreadAndCountsWhatTheFullQueueDrops) {
    auto Shared = std::make_shared<TGateStore::TShared>();
    Shared->Held = true;
    auto Options = QuickOptions();
    Options.MaxBatchEvents = 10;
    // Texts "1000" to "1199" all have four digits, so every event has the same size and about 20
    // fit under this byte limit.
    Options.MaxQueueBytes = 20 * HistoryEventBytes(Numbered(1000));
    THistoryRecorder Recorder([Shared] { return std::make_unique<TGateStore>(Shared); }, false,
                              Options);
    constexpr int Total = 200;
    int Accepted = 0;
    for (int I = 0; I < Total; ++I) {
        Accepted += Recorder.Record(Numbered(1000 + I)) ? 1 : 0;
        // Waiting here, after the first event only, makes sure the writer is already blocked
        // inside the store before the other 199 arrive, so drops come from the full queue and not
        // from timing.
        if (I == 0) {
            // The first batch is held inside the store: the queue fills behind it.
            std::unique_lock Guard(Shared->Lock);
            ASSERT_TRUE(
                Shared->Changed.wait_for(Guard, Deadline, [&] { return Shared->Writes > 0; }));
        }
    }
    const auto Held = Recorder.Status();
    // Each refused Record is one dropped event, so the drop count matches exactly.
    EXPECT_EQ(Held.Dropped, static_cast<uint64_t>(Total - Accepted));
    EXPECT_GT(Held.Dropped, 0u);
    EXPECT_LE(Held.Queued, 21u);
    {
        std::lock_guard Guard(Shared->Lock);
        Shared->Held = false;
        Shared->Changed.notify_all();
    }
    ASSERT_TRUE(Recorder.Flush(Deadline));
    const auto Done = Recorder.Status();
    // Every accepted event is written once and every refused one counted once: together they make
    // the 200 given.
    EXPECT_EQ(Done.Written, static_cast<uint64_t>(Accepted));
    EXPECT_EQ(Done.Written + Done.Dropped, static_cast<uint64_t>(Total));
    EXPECT_EQ(Done.Queued, 0u);
    std::lock_guard Guard(Shared->Lock);
    ASSERT_EQ(Shared->Events.size(), static_cast<size_t>(Accepted));
    // In the order given.
    for (size_t I = 1; I < Shared->Events.size(); ++I)
        EXPECT_LT(Shared->Events[I - 1].UtcMs, Shared->Events[I].UtcMs);
    // The test thread never writes: each Write ran on the recorder's own thread.
    for (const auto Id : Shared->Threads)
        EXPECT_NE(Id, std::this_thread::get_id());
}

TEST(HistoryRecorderTest, ALostDatabaseIsTriedAgainWhileEventsQueueAndNothingIsLost) {
    auto Shared = std::make_shared<TGateStore::TShared>();
    THistoryRecorder Recorder([Shared] { return std::make_unique<TGateStore>(Shared); }, true,
                              QuickOptions());
    ASSERT_TRUE(Recorder.Record(Numbered(0)));
    // The first flush proves the store works before it is taken away.
    ASSERT_TRUE(Recorder.Flush(Deadline));
    {
        std::lock_guard Guard(Shared->Lock);
        Shared->Down = true;
    }
    for (int I = 1; I <= 50; ++I)
        ASSERT_TRUE(Recorder.Record(Numbered(I)));
    ASSERT_TRUE(AwaitState(Recorder, THistoryRecorderState::Retrying));
    // LastError carries the text of the exception thrown by the store.
    EXPECT_NE(Recorder.Status().LastError.find("server gone"), std::string::npos);
    // Events are still accepted while the recorder retries; they wait in the queue.
    for (int I = 51; I <= 100; ++I)
        ASSERT_TRUE(Recorder.Record(Numbered(I)));
    {
        std::lock_guard Guard(Shared->Lock);
        Shared->Down = false;
    }
    ASSERT_TRUE(Recorder.Flush(Deadline));
    const auto Status = Recorder.Status();
    EXPECT_EQ(Status.State, THistoryRecorderState::Recording);
    EXPECT_EQ(Status.Written, 101u);
    EXPECT_EQ(Status.Dropped, 0u);
    std::lock_guard Guard(Shared->Lock);
    ASSERT_EQ(Shared->Events.size(), 101u);
    // Texts 0 to 100 in order show the failed batch was tried again, not lost or reordered.
    for (int I = 0; I <= 100; ++I)
        EXPECT_EQ(Shared->Events[static_cast<size_t>(I)].Text, std::to_string(I));
}

// With the store down from the start, nothing is ever written, so Stop must give up the queue and
// count it.
TEST(HistoryRecorderTest, StoppingWhileTheDatabaseIsAwayEndsAndCountsTheRest) {
    auto Shared = std::make_shared<TGateStore::TShared>();
    Shared->Down = true;
    THistoryRecorder Recorder([Shared] { return std::make_unique<TGateStore>(Shared); }, true,
                              QuickOptions());
    for (int I = 0; I < 30; ++I)
        Recorder.Record(Numbered(I));
    ASSERT_TRUE(AwaitState(Recorder, THistoryRecorderState::Retrying));
    // Stop returns within its bound although the store never comes back.
    Recorder.Stop(10s);
    const auto Status = Recorder.Status();
    EXPECT_EQ(Status.State, THistoryRecorderState::Stopped);
    EXPECT_EQ(Status.Written, 0u);
    EXPECT_EQ(Status.Dropped, 30u);
    // A Record after the stop is refused and counted: 30 plus this one makes 31.
    EXPECT_FALSE(Recorder.Record(Numbered(99)));
    EXPECT_EQ(Recorder.Status().Dropped, 31u);
}

// Stop with no time left while a write is held: the held batch can still end up written, but
// nothing else is.
TEST(HistoryRecorderTest, ABoundedStopDoesNotWaitForAHeldWriteAndCountsWhatIsUnwritten) {
    auto Shared = std::make_shared<TGateStore::TShared>();
    Shared->Held = true;
    auto Options = QuickOptions();
    Options.MaxBatchEvents = 10;
    THistoryRecorder Recorder([Shared] { return std::make_unique<TGateStore>(Shared); }, false,
                              Options);
    constexpr uint64_t Total = 30;
    for (uint64_t I = 0; I < Total; ++I)
        ASSERT_TRUE(Recorder.Record(Numbered(int(I))));
    {
        std::unique_lock Guard(Shared->Lock);
        // Waits until the writer has taken its first batch into the held Write.
        ASSERT_TRUE(Shared->Changed.wait_for(Guard, Deadline, [&] { return Shared->Writes > 0; }));
    }
    // Out of time at once, with a batch inside the store: the thread cannot end.
    Recorder.BeginStop(0ms);
    // AwaitStopped with a deadline of now returns false because the thread is still inside Write.
    EXPECT_FALSE(Recorder.AwaitStopped(std::chrono::steady_clock::now()));
    const auto Held = Recorder.Status();
    // Nothing counts as written until Write returns, and the held batch still counts as queued:
    // Queued plus Dropped covers all 30.
    EXPECT_EQ(Held.Written, 0u);
    EXPECT_EQ(Held.Queued + Held.Dropped, Total);
    EXPECT_FALSE(Recorder.Record(Numbered(99)));
    {
        std::lock_guard Guard(Shared->Lock);
        Shared->Held = false;
        Shared->Changed.notify_all();
    }
    // The held batch is written, the rest is dropped: every event is one or the other.
    ASSERT_TRUE(Recorder.AwaitStopped(std::chrono::steady_clock::now() + Deadline));
    const auto Ended = Recorder.Status();
    EXPECT_EQ(Ended.State, THistoryRecorderState::Stopped);
    // Only the held batch is written, at most MaxBatchEvents (10) events; Total + 1 counts the
    // refused event 99 as well.
    EXPECT_GE(Ended.Written, 1u);
    EXPECT_LE(Ended.Written, 10u);
    EXPECT_EQ(Ended.Queued, 0u);
    EXPECT_EQ(Ended.Written + Ended.Dropped, Total + 1);
}

// Each test gets its own temporary folder. FFolder is declared first so it exists before FPath and
// FLocation are built from it.
class HistoryRecorderSqliteTest : public ::testing::Test {
protected:
    TTempFolder FFolder;
    std::string FPath = FFolder.Path() + "/History.sqlite";
    std::string FLocation = "sqlite:" + FPath;

    // Opens a fresh store on the same location, so the result is what reached the file, not what
    // the recorder holds.
    std::vector<THistoryEvent> Stored(const THistoryCriteria& Criteria = {}) {
        std::vector<THistoryEvent> Events;
        for (auto& Row : OpenHistoryStore(FLocation)->Search(Criteria).Events)
            Events.push_back(std::move(Row.Event));
        return Events;
    }
};

// Port 1 gives 8 events, Port 2 gives 3 and Port 3 gives 2, so 13 are written. Only Port 1's call
// is ended by an event of its own.
TEST_F(HistoryRecorderSqliteTest, KeepsEveryEventAndOneSummaryPerCall) {
    struct TPort : TCustomPortItem {
        std::string GetPortName() override { return "Port 1"; }
    } Port1;
    auto Event = [&](int Second, TPortMessageKind Kind, std::string Text) {
        TPortMonitorEvent E;
        E.Port = &Port1;
        E.Kind = Kind;
        E.Text = std::move(Text);
        E.Time = EncodeDateTime({2026, 12, 12, 15, 0, Second, 0});
        return E;
    };
    THistoryRecorder Recorder(FLocation, QuickOptions());
    TPortMonitorEvent Call = Event(1, pmkCall, "");
    Call.Trunk = 4;
    Call.CallingNumber = "2001";
    Call.DialedNumber = "5000";
    Call.Reason = 2;
    Call.Origin = 1;
    TPortMonitorEvent End = Event(9, pmkCall, "");
    // The second pmkCall event marks the call's end; the first, with no CallEnded, starts it.
    End.CallEnded = true;
    const std::vector<std::pair<TPortMonitorEvent, std::string>> Port1Events{
        {Event(0, pmkApplication, "Idle"), ""},
        {Call, ""},
        {Event(2, pmkApplication, "State - Menu!main"), ""},
        {Event(3, pmkConversation, "Prompt Name - /p/welcome.wav"), "Welcome"},
        {Event(4, pmkApplication, "State - Record!msg"), ""},
        {Event(5, pmkConversation, "Prompt Name - /p/beep.wav"), ""},
        {End, ""},
        {Event(10, pmkApplication, "Idle"), ""},
    };
    for (const auto& [E, Prompt] : Port1Events)
        ASSERT_TRUE(Recorder.Record("alpha", E, Prompt));
    // Port 2: a call superseded by the next one; Port 3: a call still going at the stop.
    for (const char* Port : {"Port 2", "Port 3"}) {
        // A second call on Port 2 while its first is still open ends the first as NextCall; the
        // later call and Port 3's call are still open at Stop.
        THistoryEvent New = NewCallEvent("alpha", Port, BaseUtcMs, "3001", "5000", "");
        ASSERT_TRUE(Recorder.Record(New));
        if (std::string(Port) == "Port 2") {
            New.UtcMs += 1000;
            New.CallingNumber = "3002";
            ASSERT_TRUE(Recorder.Record(New));
        }
        ASSERT_TRUE(
            Recorder.Record(HistoryEvent("alpha", Port, BaseUtcMs + 5000, pmkDisplay, "busy")));
    }
    // Stop writes what is queued and closes the open calls before the counters are read.
    Recorder.Stop();
    EXPECT_EQ(Recorder.Status().Written, 13u);
    EXPECT_EQ(Recorder.Status().Dropped, 0u);

    auto Store = OpenHistoryStore(FLocation);
    THistoryCriteria Calls;
    Calls.Calls = true;
    Calls.Ports = {"Port 1"};
    const auto Page = Store->Search(Calls);
    ASSERT_EQ(Page.Calls.size(), 1u);
    const THistoryCall& C = Page.Calls[0].Call;
    EXPECT_EQ(C.System, "alpha");
    // The call runs from second 1 to second 9: 8000 ms.
    EXPECT_EQ(C.DurationMs(), 8000);
    EXPECT_EQ(C.Trunk, 4);
    EXPECT_EQ(C.CallingNumber, "2001");
    // The last "State - " event before the end names Record, and the two "Prompt Name" events make
    // PromptsPlayed 2.
    EXPECT_EQ(C.LastState, "Record");
    EXPECT_EQ(C.PromptsPlayed, 2);
    EXPECT_EQ(C.HowEnded, THistoryCallEnd::Ended);
    EXPECT_EQ(C.Reason, 2);
    EXPECT_EQ(C.Origin, 1);

    Calls.Ports = {"Port 2", "Port 3"};
    std::vector<std::pair<std::string, THistoryCallEnd>> Ends;
    for (const auto& Row : Store->Search(Calls).Calls)
        Ends.emplace_back(Row.Call.Port + " " + Row.Call.CallingNumber, Row.Call.HowEnded);
    // Sorting makes the check independent of the order the store returns calls in.
    std::sort(Ends.begin(), Ends.end());
    EXPECT_EQ(Ends, (std::vector<std::pair<std::string, THistoryCallEnd>>{
                        {"Port 2 3001", THistoryCallEnd::NextCall},
                        {"Port 2 3002", THistoryCallEnd::Interrupted},
                        {"Port 3 3001", THistoryCallEnd::Interrupted}}));

    // The events of the call, found by its number: from its start to its end.
    THistoryCriteria ByNumber;
    // Searching by the calling number finds only the call's own events, from start to end: the
    // Idle events before and after are left out.
    ByNumber.Number = "2001";
    std::vector<std::string> Texts;
    for (const auto& E : Stored(ByNumber))
        Texts.push_back(E.Kind == pmkCall ? (E.CallEnded ? "end" : "call") : E.Text);
    EXPECT_EQ(Texts,
              (std::vector<std::string>{"call", "State - Menu!main", "Prompt Name - /p/welcome.wav",
                                        "State - Record!msg", "Prompt Name - /p/beep.wav", "end"}));
    // Local time, its UTC instant and the prompt's text were kept.
    THistoryCriteria Spoken;
    Spoken.Text = "welcome";
    const auto Prompt = Stored(Spoken).at(0);
    EXPECT_EQ(Prompt.PromptText, "Welcome");
    // The time, stored as a UTC instant, turns back into the same local time within 1e-9.
    EXPECT_NEAR(HistoryEventToPortEvent(Prompt).Time, Port1Events[3].first.Time, 1e-9);
}

TEST_F(HistoryRecorderSqliteTest, ADamagedFileSwitchesRecordingOffWithItsError) {
    // 4096 bytes of 'Z' are not a SQLite database, so opening the store fails.
    std::ofstream(FPath, std::ios::binary) << std::string(4096, 'Z');
    THistoryRecorder Recorder(FLocation, QuickOptions());
    ASSERT_TRUE(AwaitState(Recorder, THistoryRecorderState::Off));
    // The error names the file, and the recorder switches off instead of retrying.
    EXPECT_NE(Recorder.Status().LastError.find(FPath), std::string::npos);
    // Once off, every Record is refused and counted, and Flush succeeds because nothing is left to
    // write.
    EXPECT_FALSE(Recorder.Record(Numbered(1)));
    EXPECT_FALSE(Recorder.Record(Numbered(2)));
    EXPECT_EQ(Recorder.Status().Dropped, 2u);
    EXPECT_TRUE(Recorder.Flush(Deadline));
}

// What pauses writing to the file, and what makes it go again.
enum class TBlock {
    PageLimit,   // the file may not grow (as a full disk, for the engine)
    OtherWriter, // a second connection holds the write lock
    DiskFull,    // the file system it lives on has no byte left
};

// A real store whose page limit the test changes; applied on the recorder's
// thread before each write, as the store is that thread's alone.
class TPageLimitedStore : public THistoryStore {
public:
    // The limit is an atomic shared with the test, so the test thread can change it while the
    // recorder's thread reads it.
    TPageLimitedStore(const std::string& Path, std::shared_ptr<std::atomic<int64_t>> Limit)
        : FStore(Path), FLimit(std::move(Limit)) {}
    void Write(const std::vector<THistoryEvent>& Events,
               const std::vector<THistoryCall>& Calls) override {
        // The limit is set again before every write, so a change made by the test takes effect at
        // the next batch; the test stores 0 to lift it.
        FStore.LimitPages(FLimit->load());
        FStore.Write(Events, Calls);
    }
    THistoryPage Search(const THistoryCriteria& Criteria) override {
        return FStore.Search(Criteria);
    }
    int64_t Prune(int64_t OlderThan, int64_t MaxBytes) override {
        return FStore.Prune(OlderThan, MaxBytes);
    }
    int64_t SizeBytes() override { return FStore.SizeBytes(); }
    bool Reconnects() const override { return FStore.Reconnects(); }
    void Reconnect() override { FStore.Reconnect(); }
    std::string DisplayName() const override { return FStore.DisplayName(); }

private:
    TSqliteHistoryStore FStore;
    std::shared_ptr<std::atomic<int64_t>> FLimit;
};

// Runs the pause test once for each way of blocking writes. The DiskFull case needs a small file
// system mounted for it, and is skipped when that cannot be done.
class HistoryRecorderPauseTest : public ::testing::TestWithParam<TBlock> {
protected:
    void SetUp() override {
        if (GetParam() == TBlock::DiskFull) {
            std::filesystem::create_directory(FFolder.File("small"));
            // A 4 MiB file system is small enough to fill quickly; the database then lives on it,
            // replacing the default path set at 424.
            FSmall = std::make_unique<TSmallFileSystem>(FFolder.File("small"), 4 * 1024 * 1024);
            if (!FSmall->Mounted())
                GTEST_SKIP() << FSmall->WhyNot();
            FPath = FFolder.File("small/History.sqlite");
        }
    }
    // Closes the second connection if OtherWriter opened it, whether or not the test got as far as
    // Unblock.
    void TearDown() override {
        if (FOther) {
            sqlite3_close(FOther);
            FOther = nullptr;
        }
    }

    void Block() {
        switch (GetParam()) {
        case TBlock::PageLimit:
            FLimit->store(1); // raised to what the file holds: no page more
            break;
        case TBlock::OtherWriter:
            // A second connection begins an exclusive transaction and writes a row without
            // changing its value. That holds the write lock until Unblock commits.
            ASSERT_EQ(sqlite3_open(FPath.c_str(), &FOther), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(FOther,
                                   "BEGIN EXCLUSIVE; UPDATE history_version SET version = version",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            break;
        case TBlock::DiskFull:
            // Fill takes the free space with a file named filler, which Unblock removes to give
            // the room back.
            ASSERT_TRUE(FSmall->Fill("filler"));
            break;
        }
    }
    void Unblock() {
        switch (GetParam()) {
        case TBlock::PageLimit:
            FLimit->store(0);
            break;
        case TBlock::OtherWriter:
            ASSERT_EQ(sqlite3_exec(FOther, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
            break;
        case TBlock::DiskFull:
            ASSERT_TRUE(std::filesystem::remove(FFolder.File("small/filler")));
            break;
        }
    }
    // Locking reports Locked; a page limit and a full disk both report DiskFull.
    THistoryPause Cause() const {
        return GetParam() == TBlock::OtherWriter ? THistoryPause::Locked : THistoryPause::DiskFull;
    }

    // Asks for the largest page so every stored event comes back in one search.
    std::vector<std::string> StoredTexts() {
        THistoryCriteria All;
        All.Count = MaxHistoryPage;
        std::vector<std::string> Texts;
        for (const auto& Row : OpenHistoryForSearch("sqlite:" + FPath)->Search(All).Events)
            Texts.push_back(Row.Event.Text);
        return Texts;
    }

    TTempFolder FFolder;
    std::unique_ptr<TSmallFileSystem> FSmall;
    std::string FPath = FFolder.File("History.sqlite");
    std::shared_ptr<std::atomic<int64_t>> FLimit = std::make_shared<std::atomic<int64_t>>(0);
    sqlite3* FOther = nullptr;
};

// Writing pauses (not off) with its cause and the time to the next try; the
// queue keeps what fits and counts what does not; once the cause has gone,
// recording goes on by itself and every event it kept is stored, in order.
TEST_P(HistoryRecorderPauseTest, PausesCountsWhatDoesNotFitAndResumesByItself) {
    // Texts of a few kilobytes, so every batch needs room of its own.
    const auto Big = [](int I) {
        THistoryEvent E = Numbered(I);
        E.Text = std::to_string(I) + " " + std::string(3000, char('a' + I % 26));
        return E;
    };
    auto Options = QuickOptions();
    Options.MaxBatchEvents = 10;
    // The queue holds about 40 of these events, so 200 more given while blocked must overflow it.
    Options.MaxQueueBytes = 40 * HistoryEventBytes(Big(0));
    const std::string Path = FPath;
    const auto Limit = FLimit;
    THistoryRecorder Recorder(
        [Path, Limit] { return std::make_unique<TPageLimitedStore>(Path, Limit); }, false, Options);
    std::vector<std::string> Kept;
    int Next = 0;
    for (; Next < 10; ++Next) {
        ASSERT_TRUE(Recorder.Record(Big(Next)));
        Kept.push_back(Big(Next).Text);
    }
    // The first 10 events are written before the block, so the file already exists with data.
    ASSERT_TRUE(Recorder.Flush(Deadline));

    Block();
    // An ASSERT inside Block only returns from Block, so the test must check for a fatal failure
    // and stop here.
    if (HasFatalFailure())
        return;
    uint64_t Refused = 0;
    // Gives Count more events: accepted texts are kept in order and refused ones counted.
    const auto Give = [&](int Count) {
        for (const int End = Next + Count; Next < End; ++Next) {
            if (Recorder.Record(Big(Next)))
                Kept.push_back(Big(Next).Text);
            else
                ++Refused;
        }
    };
    // A disk takes what fits in the room its files hold already: events go
    // on until writing pauses.
    const auto GiveUp = std::chrono::steady_clock::now() + Deadline;
    // A full disk may still take a few batches into free room the file already has, so events are
    // given one at a time until the pause is reported.
    while (Recorder.Status().Pause != Cause() && std::chrono::steady_clock::now() < GiveUp) {
        Give(1);
        std::this_thread::yield();
    }
    ASSERT_EQ(Recorder.Status().Pause, Cause()) << Recorder.Status().LastError;
    Give(200);
    const auto Paused = Recorder.Status();
    EXPECT_EQ(Paused.State, THistoryRecorderState::Retrying);
    EXPECT_FALSE(Paused.LastError.empty());
    EXPECT_LE(Paused.RetryIn, Options.MaxRetry);
    EXPECT_GT(Refused, 0u) << "the queue is bounded";
    EXPECT_EQ(Paused.Dropped, Refused);
    // At least the first 10 are written; some kept events are still queued, so Written is below
    // Kept.size().
    EXPECT_GE(Paused.Written, 10u);
    EXPECT_LT(Paused.Written, Kept.size());

    Unblock();
    // No restart call is needed: the next retry finds the cause gone and the queue drains.
    ASSERT_TRUE(Recorder.Flush(Deadline));
    // Five more events after the resume show recording goes on normally.
    Give(5);
    ASSERT_TRUE(Recorder.Flush(Deadline));
    const auto Resumed = Recorder.Status();
    EXPECT_EQ(Resumed.State, THistoryRecorderState::Recording);
    EXPECT_EQ(Resumed.Pause, THistoryPause::None);
    EXPECT_EQ(Resumed.Written, Kept.size());
    EXPECT_EQ(Resumed.Dropped, Refused);
    EXPECT_EQ(Resumed.Queued, 0u);
    Recorder.Stop();
    // The file holds exactly the accepted events, in the order given: nothing refused, lost or
    // repeated.
    EXPECT_EQ(StoredTexts(), Kept);
}

// Each case is named after its cause, so a failure shows which block was used.
INSTANTIATE_TEST_SUITE_P(Causes, HistoryRecorderPauseTest,
                         ::testing::Values(TBlock::PageLimit, TBlock::OtherWriter,
                                           TBlock::DiskFull),
                         [](const auto& Info) {
                             switch (Info.param) {
                             case TBlock::PageLimit:
                                 return "PageLimit";
                             case TBlock::OtherWriter:
                                 return "OtherWriter";
                             case TBlock::DiskFull:
                                 return "DiskFull";
                             }
                             return "";
                         });

// A file removed while recording (to make room, say): recording goes on into
// a new private file of the same name.
TEST_F(HistoryRecorderSqliteTest, AFileRemovedWhileRecordingIsMadeAgain) {
    THistoryRecorder Recorder(FLocation, QuickOptions());
    for (int I = 0; I < 5; ++I)
        ASSERT_TRUE(Recorder.Record(Numbered(I)));
    ASSERT_TRUE(Recorder.Flush(Deadline));
    // The -wal and -shm files belong to SQLite's write-ahead log; all three go so no trace of the
    // old file remains.
    for (const char* Ending : {"", "-wal", "-shm"})
        std::filesystem::remove(FPath + Ending);
    for (int I = 5; I < 10; ++I)
        ASSERT_TRUE(Recorder.Record(Numbered(I)));
    ASSERT_TRUE(Recorder.Flush(Deadline));
    const auto Status = Recorder.Status();
    EXPECT_EQ(Status.State, THistoryRecorderState::Recording);
    EXPECT_EQ(Status.Written, 10u);
    EXPECT_EQ(Status.Dropped, 0u);
    Recorder.Stop();
    std::vector<std::string> Texts;
    for (const auto& E : Stored())
        Texts.push_back(E.Text);
    // Only the events given after the removal are in the new file.
    EXPECT_EQ(Texts, (std::vector<std::string>{"5", "6", "7", "8", "9"}));
    // The new file is made readable and writable by its owner only.
    EXPECT_EQ(ModeOf(FPath), 0600u);
}

TEST_F(HistoryRecorderSqliteTest, OldHistoryIsPrunedInTheBackground) {
    // Times are milliseconds since the epoch, the unit HistoryEvent takes here.
    const int64_t Now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    {
        // The store is written directly and closed at the end of this block, before the recorder
        // opens the file.
        auto Store = OpenHistoryStore(FLocation);
        // The old event is 3 × 86,400,000 ms (72 hours) back, past the 48-hour MaxAge; the recent
        // one is 3,600,000 ms (1 hour) back.
        Store->Write({HistoryEvent("alpha", "Port 1", Now - 3 * 86400000LL, pmkApplication, "old"),
                      HistoryEvent("alpha", "Port 1", Now - 3600000, pmkApplication, "recent")},
                     {});
    }
    auto Options = QuickOptions();
    Options.MaxAge = std::chrono::hours(48);
    Options.PruneInterval = 10ms;
    THistoryRecorder Recorder(FLocation, Options);
    // With pruning every 10 ms, the recorder removes the old event without any event being
    // recorded.
    EXPECT_TRUE(PollUntil([&] { return Stored().size() == 1; }));
    EXPECT_EQ(Stored().at(0).Text, "recent");
}

} // namespace
} // namespace tessaline
