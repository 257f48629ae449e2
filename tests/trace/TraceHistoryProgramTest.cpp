// The real tessaline-trace recording what it watches of the real tolva-sim
// into a call history, and searching that history again: by system, time,
// port, kind, number and words, events and call summaries, in both formats;
// the exit status of a history that cannot be opened or that did not take
// every event, and a shared PostgreSQL history (a private server, where one
// can start).
#include "TraceTestSupport.h"

#include "history/SqliteHistoryStore.h"
#include "tests/history/PostgresScratchServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cctype>
#include <filesystem>
#include <map>
#include <netinet/in.h>
#include <regex>
#include <set>
#include <sqlite3.h>
#include <sys/socket.h>

namespace tessaline::test {
namespace {

using TArgs = std::vector<std::string>;
using TObject = std::map<std::string, std::string>;

// One flat JSON object as the history writes it (strings, numbers, true and
// false); nullopt when the line is not such an object. Values keep their
// text, strings unescaped.
std::optional<TObject> ParseFlatJson(const std::string& Line) {
    size_t At = 0;
    const auto Skip = [&] {
        while (At < Line.size() && std::isspace(static_cast<unsigned char>(Line[At])))
            ++At;
    };
    const auto ReadString = [&](std::string& Out) {
        if (At >= Line.size() || Line[At] != '"')
            return false;
        for (++At; At < Line.size(); ++At) {
            const char C = Line[At];
            if (C == '"') {
                ++At;
                return true;
            }
            if (static_cast<unsigned char>(C) < 0x20)
                return false;
            if (C != '\\') {
                Out += C;
                continue;
            }
            if (++At >= Line.size())
                return false;
            const char E = Line[At];
            if (E == 'u') {
                if (At + 4 >= Line.size())
                    return false;
                for (int I = 1; I <= 4; ++I)
                    if (!std::isxdigit(static_cast<unsigned char>(Line[At + I])))
                        return false;
                Out += "\\u" + Line.substr(At + 1, 4);
                At += 4;
            } else if (std::string("\"\\/bfnrt").find(E) != std::string::npos)
                Out += E == 'n' ? '\n' : E == 't' ? '\t' : E == 'r' ? '\r' : E;
            else
                return false;
        }
        return false;
    };
    TObject Object;
    Skip();
    if (At >= Line.size() || Line[At++] != '{')
        return std::nullopt;
    for (;;) {
        Skip();
        std::string Key, Value;
        if (!ReadString(Key))
            return std::nullopt;
        Skip();
        if (At >= Line.size() || Line[At++] != ':')
            return std::nullopt;
        Skip();
        if (At < Line.size() && Line[At] == '"') {
            if (!ReadString(Value))
                return std::nullopt;
        } else {
            static const std::regex Literal(R"(^(-?\d+(\.\d+)?([eE][-+]?\d+)?|true|false))");
            std::smatch Match;
            const std::string Rest = Line.substr(At);
            if (!std::regex_search(Rest, Match, Literal))
                return std::nullopt;
            Value = Match.str();
            At += Value.size();
        }
        if (!Object.emplace(Key, Value).second)
            return std::nullopt;
        Skip();
        if (At < Line.size() && Line[At] == ',') {
            ++At;
            continue;
        }
        if (At < Line.size() && Line[At] == '}') {
            ++At;
            Skip();
            return At == Line.size() ? std::optional(Object) : std::nullopt;
        }
        return std::nullopt;
    }
}

// A loopback port on which nobody listens: bound, read, and let go again.
uint16_t UnusedLoopbackPort() {
    const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Length = sizeof Address;
    EXPECT_EQ(::bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
    EXPECT_EQ(::getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length), 0);
    ::close(Socket);
    return ntohs(Address.sin_port);
}

std::string Lower(std::string Text) {
    for (char& C : Text)
        C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return Text;
}

// One simulated tool server and one recording of it for the whole suite.
class TraceHistoryProgramTest : public TSimulatedToolServerSuite {
protected:
    static void SetUpTestSuite() {
        StartSuite({"--duration", "300", "--rate", "400", "--ports", "4", "--user", "operator",
                    "--password", "secret"});
        if (Address.empty())
            return;
        History = "sqlite:" + Folder->File("history.sqlite");
        // Written and recorded at once: what it writes is what was recorded.
        const TTraceResult Run = Trace(Watch({"--record", History, "--count", "400", "--prompts"}));
        ASSERT_EQ(Run.Status, 0) << Run.Errors;
        ASSERT_EQ(Run.Errors, "");
        Recorded = new std::vector<std::string>(LinesOf(Run.Output));
        ASSERT_EQ(Recorded->size(), 400U);
    }
    static void TearDownTestSuite() {
        delete Recorded;
        Recorded = nullptr;
        EndSuite();
    }
    void SetUp() override {
        if (!Recorded || Recorded->size() != 400)
            GTEST_FAIL() << "the suite's recording failed";
    }

    static TArgs Watch(TArgs More) {
        TArgs Args{"--remote", Address, "--user", "operator", "--password", "secret"};
        Args.insert(Args.end(), More.begin(), More.end());
        return Args;
    }
    // A search of the suite's history; its JSON objects, each checked to parse.
    static std::vector<TObject> Search(TArgs More, const std::string& Location = History) {
        TArgs Args{"--history", Location, "--format", "jsonl"};
        Args.insert(Args.end(), More.begin(), More.end());
        const TTraceResult Run = Trace(Args);
        EXPECT_EQ(Run.Status, 0) << Run.Errors;
        EXPECT_EQ(Run.Errors, "");
        std::vector<TObject> Objects;
        for (const std::string& Line : LinesOf(Run.Output)) {
            const std::optional<TObject> Object = ParseFlatJson(Line);
            EXPECT_TRUE(Object) << "not a JSON object: " << Line;
            if (Object)
                Objects.push_back(*Object);
        }
        return Objects;
    }

    static inline std::string History;
    static inline std::vector<std::string>* Recorded = nullptr;
};

// The log lines the history gives back are the lines the trace wrote, in order.
TEST_F(TraceHistoryProgramTest, GivesBackWhatItRecordedAsTheSameLogLines) {
    const TTraceResult Run = Trace({"--history", History});
    ASSERT_EQ(Run.Status, 0) << Run.Errors;
    EXPECT_EQ(LinesOf(Run.Output), *Recorded);

    const TTraceResult Some = Trace({"--history", History, "--count", "25"});
    ASSERT_EQ(Some.Status, 0) << Some.Errors;
    EXPECT_EQ(LinesOf(Some.Output),
              std::vector<std::string>(Recorded->begin(), Recorded->begin() + 25));
}

// Every criterion on its own: what it finds all holds, and what it finds is
// all there is (set against the unfiltered history).
TEST_F(TraceHistoryProgramTest, FindsEventsBySystemTimePortKindAndWords) {
    const std::vector<TObject> All = Search({});
    ASSERT_EQ(All.size(), 400U);
    for (const TObject& Event : All)
        EXPECT_EQ(Event.at("System"), Address) << "the tool server's HOST:PORT names the system";

    std::string Words; // of a display text, e.g. "Recording message for mailbox 2249"
    for (const TObject& Event : All)
        if (Event.at("Kind") == "Disp" && Event.at("Text").find(' ') != std::string::npos) {
            Words = Event.at("Text");
            break;
        }
    ASSERT_NE(Words, "") << "the simulated calls show display texts";

    using THolds = std::function<bool(const TObject&)>;
    struct TCase {
        TArgs Args;
        THolds Holds;
    };
    const TCase Cases[] = {
        {{"--system", Address}, [](auto&) { return true; }},
        {{"--system", "127.0.0.2:16410"}, [](auto&) { return false; }},
        {{"--since", "2000-01-01"}, [](auto&) { return true; }},
        {{"--since", "2199-01-01T00:00"}, [](auto&) { return false; }},
        {{"--until", "2000-01-01 00:00:00"}, [](auto&) { return false; }},
        {{"--ports", "Port 2,Port 4"},
         [](auto& E) { return E.at("Port") == "Port 2" || E.at("Port") == "Port 4"; }},
        {{"--kinds", "Call,disp"},
         [](auto& E) { return E.at("Kind") == "Call" || E.at("Kind") == "Disp"; }},
        {{"--ports", "Port 1", "--kinds", "Conv"},
         [](auto& E) { return E.at("Port") == "Port 1" && E.at("Kind") == "Conv"; }},
        {{"--text", Lower(Words)},
         [&](auto& E) {
             for (std::string Word; const char C : Words + " ") {
                 if (C != ' ') {
                     Word += C;
                     continue;
                 }
                 if (!std::regex_search(
                         E.at("Text"), std::regex("(^|\\W)" + Word + "(\\W|$)", std::regex::icase)))
                     return false;
                 Word.clear();
             }
             return true;
         }},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(testing::PrintToString(Case.Args));
        const std::vector<TObject> Found = Search(Case.Args);
        size_t Expected = 0;
        for (const TObject& Event : All)
            Expected += Case.Holds(Event) ? 1 : 0;
        EXPECT_EQ(Found.size(), Expected);
        for (const TObject& Event : Found)
            EXPECT_TRUE(Case.Holds(Event)) << Event.at("Port") << " " << Event.at("Text");
    }
}

// A number finds the calls that had it in any of their three numbers, and
// every event of those calls; --calls gives their summaries.
TEST_F(TraceHistoryProgramTest, FindsCallsAndTheirEventsByNumber) {
    const std::vector<TObject> Calls = Search({"--calls"});
    ASSERT_FALSE(Calls.empty());
    for (const TObject& Call : Calls) {
        EXPECT_EQ(Call.at("System"), Address);
        EXPECT_TRUE(std::regex_match(Call.at("Start"),
                                     std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})")))
            << Call.at("Start");
    }
    std::vector<TObject> CallEvents = Search({"--kinds", "Call"});
    ASSERT_FALSE(CallEvents.empty());
    std::vector<std::string> Numbers;
    for (const char* Field : {"CallingNumber", "DialedNumber", "ForwardedNumber"})
        for (const TObject& Event : CallEvents)
            if (!Event.at(Field).empty()) {
                Numbers.push_back(Event.at(Field));
                break;
            }
    ASSERT_FALSE(Numbers.empty());

    const auto HasNumber = [](const TObject& Object, const std::string& Number) {
        return Object.at("CallingNumber") == Number || Object.at("DialedNumber") == Number ||
               Object.at("ForwardedNumber") == Number;
    };
    for (const std::string& Number : Numbers) {
        SCOPED_TRACE(Number);
        const std::vector<TObject> Found = Search({"--calls", "--number", Number});
        size_t Expected = 0;
        for (const TObject& Call : Calls)
            Expected += HasNumber(Call, Number) ? 1 : 0;
        EXPECT_EQ(Found.size(), Expected);
        for (const TObject& Call : Found)
            EXPECT_TRUE(HasNumber(Call, Number));

        // The events: the new-call events carry the number; the calls' other
        // events come with them, on the same ports.
        const std::vector<TObject> Events = Search({"--number", Number});
        std::set<std::string> Ports;
        size_t NewCalls = 0;
        for (const TObject& Event : Events) {
            Ports.insert(Event.at("Port"));
            if (Event.at("Kind") == "Call" && Event.at("CallEnded") == "false") {
                EXPECT_TRUE(HasNumber(Event, Number));
                ++NewCalls;
            }
        }
        EXPECT_EQ(NewCalls, Expected);
        EXPECT_GT(Events.size(), NewCalls) << "a call's other events are found with it";
        for (const TObject& Call : Found)
            EXPECT_TRUE(Ports.contains(Call.at("Port")));
    }
    EXPECT_EQ(Search({"--calls", "--number", "0000000000"}).size(), 0U);

    const TTraceResult Log = Trace({"--history", History, "--calls", "--count", "3"});
    ASSERT_EQ(Log.Status, 0) << Log.Errors;
    const std::vector<std::string> Lines = LinesOf(Log.Output);
    ASSERT_EQ(Lines.size(), 3U);
    for (const std::string& Line : Lines)
        EXPECT_EQ(Line.rfind("\"" + Address + "\",\"Port ", 0), 0U) << Line;
}

// --quiet records without writing; the prompts' texts are recorded as well.
TEST_F(TraceHistoryProgramTest, RecordsQuietly) {
    const std::string Quiet = "sqlite:" + Folder->File("quiet.sqlite");
    const TTraceResult Run = Trace(
        Watch({"--record", Quiet, "--quiet", "--count", "120", "--kinds", "Conv", "--prompts"}));
    ASSERT_EQ(Run.Status, 0) << Run.Errors;
    EXPECT_EQ(Run.Output, "");
    EXPECT_EQ(Run.Errors, "");
    const std::vector<TObject> Events = Search({}, Quiet);
    ASSERT_EQ(Events.size(), 120U);
    int Prompts = 0;
    for (const TObject& Event : Events) {
        EXPECT_EQ(Event.at("Kind"), "Conv");
        if (Event.at("Text").starts_with("Prompt Name - ")) {
            ++Prompts;
            EXPECT_TRUE(Event.contains("PromptText")) << Event.at("Text");
        }
    }
    EXPECT_GT(Prompts, 0) << "the simulated calls play prompts";
}

// A history that cannot be opened or reached ends the run at once with
// status 7 and one line, without a password; a bad command line with 2.
TEST_F(TraceHistoryProgramTest, ExitStatusForAHistoryThatCannotBeOpened) {
    const std::string Refused =
        "postgresql://rec:s3cret@127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/history";
    struct TCase {
        TArgs Args;
        int Status;
        std::string Error;
    };
    const TCase Cases[] = {
        {Watch({"--record", "sqlite:/proc/nonexistent/x"}), 7, "/proc/nonexistent/x"},
        {Watch({"--record", Refused, "--quiet"}), 7, "127.0.0.1"},
        {{"--history", "sqlite:/proc/nonexistent/x"}, 7, "/proc/nonexistent/x"},
        {{"--history", "sqlite:" + Folder->File("missing.sqlite")}, 7, "does not exist"},
        {{"--history", Refused, "--calls"}, 7, "127.0.0.1"},
        {{"--history", History, "--remote", Address}, 2, "exclude each other"},
        {{"--history", History, "--since", "last week"}, 2, "--since"},
        {Watch({"--record", "history.sqlite"}), 2, "--record"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(testing::PrintToString(Case.Args));
        const TTraceResult Run = Trace(Case.Args);
        EXPECT_EQ(Run.Status, Case.Status);
        EXPECT_EQ(Run.Output, "");
        EXPECT_EQ(Run.Errors.rfind("tessaline-trace: ", 0), 0U) << Run.Errors;
        EXPECT_NE(Run.Errors.find(Case.Error), std::string::npos) << Run.Errors;
        EXPECT_EQ(Run.Errors.find('\n'), Run.Errors.size() - 1) << "one line: " << Run.Errors;
        EXPECT_EQ(Run.Errors.find("s3cret"), std::string::npos) << Run.Errors;
    }
    EXPECT_FALSE(std::filesystem::exists(Folder->File("missing.sqlite")))
        << "a search makes no history";
}

// An event the run watched but could not record fails the run with status 7
// and one line, quiet or not: here the file stays locked by another program
// throughout (the recorder waits for it, and the run ends first).
TEST_F(TraceHistoryProgramTest, ExitStatus7WhenEventsWereNotRecorded) {
    const std::string Path = Folder->File("locked.sqlite");
    { TSqliteHistoryStore Create(Path); }
    sqlite3* Other = nullptr;
    ASSERT_EQ(sqlite3_open(Path.c_str(), &Other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(Other, "BEGIN EXCLUSIVE; UPDATE history_version SET version = version",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    for (const bool Quiet : {false, true}) {
        SCOPED_TRACE(Quiet ? "--quiet" : "writing");
        TArgs Args{"--record", "sqlite:" + Path, "--count", "30"};
        if (Quiet)
            Args.push_back("--quiet");
        const TTraceResult Run = Trace(Watch(Args));
        EXPECT_EQ(Run.Status, 7) << Run.Errors;
        EXPECT_EQ(LinesOf(Run.Output).size(), Quiet ? 0U : 30U);
        EXPECT_TRUE(std::regex_match(
            Run.Errors,
            std::regex("tessaline-trace: 30 events were not recorded \\(.*locked.*\\)\n")))
            << Run.Errors;
    }
    sqlite3_exec(Other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(Other);
}

// A shared history on a private PostgreSQL server: recorded and searched as
// the file; a server that goes away during the run costs the events it could
// not take, told in one line at the end (and in the status, 7), and
// monitoring goes on meanwhile.
TEST_F(TraceHistoryProgramTest, RecordsIntoAndSearchesPostgres) {
    TPostgresScratchServer Postgres;
    if (!Postgres.Open())
        GTEST_SKIP() << "No PostgreSQL server for this test: " << Postgres.WhyNot();
    const std::string Uri = Postgres.Uri(Postgres.CreateDatabase());

    const TTraceResult Run = Trace(Watch({"--record", Uri, "--count", "150"}));
    ASSERT_EQ(Run.Status, 0) << Run.Errors;
    EXPECT_EQ(Run.Errors, "");
    const TTraceResult Back = Trace({"--history", Uri});
    ASSERT_EQ(Back.Status, 0) << Back.Errors;
    EXPECT_EQ(LinesOf(Back.Output), LinesOf(Run.Output));
    EXPECT_FALSE(Search({"--calls", "--system", Address}, Uri).empty());

    // The server goes away while a run records: the run goes on, writing.
    const std::string Output = Folder->File("pg-out"), Errors = Folder->File("pg-err");
    TChildProgram Recording(TESSALINE_TRACE_PROGRAM, Watch({"--record", Uri}), Output, Errors);
    ASSERT_TRUE(PollUntil([&] { return LinesOf(ReadWholeFile(Output)).size() >= 20; }));
    ASSERT_TRUE(Postgres.Stop("immediate"));
    const size_t AtStop = LinesOf(ReadWholeFile(Output)).size();
    ASSERT_TRUE(PollUntil([&] { return LinesOf(ReadWholeFile(Output)).size() >= AtStop + 50; }));
    Recording.Signal(SIGINT);
    EXPECT_EQ(Recording.AwaitExit(), 7);
    const std::string Told = ReadWholeFile(Errors);
    EXPECT_TRUE(std::regex_match(
        Told, std::regex("tessaline-trace: [1-9]\\d* events were not recorded .*\n")))
        << Told;
}

} // namespace
// A shared history's retention, set in its database from the command line:
// what it set is written back; a server that cannot be reached is status 7.
TEST_F(TraceHistoryProgramTest, SetsTheRetentionOfASharedHistory) {
    TPostgresScratchServer Postgres;
    if (!Postgres.Open())
        GTEST_SKIP() << "No PostgreSQL server for this test: " << Postgres.WhyNot();
    const std::string Database = Postgres.CreateDatabase();
    const std::string Uri = Postgres.Uri(Database);
    const std::pair<TArgs, std::string> Cases[] = {
        {{"--days", "90", "--max-mb", "2048"}, "90 days, 2048 MB"},
        {{"--days", "0", "--max-mb", "500"}, "no limit by age, 500 MB"},
        {{"--days", "0", "--max-mb", "0"}, "everything is kept"},
    };
    for (const auto& [Limits, Told] : Cases) {
        SCOPED_TRACE(Told);
        TArgs Args{"--history-retention", Uri};
        Args.insert(Args.end(), Limits.begin(), Limits.end());
        const TTraceResult Set = Trace(Args);
        ASSERT_EQ(Set.Status, 0) << Set.Errors;
        EXPECT_EQ(Set.Output, "Retention of the history " + Uri + ": " + Told + "\n");
        EXPECT_EQ(Set.Errors, "");
        EXPECT_EQ(
            Postgres.Sql(Database, "SELECT max_age_days || ' ' || max_mb FROM history_retention"),
            Limits[1] + " " + Limits[3]);
    }
    const TTraceResult Away =
        Trace({"--history-retention", Postgres.NoServerUri(), "--days", "1", "--max-mb", "1"});
    EXPECT_EQ(Away.Status, 7);
    EXPECT_EQ(Away.Output, "");
    EXPECT_TRUE(std::regex_match(
        Away.Errors, std::regex("tessaline-trace: The history postgresql://rec:\\*\\*\\*@"
                                ".* cannot be reached: .*\n")))
        << Away.Errors;
    EXPECT_EQ(Trace({"--history-retention", "sqlite:/tmp/h.sqlite", "--days", "1", "--max-mb", "1"})
                  .Status,
              2);
}

} // namespace tessaline::test
