// The call history under load. Recording: events a second through the
// recorder into SQLite beside the floor (the same rows as bare prepared
// inserts in one transaction into a table without indexes), and into a local
// PostgreSQL beside its floor (COPY of the same rows into a plain table).
// Searching: the first page (100 rows) by number, by port and hour, and by
// words, over a large history; bytes per stored event as a counter.
//
// The searches run only with --history_events=N (N events stored in each
// engine once per run, in a temporary folder or database; 10000000 for the
// figures that count), since filling takes minutes. The PostgreSQL cases
// start a private server (see tests/history/PostgresScratchServer.h) and are
// skipped where none starts. Run with --benchmark_repetitions=5 for
// min/median/max.
#include "history/HistoryCallTracker.h"
#include "history/HistoryRecorder.h"
#include "history/SqliteHistoryStore.h"

#include "history/PostgresScratchServer.h" // tests/history

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <stdlib.h>
#include <system_error>
#include <thread>

namespace tessaline {
namespace {

using Clock = std::chrono::steady_clock;

// Start time of every event mix; the middle-of-history searches derive their start from it as
// StartUtcMs + (Events / 2) * 250, taking 250 ms as the average step between events.
constexpr int64_t StartUtcMs = 1797084000000; // 2026-12-12 14:00 UTC
constexpr int Systems = 2;
constexpr int PortsPerSystem = 48;
constexpr int RecordEvents = 200000;

// Application states for the "State - " texts, picked uniformly by index.
const char* const States[] = {"Menu!main", "Record!msg",    "Playback!Message 3",
                              "Login!pin", "Transfer!2040", "Greeting!busy",
                              "Hangup!",   "Fax!detect"};

// A day of a busy site: calls of about a dozen events on 96 ports, an event
// every 250 ms on average, texts from a vocabulary of 50,000 words.
class TEventMix {
public:
    // Each port runs its own small state machine in FLeft. When its counter is 0, the event opens
    // a call and sets the counter to 8..17. Each later event on that port decrements it, and the
    // one that reaches 0 ends the call. With a counter of 8, the port gives one opening event,
    // seven middle events and one ending event: nine in all.
    THistoryEvent Next() {
        // Picks one of the 96 ports uniformly, so calls on different ports interleave.
        const int Port = static_cast<int>(FRandom() % (Systems * PortsPerSystem));
        // Steps of 1..500 ms, 250.5 ms on average.
        FTime += 1 + static_cast<int64_t>(FRandom() % 500);
        THistoryEvent E;
        // Indexes 0..47 belong to "alpha" and 48..95 to "beta". For example, index 50 gives
        // "beta", "Port 3".
        E.System = Port < PortsPerSystem ? "alpha" : "beta";
        E.Port = "Port " + std::to_string(Port % PortsPerSystem + 1);
        E.UtcMs = FTime;
        E.OffsetMinutes = 60;
        // A reference, so the decrements below persist in FLeft.
        int& Left = FLeft[Port];
        if (Left == 0) {
            E.Kind = pmkCall;
            // The trunk is the port's index across both systems (0..95), not its number within one
            // system.
            E.Trunk = Port;
            // Calling numbers are seven digits, 2000000..2999999; dialed numbers are 5000..5099.
            E.CallingNumber = std::to_string(2000000 + FRandom() % 1000000);
            E.DialedNumber = std::to_string(5000 + FRandom() % 100);
            // About one call in four carries a forwarded number.
            if (FRandom() % 4 == 0)
                E.ForwardedNumber = std::to_string(7000 + FRandom() % 1000);
            E.Reason = 2;
            E.Origin = 1;
            Left = 8 + static_cast<int>(FRandom() % 10);
            return E;
        }
        // The ending event carries only CallEnded and no text.
        if (--Left == 0) {
            E.Kind = pmkCall;
            E.CallEnded = true;
            return E;
        }
        // Middle events split evenly across the four texts: case 0, cases 1 and 2, and the default
        // case for 3.
        switch (FRandom() % 4) {
        case 0:
            E.Kind = pmkApplication;
            E.Text = std::string("State - ") + States[FRandom() % std::size(States)];
            break;
        case 1: {
            E.Kind = pmkConversation;
            // Prompt numbers 0..1999. The "w" words run from w0 to w49999, and the rare-word
            // search looks for one of them.
            const auto Prompt = FRandom() % 2000;
            E.Text = "Prompt Name - /var/prompts/en/" + std::to_string(Prompt) + ".wav";
            E.PromptText =
                "Prompt " + std::to_string(Prompt) + " says w" + std::to_string(FRandom() % 50000);
            break;
        }
        case 2:
            E.Kind = pmkDisplay;
            E.Text = "Msg " + std::to_string(FRandom() % 40) + " of 40 new";
            break;
        default:
            E.Kind = pmkApplication;
            // The text the common-word search looks for.
            E.Text = "Caller pressed " + std::to_string(FRandom() % 10) + " at w" +
                     std::to_string(FRandom() % 50000);
        }
        return E;
    }

private:
    // A fixed seed, so every TEventMix yields the same sequence and the recording cases and large
    // histories see the same events.
    std::mt19937_64 FRandom{42};
    int64_t FTime = StartUtcMs;
    // Events still to come in each port's open call; 0 means no call is open.
    int FLeft[Systems * PortsPerSystem] = {};
};

const std::vector<THistoryEvent>& RecordBatch() {
    // Built once on first use and shared, so every recording case writes exactly the same 200,000
    // events.
    static const std::vector<THistoryEvent> Events = [] {
        TEventMix Mix;
        std::vector<THistoryEvent> V;
        V.reserve(RecordEvents);
        for (int I = 0; I < RecordEvents; ++I)
            V.push_back(Mix.Next());
        return V;
    }();
    return Events;
}

// This run's files, in a folder of its own removed at the end.
class TScratchFolder {
public:
    TScratchFolder() {
        std::string Pattern = "/tmp/tessaline-history-bench-XXXXXX";
        // mkdtemp fills in the XXXXXX in place. On failure FPath stays empty and the destructor
        // removes nothing.
        if (mkdtemp(Pattern.data()))
            FPath = Pattern;
    }
    ~TScratchFolder() {
        // The error_code overload keeps a failed removal from throwing during static destruction.
        std::error_code Ignored;
        if (!FPath.empty())
            std::filesystem::remove_all(FPath, Ignored);
    }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

std::string ScratchFile(const std::string& Name) {
    // Static, so one folder serves the whole process and is removed at exit.
    static TScratchFolder Folder;
    const std::string Path = Folder.Path() + "/" + Name;
    // Also removes SQLite's -wal and -shm side files, so each case starts from an empty database.
    // Removing a file that does not exist is not an error.
    for (const char* Suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(Path + Suffix);
    return Path;
}

void AddRate(benchmark::State& State, double Seconds, size_t Events) {
    // Required because HISTORY_BENCH selects manual timing.
    State.SetIterationTime(Seconds);
    // For example, 200,000 events in 2.5 s report 80,000 events a second.
    State.counters["events_per_s"] = benchmark::Counter(static_cast<double>(Events) / Seconds);
}

THistoryRecorderOptions RecordOptions() {
    THistoryRecorderOptions Options;
    // Gives the recorder a queue limit of 1 GiB (1 << 30 bytes).
    Options.MaxQueueBytes = size_t{1} << 30;
    return Options;
}

// Everything through the recorder, from the first Record to the last event
// stored. The events are copied beforehand (making them is the source's part)
// and the store is opened before the clock starts.
void RecordAll(benchmark::State& State, const std::string& Location) {
    // A copy, because Record takes its events by move and the shared batch must stay intact for
    // later cases.
    std::vector<THistoryEvent> Events = RecordBatch();
    THistoryRecorder Recorder(Location, RecordOptions());
    // Waits up to 30 s while the recorder still reports Opening, so opening stays outside the
    // timed span. Past 30 s, timing starts anyway.
    const auto Opening = Clock::now() + std::chrono::seconds(30);
    while (Recorder.Status().State == THistoryRecorderState::Opening && Clock::now() < Opening)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto Started = Clock::now();
    for (auto& E : Events)
        Recorder.Record(std::move(E));
    // Waits up to five minutes for the queue to drain. A timeout marks the case as failed.
    if (!Recorder.Flush(std::chrono::minutes(5)))
        State.SkipWithError("the recorder did not finish");
    const double Seconds = std::chrono::duration<double>(Clock::now() - Started).count();
    const auto Status = Recorder.Status();
    // Every event must have been written, or the reported rate would be wrong.
    if (Status.Written != Events.size())
        State.SkipWithError(("not everything was written: " + Status.LastError).c_str());
    AddRate(State, Seconds, Events.size());
}

void BM_SqliteRecorder(benchmark::State& State) {
    for (auto _ : State)
        RecordAll(State, "sqlite:" + ScratchFile("record.sqlite"));
}

// The floor: the same rows as bare prepared inserts, one transaction, no index.
void BM_SqliteBareInserts(benchmark::State& State) {
    const auto& Events = RecordBatch();
    for (auto _ : State) {
        const std::string Path = ScratchFile("floor.sqlite");
        sqlite3* Db = nullptr;
        sqlite3_open(Path.c_str(), &Db);
        // Fifteen untyped columns with no index, one for each placeholder in the insert below.
        sqlite3_exec(Db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; CREATE TABLE e(utc_ms, "
                     "offset_min, system, port, kind, text, prompt_text, call_id, trunk, dialed, "
                     "calling, forwarded, reason, origin, call_ended)",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* S = nullptr;
        sqlite3_prepare_v2(Db, "INSERT INTO e VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &S,
                           nullptr);
        // SQLITE_STATIC means SQLite does not copy the text, so each string must live until the
        // step. They do, because they belong to the static batch.
        const auto Text = [&](int I, const std::string& V) {
            sqlite3_bind_text(S, I, V.data(), static_cast<int>(V.size()), SQLITE_STATIC);
        };
        // As in RecordAll, opening and preparing stay outside the timed span.
        const auto Started = Clock::now();
        // One transaction for all rows, so there is a single commit.
        sqlite3_exec(Db, "BEGIN", nullptr, nullptr, nullptr);
        for (const auto& E : Events) {
            sqlite3_bind_int64(S, 1, E.UtcMs);
            sqlite3_bind_int(S, 2, E.OffsetMinutes);
            Text(3, E.System);
            Text(4, E.Port);
            sqlite3_bind_int(S, 5, E.Kind);
            Text(6, E.Text);
            Text(7, E.PromptText);
            sqlite3_bind_int64(S, 8, E.CallId);
            sqlite3_bind_int(S, 9, E.Trunk);
            Text(10, E.DialedNumber);
            Text(11, E.CallingNumber);
            Text(12, E.ForwardedNumber);
            sqlite3_bind_int(S, 13, E.Reason);
            sqlite3_bind_int(S, 14, E.Origin);
            sqlite3_bind_int(S, 15, E.CallEnded);
            sqlite3_step(S);
            // Reset lets the statement run again. Every column is bound afresh on each row, so no
            // value carries over.
            sqlite3_reset(S);
        }
        sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr);
        // The time covers everything up to COMMIT, but not finalising or closing.
        AddRate(State, std::chrono::duration<double>(Clock::now() - Started).count(),
                Events.size());
        sqlite3_finalize(S);
        sqlite3_close(Db);
    }
}

// One private server for the PostgreSQL cases.
test::TPostgresScratchServer* PostgresServer() {
    // Started on first use only. If Open fails, the reason is printed and a null pointer is
    // cached, so every PostgreSQL case skips without trying again.
    static std::unique_ptr<test::TPostgresScratchServer> Server = [] {
        auto S = std::make_unique<test::TPostgresScratchServer>();
        if (!S->Open()) {
            std::fprintf(stderr, "No PostgreSQL server: %s\n", S->WhyNot().c_str());
            return std::unique_ptr<test::TPostgresScratchServer>();
        }
        return S;
    }();
    return Server.get();
}

void BM_PostgresRecorder(benchmark::State& State) {
    auto* Server = PostgresServer();
    if (!Server) {
        State.SkipWithError("no PostgreSQL server");
        return;
    }
    for (auto _ : State)
        RecordAll(State, Server->Uri(Server->CreateDatabase()));
}

// The floor: COPY of the same rows (text form) into a plain table.
void BM_PostgresCopy(benchmark::State& State) {
    auto* Server = PostgresServer();
    if (!Server) {
        State.SkipWithError("no PostgreSQL server");
        return;
    }
    const auto& Events = RecordBatch();
    for (auto _ : State) {
        // The table's column order is the field order of each text row written below.
        const std::string Database = Server->CreateDatabase();
        Server->Sql(Database,
                    "CREATE TABLE e(utc_ms bigint, offset_min integer, kind smallint, call_id "
                    "bigint, system text, port text, text text, prompt_text text, dialed text, "
                    "calling text, forwarded text, trunk integer, reason integer, origin integer, "
                    "call_ended boolean)");
        PGconn* Conn = PQconnectdb((Server->Uri(Database)).c_str());
        const auto Started = Clock::now();
        // COPY in its default text form: fields separated by tabs, one row per line, and "t"/"f"
        // for the boolean. Empty strings arrive as empty text, not NULL.
        PQclear(PQexec(Conn, "COPY e FROM STDIN"));
        std::string Chunk;
        for (const auto& E : Events) {
            Chunk += std::to_string(E.UtcMs) + '\t' + std::to_string(E.OffsetMinutes) + '\t' +
                     std::to_string(static_cast<int>(E.Kind)) + '\t' + std::to_string(E.CallId) +
                     '\t' + E.System + '\t' + E.Port + '\t' + E.Text + '\t' + E.PromptText + '\t' +
                     E.DialedNumber + '\t' + E.CallingNumber + '\t' + E.ForwardedNumber + '\t' +
                     std::to_string(E.Trunk) + '\t' + std::to_string(E.Reason) + '\t' +
                     std::to_string(E.Origin) + '\t' + (E.CallEnded ? "t" : "f") + '\n';
            // Sends the data in pieces of just over 256 KiB, so the buffer stays small.
            if (Chunk.size() > 256 * 1024) {
                PQputCopyData(Conn, Chunk.data(), static_cast<int>(Chunk.size()));
                Chunk.clear();
            }
        }
        // The remainder, which may be empty.
        PQputCopyData(Conn, Chunk.data(), static_cast<int>(Chunk.size()));
        PQputCopyEnd(Conn, nullptr);
        // Every result must be drained after the copy ends before the connection is finished.
        while (PGresult* R = PQgetResult(Conn))
            PQclear(R);
        AddRate(State, std::chrono::duration<double>(Clock::now() - Started).count(),
                Events.size());
        PQfinish(Conn);
    }
}

// Events in each large history (--history_events); 0: no searches.
int64_t LargeEvents = 0;

// Fills a store with Count events of the mix (call ids and summaries as the
// recorder makes them), in transactions of 50,000.
void FillLarge(THistoryStore& Store, int64_t Count) {
    // Same seed as RecordBatch, so a large history starts with the same events.
    TEventMix Mix;
    THistoryCallTracker Calls;
    std::vector<THistoryEvent> Batch;
    for (int64_t I = 0; I < Count; ++I) {
        Batch.push_back(Mix.Next());
        Calls.Track(Batch.back());
        // Writes every 50,000 events plus the remainder. For example, 120,000 events go as 50,000,
        // 50,000 and 20,000.
        if (Batch.size() == 50000 || I + 1 == Count) {
            // Each batch goes with the call summaries the tracker collected since the previous
            // write.
            Store.Write(Batch, Calls.TakeChanged());
            Batch.clear();
        }
    }
}

struct TLargeHistory {
    std::unique_ptr<THistoryStore> Store;
    int64_t Events = 0;
    int64_t Bytes = 0;
    std::string Number; // a calling number of a call in the middle
};

TLargeHistory MakeLarge(const std::string& Location, int64_t Events) {
    TLargeHistory H;
    H.Events = Events;
    const auto Started = Clock::now();
    H.Store = OpenHistoryStore(Location);
    FillLarge(*H.Store, Events);
    // As the recorder's regular pruning leaves it: statistics up to date.
    H.Store->Prune(0, 0);
    H.Bytes = H.Store->SizeBytes();
    THistoryCriteria Middle;
    Middle.Calls = true;
    // An estimate of the middle's time. For 10,000,000 events it is 5,000,000 × 250 ms, or
    // 1,250,000 s after the start.
    Middle.SinceUtcMs = StartUtcMs + (Events / 2) * 250;
    Middle.Count = 1;
    // at(0) throws if no call is found from that time on.
    H.Number = H.Store->Search(Middle).Calls.at(0).Call.CallingNumber;
    std::fprintf(stderr, "%s: %lld events stored in %.0f s, %.1f bytes each\n",
                 H.Store->DisplayName().c_str(), static_cast<long long>(Events),
                 std::chrono::duration<double>(Clock::now() - Started).count(),
                 static_cast<double>(H.Bytes) / static_cast<double>(Events));
    return H;
}

TLargeHistory& LargeSqlite() {
    // Filled on the first SQLite search and kept for every later search in the run.
    static TLargeHistory H = MakeLarge("sqlite:" + ScratchFile("large.sqlite"), LargeEvents);
    return H;
}

TLargeHistory* LargePostgres() {
    // Null when no server could start, and cached either way.
    static std::unique_ptr<TLargeHistory> H = []() -> std::unique_ptr<TLargeHistory> {
        auto* Server = PostgresServer();
        if (!Server)
            return nullptr;
        return std::make_unique<TLargeHistory>(
            MakeLarge(Server->Uri(Server->CreateDatabase()), LargeEvents));
    }();
    return H.get();
}

// The values 0..4 are what DenseRange passes as range(0).
enum TSearch { ByNumber, ByPortAndHour, ByRareWord, ByCommonWord, CallsByNumber };

THistoryCriteria CriteriaFor(TSearch Search, const TLargeHistory& H) {
    THistoryCriteria C;
    C.Count = 100;
    switch (Search) {
    case ByNumber:
        C.Number = H.Number;
        break;
    case ByPortAndHour:
        C.System = "alpha";
        C.Ports = {"Port 7"};
        C.SinceUtcMs = StartUtcMs + (H.Events / 2) * 250;
        // A one-hour window.
        C.UntilUtcMs = *C.SinceUtcMs + 3600000;
        break;
    case ByRareWord:
        C.Text = "w31337";
        break;
    case ByCommonWord:
        C.Text = "caller pressed";
        break;
    case CallsByNumber:
        C.Calls = true;
        C.Number = H.Number;
        break;
    }
    return C;
}

void RunSearch(benchmark::State& State, TLargeHistory& H) {
    // The argument chosen by DenseRange selects the search.
    const auto Criteria = CriteriaFor(static_cast<TSearch>(State.range(0)), H);
    size_t Rows = 0;
    for (auto _ : State) {
        const auto Started = Clock::now();
        const auto Page = H.Store->Search(Criteria);
        // Only the search itself is timed. Rows keeps the last iteration's page size.
        State.SetIterationTime(std::chrono::duration<double>(Clock::now() - Started).count());
        Rows = Page.Events.size() + Page.Calls.size();
    }
    State.counters["rows"] = benchmark::Counter(static_cast<double>(Rows));
    State.counters["stored_events"] = benchmark::Counter(static_cast<double>(H.Events));
    State.counters["bytes_per_event"] =
        benchmark::Counter(static_cast<double>(H.Bytes) / static_cast<double>(H.Events));
}

void BM_SqliteSearch(benchmark::State& State) {
    RunSearch(State, LargeSqlite());
}

void BM_PostgresSearch(benchmark::State& State) {
    auto* H = LargePostgres();
    if (!H) {
        State.SkipWithError("no PostgreSQL server");
        return;
    }
    RunSearch(State, *H);
}

double Min(const std::vector<double>& V) {
    return *std::min_element(V.begin(), V.end());
}
double Max(const std::vector<double>& V) {
    return *std::max_element(V.begin(), V.end());
}

// Manual timing for every case. Min and max are added when --benchmark_repetitions is given.
#define HISTORY_BENCH(Name)                                                                        \
    BENCHMARK(Name)                                                                                \
        ->UseManualTime()                                                                          \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->ComputeStatistics("min", Min)                                                            \
        ->ComputeStatistics("max", Max)

// The recording cases write the whole batch once per repetition. The search cases are registered
// in main only when a history size is given.
HISTORY_BENCH(BM_SqliteRecorder)->Iterations(1);
HISTORY_BENCH(BM_SqliteBareInserts)->Iterations(1);
HISTORY_BENCH(BM_PostgresRecorder)->Iterations(1);
HISTORY_BENCH(BM_PostgresCopy)->Iterations(1);

} // namespace
} // namespace tessaline

int main(int argc, char** argv) {
    using namespace tessaline;
    // This program's own flag, taken out before the library reads the rest.
    const std::string Flag = "--history_events=";
    // Removes the program's own flag from argv in place, keeping the others in order.
    // "--history_events=10000000" sets LargeEvents to 10,000,000. A negative value becomes 0, and
    // so does text that atoll cannot parse.
    int Kept = 1;
    for (int I = 1; I < argc; ++I) {
        const std::string Argument = argv[I];
        if (Argument.starts_with(Flag))
            LargeEvents = std::max<int64_t>(0, std::atoll(Argument.c_str() + Flag.size()));
        else
            argv[Kept++] = argv[I];
    }
    // Shrinks the argument count so the library sees only the arguments that were kept.
    argc = Kept;
    // Each search engine runs all five searches, ten times each.
    if (LargeEvents > 0)
        for (auto [Name, Run] : {std::pair{"BM_SqliteSearch", &BM_SqliteSearch},
                                 std::pair{"BM_PostgresSearch", &BM_PostgresSearch}})
            benchmark::RegisterBenchmark(Name, Run)
                ->DenseRange(ByNumber, CallsByNumber)
                ->Iterations(10)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->ComputeStatistics("min", Min)
                ->ComputeStatistics("max", Max);
    benchmark::Initialize(&argc, argv);
    // Any argument the library did not take makes the program exit with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
