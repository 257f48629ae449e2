#include "appcore/ShellHistory.h"

#include "../core/PortTestSupport.h"
#include "../platform/TempFolder.h"
#include "ShellTestSupport.h"
#include "platform/HeadlessDispatcher.h"
#include "support/Awaiter.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace tessaline {
namespace {

using namespace test;
using namespace std::chrono_literals;

THistoryRecorderOptions QuickOptions() {
    THistoryRecorderOptions Options;
    Options.BatchDelay = 5ms;
    Options.FirstRetry = 5ms;
    Options.MaxRetry = 20ms;
    return Options;
}

// A data folder of its own and no TESSALINE_HISTORY from outside; the
// history is made per case, after the case has set the environment.
class ShellHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        SaveEnvironment("XDG_DATA_HOME", FSavedDataHome);
        SaveEnvironment("TESSALINE_HISTORY", FSavedHistory);
        ::setenv("XDG_DATA_HOME", FFolder.Path().c_str(), 1);
        ::unsetenv("TESSALINE_HISTORY");
    }
    void TearDown() override {
        FHistory.reset();
        RestoreEnvironment("XDG_DATA_HOME", FSavedDataHome);
        RestoreEnvironment("TESSALINE_HISTORY", FSavedHistory);
    }

    TShellHistory& History() {
        if (!FHistory)
            FHistory = std::make_unique<TShellHistory>(FDispatcher, QuickOptions());
        return *FHistory;
    }

    std::string DefaultFile() const { return FFolder.Path() + "/Tarvolt/Tessaline/History.sqlite"; }

    TPortMonitorEvent Event(TPortMessageKind Kind, const std::string& Text) {
        TPortMonitorEvent E;
        E.Kind = Kind;
        E.Text = Text;
        E.Port = &FPort;
        E.Time = Now();
        return E;
    }
    TPortMonitorEvent NewCall(const std::string& Calling) {
        TPortMonitorEvent E = Event(pmkCall, "");
        E.CallingNumber = Calling;
        E.DialedNumber = "100";
        return E;
    }

    // Runs the search and pumps the dispatcher until it answered.
    template <typename F> THistoryFindings Answer(F&& Start) {
        std::optional<THistoryFindings> Result;
        Start([&](THistoryFindings Found) {
            EXPECT_TRUE(FDispatcher.IsMainThread());
            Result = std::move(Found);
        });
        EXPECT_TRUE(FDispatcher.PumpUntil([&] { return Result.has_value(); }, 20000));
        return Result.value_or(THistoryFindings{});
    }

    bool AwaitState(THistoryRecorderState State) {
        return PollUntil([&] { return History().Status().State == State; });
    }

    TTempFolder FFolder;
    THeadlessDispatcher FDispatcher;
    TRecordingPort FPort{"Port 7"};
    std::unique_ptr<TShellHistory> FHistory;

private:
    static void SaveEnvironment(const char* Name, std::optional<std::string>& Saved) {
        if (const char* Value = std::getenv(Name))
            Saved = Value;
    }
    static void RestoreEnvironment(const char* Name, const std::optional<std::string>& Saved) {
        if (Saved)
            ::setenv(Name, Saved->c_str(), 1);
        else
            ::unsetenv(Name);
    }
    std::optional<std::string> FSavedDataHome;
    std::optional<std::string> FSavedHistory;
};

TEST_F(ShellHistoryTest, RecordsByDefaultIntoTheDataFolderAndSearchesOffTheMainThread) {
    History().Configure({});
    EXPECT_TRUE(History().Recording());
    EXPECT_EQ(History().Location(), "sqlite:" + DefaultFile());
    History().Record("Alpha", NewCall("5551234"));
    History().Record("Alpha", Event(pmkApplication, "Prompt Name - /p/hello.wav"), "Hello there");
    History().Record("Alpha", Event(pmkConversation, "State - Menu!main"));
    ASSERT_TRUE(History().Flush(Deadline));
    EXPECT_TRUE(std::filesystem::is_regular_file(DefaultFile()));
    EXPECT_EQ(History().Status().State, THistoryRecorderState::Recording);
    EXPECT_EQ(History().StatusText(), "History: recording");

    THistoryCriteria ByText;
    ByText.Text = "hello";
    const THistoryFindings Found = Answer([&](auto Done) { History().Find(ByText, Done); });
    EXPECT_EQ(Found.Error, "");
    ASSERT_EQ(Found.Events.size(), 1u);
    EXPECT_EQ(Found.Events[0].System, "Alpha");
    EXPECT_EQ(Found.Events[0].Port, "Port 7");
    EXPECT_EQ(Found.Events[0].PromptText, "Hello there");
    // The call holding the words comes with it.
    ASSERT_EQ(Found.Calls.size(), 1u);
    EXPECT_EQ(Found.Calls[0].CallingNumber, "5551234");
    EXPECT_FALSE(Found.MoreCalls || Found.MoreEvents);

    // The call's events through its summary.
    const THistoryFindings Events =
        Answer([&](auto Done) { History().FindCall(Found.Calls[0], Done); });
    EXPECT_EQ(Events.Error, "");
    std::vector<std::string> Texts;
    for (const THistoryEvent& Event : Events.Events)
        Texts.push_back(Event.Kind == pmkCall ? "call " + Event.CallingNumber : Event.Text);
    EXPECT_EQ(Texts, (std::vector<std::string>{"call 5551234", "Prompt Name - /p/hello.wav",
                                               "State - Menu!main"}));
}

TEST_F(ShellHistoryTest, TheEnvironmentOverridesThePreferenceAndPasswordsAreNeverShown) {
    struct TCase {
        const char* Name;
        const char* Environment; // null: unset
        std::string Preference;
        std::string Expected;
    };
    const std::string Other = "sqlite:" + FFolder.File("other.sqlite");
    const std::string FromEnvironment = "sqlite:" + FFolder.File("env.sqlite");
    // A PostgreSQL server that refuses at once: a loopback port nobody listens on.
    const std::string Secret = "postgresql://operator:s3cret@127.0.0.1:1/history";
    const TCase Cases[] = {
        {"the default", nullptr, "", "sqlite:" + DefaultFile()},
        {"the preference", nullptr, Other, Other},
        {"the environment first", FromEnvironment.c_str(), Other, FromEnvironment},
        {"a database with a password", nullptr, Secret, Secret},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        if (Case.Environment)
            ::setenv("TESSALINE_HISTORY", Case.Environment, 1);
        else
            ::unsetenv("TESSALINE_HISTORY");
        TShellHistorySettings Settings;
        Settings.Location = Case.Preference;
        History().Configure(Settings);
        EXPECT_EQ(History().Location(), Case.Expected);
        EXPECT_EQ(History().DisplayLocation().find("s3cret"), std::string::npos);
    }
    // Unreachable: tried again while events queue, and no text gives the password away.
    ASSERT_TRUE(AwaitState(THistoryRecorderState::Retrying));
    History().Record("Alpha", Event(pmkApplication, "queued"));
    EXPECT_EQ(History().Status().Queued, 1u);
    const std::string Text = History().StatusText();
    EXPECT_NE(Text.find("trying again"), std::string::npos) << Text;
    EXPECT_EQ(Text.find("s3cret"), std::string::npos) << Text;
    EXPECT_EQ(History().Status().LastError.find("s3cret"), std::string::npos);
}

TEST_F(ShellHistoryTest, ADamagedFileSwitchesRecordingOffWithAClearError) {
    std::filesystem::create_directories(FFolder.Path() + "/Tarvolt/Tessaline");
    const std::string File = DefaultFile();
    WriteWholeFile(File, std::string(8192, 'Z'));
    History().Configure({});
    ASSERT_TRUE(AwaitState(THistoryRecorderState::Off));
    EXPECT_NE(History().Status().LastError.find(File), std::string::npos)
        << History().Status().LastError;
    History().Record("Alpha", Event(pmkApplication, "lost"));
    EXPECT_EQ(History().Status().Dropped, 1u);
    const std::string Text = History().StatusText();
    EXPECT_EQ(Text.rfind("History off: ", 0), 0u) << Text;
    EXPECT_NE(Text.find("events not recorded: 1"), std::string::npos) << Text;
    std::filesystem::remove(File);
    // Applying the preferences again tries the mended file.
    History().Configure({});
    EXPECT_TRUE(AwaitState(THistoryRecorderState::Recording));
}

// A file another program holds locked only pauses recording, which goes on
// by itself, with what was queued meanwhile, once the file is free.
TEST_F(ShellHistoryTest, AFileLockedByAnotherProgramPausesRecordingUntilItIsFree) {
    std::filesystem::create_directories(FFolder.Path() + "/Tarvolt/Tessaline");
    const std::string File = DefaultFile();
    sqlite3* Other = nullptr;
    ASSERT_EQ(sqlite3_open(File.c_str(), &Other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(Other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    History().Configure({});
    ASSERT_TRUE(AwaitState(THistoryRecorderState::Retrying));
    EXPECT_EQ(History().Status().Pause, THistoryPause::Locked);
    EXPECT_NE(History().Status().LastError.find(File), std::string::npos)
        << History().Status().LastError;
    History().Record("Alpha", Event(pmkApplication, "waited"));
    sqlite3_exec(Other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(Other);
    ASSERT_TRUE(History().Flush(Deadline));
    EXPECT_EQ(History().Status().State, THistoryRecorderState::Recording);
    EXPECT_EQ(History().Status().Written, 1u);
    EXPECT_EQ(History().Status().Dropped, 0u);
}

TEST_F(ShellHistoryTest, RecordingOffWritesNothingAndOnAgainRecords) {
    TShellHistorySettings Off;
    Off.Recording = false;
    History().Configure(Off);
    EXPECT_FALSE(History().Recording());
    EXPECT_EQ(History().Location(), "");
    History().Record("Alpha", Event(pmkApplication, "not kept"));
    EXPECT_EQ(History().Status().Dropped, 0u);
    EXPECT_EQ(History().StatusText(), "History: off");
    EXPECT_FALSE(std::filesystem::exists(DefaultFile()));

    History().Configure({});
    History().Record("Alpha", Event(pmkApplication, "kept"));
    ASSERT_TRUE(History().Flush(Deadline));
    // A change of limits starts a new recorder on the same file; the old
    // one is stopped in the background.
    TShellHistorySettings Limited;
    Limited.MaxAgeDays = 30;
    History().Configure(Limited);
    History().Record("Alpha", Event(pmkApplication, "kept too"));
    ASSERT_TRUE(History().Flush(Deadline));
    const THistoryFindings Found = Answer([&](auto Done) { History().Find({}, Done); });
    EXPECT_EQ(Found.Error, "");
    std::vector<std::string> Texts;
    for (const THistoryEvent& Event : Found.Events)
        Texts.push_back(Event.Text);
    EXPECT_EQ(Texts, (std::vector<std::string>{"kept", "kept too"}));
}

TEST_F(ShellHistoryTest, ASearchThatFailsAnswersWithItsErrorAndTheNewestSearchWins) {
    TShellHistorySettings Settings;
    Settings.Location = "sqlite:/dev/null/History.sqlite";
    Settings.Recording = false;
    History().Configure(Settings);
    const THistoryFindings Failed = Answer([&](auto Done) { History().Find({}, Done); });
    EXPECT_TRUE(Failed.Events.empty());
    EXPECT_NE(Failed.Error.find("/dev/null/History.sqlite"), std::string::npos) << Failed.Error;

    // Two searches at once: the first is answered only if it ended before
    // the second was asked, the second always.
    History().Configure({});
    std::vector<int> Order;
    History().Find({}, [&](THistoryFindings) { Order.push_back(1); });
    History().Find({}, [&](THistoryFindings Found) {
        EXPECT_EQ(Found.Error, "");
        Order.push_back(2);
    });
    EXPECT_TRUE(FDispatcher.PumpUntil([&] { return !Order.empty() && Order.back() == 2; }, 20000));
    FDispatcher.ProcessPending(0);
    EXPECT_TRUE(Order == std::vector<int>{2} || Order == (std::vector<int>{1, 2}));
}

// The calls view looks calls up on a lane of its own: its lookups and the
// History view's searches never replace one another.
TEST_F(ShellHistoryTest, SearchesOfTwoLanesAreEachAnswered) {
    History().Configure({});
    History().Record("Alpha", Event(pmkApplication, "one"));
    ASSERT_TRUE(History().Flush(Deadline));
    int ViewAnswers = 0;
    int LookupAnswers = 0;
    History().Find({}, [&](THistoryFindings Found) {
        EXPECT_EQ(Found.Error, "");
        ++ViewAnswers;
    });
    History().Find(
        {},
        [&](THistoryFindings Found) {
            EXPECT_EQ(Found.Error, "");
            ++LookupAnswers;
        },
        TShellHistory::TSearchLane::CallLookup);
    EXPECT_TRUE(
        FDispatcher.PumpUntil([&] { return ViewAnswers == 1 && LookupAnswers == 1; }, 20000));
}

TEST(HistoryLocationPassword, ThePasswordIsSplitOffAndPutBack) {
    struct TCase {
        const char* Location;
        const char* Bare;
        const char* Password;
    };
    const TCase Cases[] = {
        {"sqlite:/home/op/History.sqlite", "sqlite:/home/op/History.sqlite", ""},
        {"postgresql://op@127.0.0.1/history", "postgresql://op@127.0.0.1/history", ""},
        {"postgresql://op:s3cret@127.0.0.1:5433/history", "postgresql://op@127.0.0.1:5433/history",
         "s3cret"},
        {"postgres://op:a%40b%2Fc@db/h", "postgres://op@db/h", "a@b/c"},
        {"postgresql:///history?host=/run/pg&password=s3cret&sslmode=disable",
         "postgresql:///history?host=/run/pg&sslmode=disable", "s3cret"},
        {"postgresql://127.0.0.1/history?password=p%20w", "postgresql://127.0.0.1/history", "p w"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Location);
        const THistoryLocationParts Parts = SplitHistoryPassword(Case.Location);
        EXPECT_EQ(Parts.Location, Case.Bare);
        EXPECT_EQ(Parts.Password, Case.Password);
        // Put back, the password is where libpq reads it, and splits off again.
        const std::string Joined = JoinHistoryPassword(Parts.Location, Parts.Password);
        const THistoryLocationParts Again = SplitHistoryPassword(Joined);
        EXPECT_EQ(Again.Location, Case.Bare);
        EXPECT_EQ(Again.Password, Case.Password);
        if (*Case.Password) {
            EXPECT_NE(HistoryLocationForDisplay(Joined).find("***"), std::string::npos) << Joined;
        }
    }
    EXPECT_EQ(JoinHistoryPassword("postgresql://127.0.0.1/h?sslmode=disable", "x"),
              "postgresql://127.0.0.1/h?sslmode=disable&password=x");
}

// The shell feeds the history as one of its observers; a history that
// cannot be written changes nothing of what the trace windows show.
class ShellHistoryLiveTest : public ShellTest {
protected:
    ShellHistoryLiveTest() : History(Dispatcher, QuickOptions()) { Shell->AddRecordSink(History); }
    ~ShellHistoryLiveTest() override { Shell->RemoveRecordSink(History); }

    TShellHistory History;
};

TEST_F(ShellHistoryLiveTest, EveryPortEventIsRecordedAndAFailedHistoryLeavesTheWindowsAlone) {
    struct TCase {
        const char* Name;
        bool Damaged;
    };
    for (const TCase Case : {TCase{"recording", false}, TCase{"damaged file", true}}) {
        SCOPED_TRACE(Case.Name);
        const std::string File = Folder.File(std::string(Case.Name) + ".sqlite");
        if (Case.Damaged)
            WriteWholeFile(File, std::string(8192, 'Z'));
        TShellHistorySettings Settings;
        Settings.Location = "sqlite:" + File;
        History.Configure(Settings);
        const THistoryRecorderState Expected =
            Case.Damaged ? THistoryRecorderState::Off : THistoryRecorderState::Recording;
        ASSERT_TRUE(PollUntil([&] { return History.Status().State == Expected; }));
        const uint64_t DroppedBefore = History.Status().Dropped;

        TScriptedSystem& System = Add(std::string("Sys ") + Case.Name);
        TFakeWindow& Window = Open(PortOf(System, 0));
        Post(System, 0, pmkApplication, "with a window");
        Post(System, 1, pmkConversation, "without one");
        ASSERT_TRUE(PumpUntil([&] { return !Window.Lines.empty(); }));
        EXPECT_EQ(Window.Lines, std::vector<std::string>{"Appl with a window"});
        ASSERT_TRUE(PollUntil([&] {
            Dispatcher.ProcessPending();
            const THistoryRecorderStatus Now = History.Status();
            return Case.Damaged ? Now.Dropped == DroppedBefore + 2
                                : (History.Flush(Deadline) && Now.Written >= 2);
        }));
        if (!Case.Damaged) {
            std::optional<THistoryFindings> Found;
            THistoryCriteria Criteria;
            Criteria.System = System.Name;
            History.Find(Criteria, [&](THistoryFindings F) { Found = std::move(F); });
            ASSERT_TRUE(PumpUntil([&] { return Found.has_value(); }));
            std::vector<std::string> Texts;
            for (const THistoryEvent& Event : Found->Events)
                Texts.push_back(Event.Port + ": " + Event.Text);
            EXPECT_EQ(Texts,
                      (std::vector<std::string>{"Port 1: with a window", "Port 2: without one"}));
        }
        Shell->RemoveSystem(System);
    }
}

// A window that lags skips its backlog; the history, fed off the main
// thread, keeps every event all the same.
TEST_F(ShellHistoryLiveTest, ALaggingWindowSkipsItsBacklogWhileTheHistoryKeepsEveryEvent) {
    TShellHistorySettings Chosen;
    Chosen.Location = "sqlite:" + Folder.File("lagging.sqlite");
    History.Configure(Chosen);
    Settings.WindowLagLimit->SetInteger(3600);
    TScriptedSystem& System = Add("Lagging");
    TFakeWindow& Window = Open(PortOf(System, 0));
    // The main thread is held while the events come; they waited two hours.
    std::vector<std::string> Posted;
    for (int I = 0; I < 20; ++I) {
        TPortMonitorEvent Event;
        Event.Kind = pmkApplication;
        Event.Port = System.Monitor->GetPort(0);
        Event.Text = "late " + std::to_string(I);
        Event.Time = EventTime;
        Event.Arrived = PortEventClockNs() - int64_t(2) * 3600 * 1000000000;
        Posted.push_back("Port 1: " + Event.Text);
        System.Monitor->PostEvent(std::move(Event));
    }
    ASSERT_TRUE(
        PollUntil([&] { return History.Flush(Deadline) && History.Status().Written == 20; }));
    ASSERT_TRUE(PumpUntil([&] { return !Window.Lines.empty(); }));
    EXPECT_EQ(Window.Lines, std::vector<std::string>{"Lagged 20 14:06:01-14:06:01"});
    std::optional<THistoryFindings> Found;
    THistoryCriteria Criteria;
    Criteria.System = System.Name;
    History.Find(Criteria, [&](THistoryFindings F) { Found = std::move(F); });
    ASSERT_TRUE(PumpUntil([&] { return Found.has_value(); }));
    std::vector<std::string> Texts;
    for (const THistoryEvent& Event : Found->Events)
        Texts.push_back(Event.Port + ": " + Event.Text);
    EXPECT_EQ(Texts, Posted);
}

} // namespace
} // namespace tessaline
