#include "history/SqliteHistoryStore.h"

#include "HistorySearchCases.h"
#include "tests/platform/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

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
    EXPECT_THROW(TSqliteHistoryStore Store(FPath), EHistoryUnavailable);
    sqlite3_exec(Other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(Other);
    EXPECT_NO_THROW(TSqliteHistoryStore Store(FPath));
}

} // namespace
} // namespace tessaline
