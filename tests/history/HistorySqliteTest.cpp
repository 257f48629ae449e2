#include "history/SqliteHistoryStore.h"

#include "HistorySearchCases.h"
#include "SmallFileSystem.h"
#include "tests/platform/FileModes.h"
#include "tests/platform/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tessaline {
namespace {

using namespace test;

class HistorySqliteTest : public ::testing::Test {
protected:
    TTempFolder FFolder;
    // In a folder that does not exist yet: the store makes it.
    std::string FPath = FFolder.Path() + "/Data/History.sqlite";
    std::string FLocation = "sqlite:" + FPath;
};

TEST_F(HistorySqliteTest, EverySearchOptionFindsWhatItShould) {
    {
        auto Store = OpenHistoryStore(FLocation);
        Fill(*Store);
        CheckSearchCases(*Store);
    }
    // Reopened, and beside a second store on the same file.
    auto Again = OpenHistoryStore(FLocation);
    TSqliteHistoryStore Reader(FPath);
    EXPECT_EQ(Again->Search({}).Events.size(), 9u);
    EXPECT_EQ(Reader.Search({}).Events.size(), 9u);
    // A search beside the writer sees what it writes next.
    auto Searcher = OpenHistoryForSearch(FLocation);
    EXPECT_EQ(Searcher->Search({}).Events.size(), 9u);
    Again->Write({HistoryEvent("alpha", "Port 1", BaseUtcMs, pmkApplication, "later")}, {});
    EXPECT_EQ(Searcher->Search({}).Events.size(), 10u);
}

TEST_F(HistorySqliteTest, EveryByteOfEveryFieldComesBack) {
    TSqliteHistoryStore Store(FPath);
    CheckBytesComeBack(Store);
}

TEST_F(HistorySqliteTest, EventsOfOneMillisecondFromTwoWritersAreAllKeptInTimeOrder) {
    TSqliteHistoryStore First(FPath), Second(FPath);
    for (int Round = 0; Round < 3; ++Round) {
        First.Write({HistoryEvent("alpha", "Port 1", BaseUtcMs + 5, pmkApplication, "f"),
                     HistoryEvent("alpha", "Port 1", BaseUtcMs + 5, pmkApplication, "f")},
                    {});
        Second.Write({HistoryEvent("beta", "Port 1", BaseUtcMs + 5, pmkApplication, "s"),
                      HistoryEvent("beta", "Port 1", BaseUtcMs - 5, pmkApplication, "early")},
                     {});
    }
    const auto Rows = First.Search({}).Events;
    ASSERT_EQ(Rows.size(), 12u);
    for (size_t I = 0; I < 3; ++I)
        EXPECT_EQ(Rows[I].Event.Text, "early");
    for (size_t I = 3; I < Rows.size(); ++I)
        EXPECT_EQ(Rows[I].Event.UtcMs, BaseUtcMs + 5);
}

TEST_F(HistorySqliteTest, ACallsEventsAreFoundByNumberEvenWhenTheirIdsRunAheadOfTheirTime) {
    // More events in one millisecond than it has ids: the later ones take the
    // next milliseconds' ids, past the call's end.
    TSqliteHistoryStore Store(FPath);
    std::vector<THistoryEvent> Events{
        NewCallEvent("alpha", "Port 1", BaseUtcMs, "2001", "5000", "")};
    for (int I = 0; I < 3000; ++I)
        Events.push_back(HistoryEvent("alpha", "Port 1", BaseUtcMs + 1, pmkApplication, "busy"));
    // The same port after the call: not one of its events.
    Events.push_back(HistoryEvent("alpha", "Port 1", BaseUtcMs + 2, pmkApplication, "after"));
    for (auto& E : Events)
        E.CallId = 11;
    Events.back().CallId = 0;
    Store.Write(Events, {CallOf(Events[0], 11, BaseUtcMs + 1, THistoryCallEnd::Open)});
    THistoryCriteria ByNumber;
    ByNumber.Number = "2001";
    ByNumber.Count = MaxHistoryPage;
    const auto Rows = Store.Search(ByNumber).Events;
    ASSERT_EQ(Rows.size(), 3001u);
    EXPECT_TRUE(std::is_sorted(Rows.begin(), Rows.end(),
                               [](const auto& A, const auto& B) { return A.Id < B.Id; }));
    EXPECT_EQ(Rows.back().Event.Text, "busy");
}

TEST_F(HistorySqliteTest, AHistoryOfTheFirstVersionIsUpgradedAndStillFound) {
    {
        TSqliteHistoryStore Store(FPath);
        Fill(Store);
    }
    // As the first version left it: an index of the events' calls, the
    // numbers' indexes over every call.
    sqlite3* Db = nullptr;
    ASSERT_EQ(sqlite3_open(FPath.c_str(), &Db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(Db,
                           "CREATE INDEX history_events_call ON history_events(call_id) WHERE "
                           "call_id <> 0; DROP INDEX history_calls_dialed; CREATE INDEX "
                           "history_calls_dialed ON history_calls(dialed); UPDATE history_version "
                           "SET version = 1",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(Db);
    {
        TSqliteHistoryStore Store(FPath);
        CheckSearchCases(Store);
    }
    ASSERT_EQ(sqlite3_open(FPath.c_str(), &Db), SQLITE_OK);
    auto Query = [Db](const char* Sql) {
        sqlite3_stmt* S = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(Db, Sql, -1, &S, nullptr), SQLITE_OK);
        std::string Value;
        if (sqlite3_step(S) == SQLITE_ROW && sqlite3_column_text(S, 0))
            Value = reinterpret_cast<const char*>(sqlite3_column_text(S, 0));
        sqlite3_finalize(S);
        return Value;
    };
    EXPECT_EQ(Query("SELECT version FROM history_version"), "2");
    EXPECT_EQ(Query("SELECT count(*) FROM sqlite_schema WHERE name = 'history_events_call'"), "0");
    EXPECT_NE(Query("SELECT sql FROM sqlite_schema WHERE name = 'history_calls_dialed'")
                  .find("WHERE dialed <> ''"),
              std::string::npos);
    sqlite3_close(Db);
}

TEST_F(HistorySqliteTest, WrittenBatchesReachTheFileItselfWhileTheStoreStaysOpen) {
    // The log is copied back beside the writer: the file grows though nothing
    // closes the store (and the writer's own copying would start only at a
    // larger log).
    TSqliteHistoryStore Store(FPath);
    std::vector<THistoryEvent> Events;
    for (int I = 0; I < 5000; ++I)
        Events.push_back(HistoryEvent("alpha", "Port " + std::to_string(I % 8), BaseUtcMs + I,
                                      pmkApplication, "State - Menu!" + std::string(200, 'x')));
    for (int Round = 0; Round < 10; ++Round) {
        for (auto& E : Events)
            E.UtcMs += 5000;
        Store.Write(Events, {});
    }
    const auto FileBytes = [&] { return std::filesystem::file_size(FPath); };
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (FileBytes() < 10 * 5000 * 200 && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(FileBytes(), 10u * 5000 * 200);
    THistoryCriteria Last;
    Last.SinceUtcMs = BaseUtcMs + 50000;
    EXPECT_EQ(Store.Search(Last).Events.size(), 100u);
}

TEST_F(HistorySqliteTest, TheHistoryItsFolderAndItsSideFilesArePrivateToTheUser) {
    // Under the usual umask, which would leave new files readable by all.
    const TUmask Umask(022);
    {
        TSqliteHistoryStore Store(FPath);
        Store.Write({HistoryEvent("alpha", "Port 1", BaseUtcMs, pmkApplication, "a")}, {});
        EXPECT_EQ(ModeOf(FFolder.Path() + "/Data"), 0700u);
        for (const char* Side : {"", "-wal", "-shm"}) {
            SCOPED_TRACE(Side);
            EXPECT_EQ(ModeOf(FPath + Side), 0600u);
        }
    }
    // A history the user shared on purpose stays shared, its side files too.
    const std::string Shared = FFolder.Path() + "/Shared.sqlite";
    { TSqliteHistoryStore Store(Shared); }
    ASSERT_EQ(::chmod(Shared.c_str(), 0640), 0);
    TSqliteHistoryStore Store(Shared);
    Store.Write({HistoryEvent("alpha", "Port 1", BaseUtcMs, pmkApplication, "a")}, {});
    for (const char* Side : {"", "-wal", "-shm"}) {
        SCOPED_TRACE(Side);
        EXPECT_EQ(ModeOf(Shared + Side), 0640u);
    }
}

TEST_F(HistorySqliteTest, PruningByAgeKeepsNewerEventsAndOpenCalls) {
    TSqliteHistoryStore Store(FPath);
    Fill(Store);
    // Everything up to the second call's start goes, except that call: it is still open.
    EXPECT_EQ(Store.Prune(BaseUtcMs + 60 * Minute + 1, 0), 7);
    THistoryCriteria Calls;
    Calls.Calls = true;
    const auto Page = Store.Search(Calls);
    ASSERT_EQ(Page.Calls.size(), 1u);
    EXPECT_EQ(Page.Calls[0].Call.CallingNumber, "2002");
    std::vector<std::string> Left;
    for (const auto& Row : Store.Search({}).Events)
        Left.push_back(NameOf(Row.Event));
    EXPECT_EQ(Left, (std::vector<std::string>{"b1", "b2"}));
    // A removed event leaves no trace in the text search.
    THistoryCriteria Word;
    Word.Text = "welcome";
    EXPECT_TRUE(Store.Search(Word).Events.empty());
}

TEST_F(HistorySqliteTest, PruningBySizeDropsTheOldestUntilItFits) {
    TSqliteHistoryStore Store(FPath);
    std::vector<THistoryEvent> Events;
    for (int I = 0; I < 20000; ++I)
        Events.push_back(HistoryEvent(
            "alpha", "Port " + std::to_string(I % 8), BaseUtcMs + I * 10, pmkApplication,
            "State - Menu!step " + std::to_string(I) + std::string(120, 'x')));
    Store.Write(Events, {});
    const int64_t Full = Store.SizeBytes();
    const int64_t Limit = Full / 2;
    const int64_t Removed = Store.Prune(0, Limit);
    EXPECT_LE(Store.SizeBytes(), Limit);
    EXPECT_GT(Removed, 0);
    EXPECT_LT(Removed, 20000);
    // What is left is the newest, without a gap.
    THistoryCriteria Oldest;
    Oldest.Count = 1;
    const auto First = Store.Search(Oldest).Events.at(0).Event;
    EXPECT_EQ(First.UtcMs, BaseUtcMs + Removed * 10);
    // Within the limit nothing goes.
    EXPECT_EQ(Store.Prune(0, Limit), 0);
}

TEST_F(HistorySqliteTest, DamagedOrForeignFilesAreUnavailableWithAClearError) {
    struct TCase {
        const char* Name;
        std::string Content;
    };
    std::string Header("SQLite format 3\0", 16);
    const TCase Cases[] = {
        {"not a database", std::string(8192, 'Z')},
        {"a damaged header", Header + std::string(4096, '\xFF')},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const std::string Path = FFolder.Path() + "/" + Case.Name;
        std::ofstream(Path, std::ios::binary) << Case.Content;
        try {
            OpenHistoryStore("sqlite:" + Path);
            ADD_FAILURE() << "opened";
        } catch (const EHistoryUnavailable& E) {
            EXPECT_NE(E.Message().find(Path), std::string::npos) << E.Message();
        }
    }
    // Another program's database that has a table of the same name.
    const std::string Foreign = FFolder.Path() + "/foreign.sqlite";
    sqlite3* Db = nullptr;
    ASSERT_EQ(sqlite3_open(Foreign.c_str(), &Db), SQLITE_OK);
    sqlite3_exec(Db, "CREATE TABLE history_events(x)", nullptr, nullptr, nullptr);
    sqlite3_close(Db);
    EXPECT_THROW(OpenHistoryStore("sqlite:" + Foreign), EHistoryUnavailable);
    // A folder that cannot exist.
    EXPECT_THROW(OpenHistoryStore("sqlite:/dev/null/History.sqlite"), EHistoryUnavailable);
}

TEST_F(HistorySqliteTest, AFileLockedByAnotherProgramIsUnavailable) {
    { TSqliteHistoryStore Create(FPath); }
    sqlite3* Other = nullptr;
    ASSERT_EQ(sqlite3_open(FPath.c_str(), &Other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(Other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // For now: the recorder waits for it.
    try {
        TSqliteHistoryStore Store(FPath);
        ADD_FAILURE() << "opened";
    } catch (const EHistoryPaused& E) {
        EXPECT_EQ(E.Cause(), THistoryPause::Locked);
        EXPECT_NE(E.Message().find("locked"), std::string::npos) << E.Message();
    }
    sqlite3_exec(Other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(Other);
    EXPECT_NO_THROW(TSqliteHistoryStore Store(FPath));
}

// The history as an older version left it (version 1), its file and folder
// then made read-only; what the file holds before the search.
std::string OlderReadOnlyHistory(const std::string& Path) {
    {
        TSqliteHistoryStore Store(Path);
        Fill(Store);
    }
    sqlite3* Db = nullptr;
    EXPECT_EQ(sqlite3_open(Path.c_str(), &Db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(Db, "UPDATE history_version SET version = 1", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(Db);
    return ReadWholeFile(Path);
}

// Searched as it is: every search finds what it should, nothing is written
// (the file keeps its bytes and its version), and the store refuses to write.
void CheckSearchedAsItIs(const std::string& Path, const std::string& Before) {
    {
        auto Store = OpenHistoryForSearch("sqlite:" + Path);
        CheckSearchCases(*Store);
        EXPECT_THROW(
            Store->Write({HistoryEvent("alpha", "Port 1", BaseUtcMs, pmkApplication, "x")}, {}),
            EHistory);
    }
    EXPECT_EQ(ReadWholeFile(Path), Before) << "the search changed the file";
}

TEST_F(HistorySqliteTest, AFileAndFolderTheUserMayOnlyReadCanBeSearched) {
    const std::string Before = OlderReadOnlyHistory(FPath);
    const std::string Folder = FFolder.Path() + "/Data";
    ASSERT_EQ(::chmod(FPath.c_str(), 0400), 0);
    ASSERT_EQ(::chmod(Folder.c_str(), 0500), 0);
    CheckSearchedAsItIs(FPath, Before);
    ::chmod(Folder.c_str(), 0700);
}

// Read-only for root as well: a file system mounted so.
TEST_F(HistorySqliteTest, AHistoryOnAReadOnlyFileSystemCanBeSearched) {
    const std::string Folder = FFolder.File("readonly");
    std::filesystem::create_directory(Folder);
    TSmallFileSystem Small(Folder, 8 * 1024 * 1024);
    if (!Small.Mounted())
        GTEST_SKIP() << Small.WhyNot();
    const std::string Path = Folder + "/History.sqlite";
    const std::string Before = OlderReadOnlyHistory(Path);
    ASSERT_TRUE(Small.MakeReadOnly()) << std::strerror(errno);
    EXPECT_THROW(OpenHistoryStore("sqlite:" + Path), EHistoryUnavailable) << "not read-only";
    CheckSearchedAsItIs(Path, Before);
}

// What a search cannot read as a history is refused with a clear message,
// and nothing is made where no history is.
TEST_F(HistorySqliteTest, ASearchRefusesWhatIsNotAHistoryItCanRead) {
    {
        TSqliteHistoryStore Store(FPath);
        Fill(Store);
    }
    sqlite3* Db = nullptr;
    ASSERT_EQ(sqlite3_open(FPath.c_str(), &Db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(Db, "UPDATE history_version SET version = 3", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(Db);
    const std::string Foreign = FFolder.File("foreign.sqlite");
    ASSERT_EQ(sqlite3_open(Foreign.c_str(), &Db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(Db, "CREATE TABLE history_events(x)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(Db);
    const std::string Missing = FFolder.File("missing.sqlite");
    std::ofstream(FFolder.File("damaged.sqlite"), std::ios::binary) << std::string(8192, 'Z');
    const struct {
        std::string Path;
        const char* Message;
    } Cases[] = {
        {FPath, "newer program"},
        {Foreign, "not a call history"},
        {Missing, "cannot be opened"},
        {FFolder.File("damaged.sqlite"), "not a database"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Path);
        try {
            OpenHistoryForSearch("sqlite:" + Case.Path);
            ADD_FAILURE() << "opened";
        } catch (const EHistoryUnavailable& E) {
            EXPECT_NE(E.Message().find(Case.Message), std::string::npos) << E.Message();
            EXPECT_NE(E.Message().find(Case.Path), std::string::npos) << E.Message();
        }
    }
    EXPECT_FALSE(std::filesystem::exists(Missing));
}

// The recorder makes its (private) file before its tables: a search that
// comes in between finds an empty history, and the same store finds what is
// written once the tables are there.
TEST_F(HistorySqliteTest, ASearchBeforeTheWriterMadeItsTablesFindsNothingYet) {
    std::filesystem::create_directories(FFolder.Path() + "/Data");
    std::ofstream(FPath, std::ios::binary).flush();
    auto Searcher = OpenHistoryForSearch("sqlite:" + FPath);
    const THistoryPage Empty = Searcher->Search({});
    EXPECT_TRUE(Empty.Events.empty());
    EXPECT_TRUE(Empty.Calls.empty());
    {
        TSqliteHistoryStore Store(FPath);
        Fill(Store);
    }
    CheckSearchCases(*Searcher);
}

} // namespace
} // namespace tessaline
