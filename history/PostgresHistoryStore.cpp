#include "history/PostgresHistoryStore.h"

#include "history/HistoryText.h"

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace tessaline {

namespace {

constexpr int SchemaVersion = 1;
constexpr int64_t MsPerDay = 86400000;

const char* const SchemaSql = R"(
CREATE TABLE IF NOT EXISTS history_version(version integer NOT NULL);
CREATE SEQUENCE IF NOT EXISTS history_event_ids CACHE 1000;
CREATE TABLE IF NOT EXISTS history_events(
    id bigint NOT NULL DEFAULT nextval('history_event_ids'),
    utc_ms bigint NOT NULL,
    offset_min integer NOT NULL,
    system text NOT NULL,
    port text NOT NULL,
    kind smallint NOT NULL,
    text text NOT NULL,
    prompt_text text NOT NULL,
    call_id bigint NOT NULL,
    trunk integer, dialed text, calling text, forwarded text,
    reason integer, origin integer, call_ended boolean,
    raw bytea,
    words tsvector GENERATED ALWAYS AS (to_tsvector('simple', text || ' ' || prompt_text)) STORED
) PARTITION BY RANGE (utc_ms);
CREATE INDEX IF NOT EXISTS history_events_time ON history_events(utc_ms);
CREATE INDEX IF NOT EXISTS history_events_port ON history_events(port, utc_ms);
CREATE INDEX IF NOT EXISTS history_events_call ON history_events(call_id) WHERE call_id <> 0;
CREATE INDEX IF NOT EXISTS history_events_words ON history_events USING gin(words);
CREATE TABLE IF NOT EXISTS history_calls(
    id bigint NOT NULL,
    system text NOT NULL,
    port text NOT NULL,
    start_ms bigint NOT NULL,
    end_ms bigint NOT NULL,
    offset_min integer NOT NULL,
    trunk integer NOT NULL,
    dialed text NOT NULL,
    calling text NOT NULL,
    forwarded text NOT NULL,
    reason integer NOT NULL,
    origin integer NOT NULL,
    last_state text NOT NULL,
    prompts integer NOT NULL,
    how_ended smallint NOT NULL,
    raw bytea,
    PRIMARY KEY (id, start_ms)
) PARTITION BY RANGE (start_ms);
CREATE INDEX IF NOT EXISTS history_calls_time ON history_calls(start_ms);
CREATE INDEX IF NOT EXISTS history_calls_port ON history_calls(port, start_ms);
CREATE INDEX IF NOT EXISTS history_calls_dialed ON history_calls(dialed);
CREATE INDEX IF NOT EXISTS history_calls_calling ON history_calls(calling);
CREATE INDEX IF NOT EXISTS history_calls_forwarded ON history_calls(forwarded);
)";

// Serialises schema changes of every instance sharing the database.
const char* const SchemaLock = "SELECT pg_advisory_xact_lock(7361402651)";

struct TResultDeleter {
    void operator()(PGresult* R) const { PQclear(R); }
};
using TResult = std::unique_ptr<PGresult, TResultDeleter>;

int64_t DayOf(int64_t UtcMs) {
    return UtcMs >= 0 ? UtcMs / MsPerDay : (UtcMs - MsPerDay + 1) / MsPerDay;
}

// "yyyymmdd" of a day since 1970-01-01.
std::string DayName(int64_t Day) {
    const int64_t Z = Day + 719468;
    const int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
    const int64_t Doe = Z - Era * 146097;
    const int64_t Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
    const int64_t Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
    const int64_t Mp = (5 * Doy + 2) / 153;
    const int64_t D = Doy - (153 * Mp + 2) / 5 + 1;
    const int64_t M = Mp < 10 ? Mp + 3 : Mp - 9;
    const int64_t Y = Yoe + Era * 400 + (M <= 2);
    char Buffer[48];
    std::snprintf(Buffer, sizeof Buffer, "%04d%02d%02d", static_cast<int>(Y), static_cast<int>(M),
                  static_cast<int>(D));
    return Buffer;
}

// A field of COPY's text format: backslash, tab and line breaks escaped.
void AppendCopyText(std::string& Line, const std::string& Utf8) {
    for (const char C : Utf8) {
        switch (C) {
        case '\\':
            Line += "\\\\";
            break;
        case '\t':
            Line += "\\t";
            break;
        case '\n':
            Line += "\\n";
            break;
        case '\r':
            Line += "\\r";
            break;
        default:
            Line += C;
        }
    }
}

void AppendCopyBytea(std::string& Line, const std::string& Bytes) {
    static constexpr char Hex[] = "0123456789abcdef";
    Line += "\\\\x";
    for (const char C : Bytes) {
        Line += Hex[static_cast<unsigned char>(C) >> 4];
        Line += Hex[static_cast<unsigned char>(C) & 15];
    }
}

// Adds the texts to the COPY line in their database form; true when all
// went in unchanged.
bool AppendTexts(std::string& Line, const std::vector<const std::string*>& Texts,
                 std::string& Scratch) {
    bool Exact = true;
    for (const auto* Text : Texts) {
        Exact = DatabaseText(*Text, Scratch) && Exact;
        AppendCopyText(Line, Scratch);
        Line += '\t';
    }
    return Exact;
}

std::string Utf8(const std::string& Bytes) {
    std::string Out;
    DatabaseText(Bytes, Out);
    return Out;
}

std::string HexToBytes(const char* Text) {
    std::string Out;
    if (!Text || Text[0] != '\\' || Text[1] != 'x')
        return Out;
    const auto Nibble = [](char C) {
        return C >= 'a' ? C - 'a' + 10 : C >= 'A' ? C - 'A' + 10 : C - '0';
    };
    for (const char* P = Text + 2; P[0] && P[1]; P += 2)
        Out += static_cast<char>(Nibble(P[0]) << 4 | Nibble(P[1]));
    return Out;
}

// Adds a parameter, returns "$n".
struct TParams {
    std::vector<std::string> Values;
    std::string Next(std::string Value) {
        Values.push_back(std::move(Value));
        return "$" + std::to_string(Values.size());
    }
};

bool HasParameter(const std::string& Uri, const std::string& Name) {
    const size_t Query = Uri.find('?');
    return Query != std::string::npos && (Uri.find("?" + Name + "=", Query) != std::string::npos ||
                                          Uri.find("&" + Name + "=", Query) != std::string::npos);
}

} // namespace

TPostgresHistoryStore::TPostgresHistoryStore(const std::string& Uri) : FUri(Uri) {
    // A server that stops answering must not hold the recorder for ever.
    for (const char* Default : {"connect_timeout=10", "keepalives_idle=10", "keepalives_interval=5",
                                "keepalives_count=3"}) {
        const std::string Name(Default, std::string_view(Default).find('='));
        if (!HasParameter(FUri, Name))
            FUri += (FUri.find('?') == std::string::npos ? "?" : "&") + std::string(Default);
    }
    Connect();
    try {
        CreateSchema();
    } catch (...) {
        PQfinish(FConn);
        FConn = nullptr;
        throw;
    }
}

TPostgresHistoryStore::~TPostgresHistoryStore() {
    PQfinish(FConn);
}

std::string TPostgresHistoryStore::DisplayName() const {
    return HistoryLocationForDisplay(FUri);
}

void TPostgresHistoryStore::Connect() {
    PQfinish(FConn);
    FKnownDays.clear();
    FConn = PQconnectdb(FUri.c_str());
    if (PQstatus(FConn) != CONNECTION_OK) {
        std::string Message = FConn ? PQerrorMessage(FConn) : "out of memory";
        while (!Message.empty() && (Message.back() == '\n' || Message.back() == ' '))
            Message.pop_back();
        PQfinish(FConn);
        FConn = nullptr;
        throw EHistoryUnavailable(
            Format("The history %s cannot be reached: %s", DisplayName(), Message));
    }
    PQsetClientEncoding(FConn, "UTF8");
    // Quiet "already exists" notices of the schema statements.
    PQsetNoticeProcessor(
        FConn, [](void*, const char*) {}, nullptr);
}

void TPostgresHistoryStore::Reconnect() {
    Connect();
    // The database may have been made afresh while it was away.
    CreateSchema();
}

void TPostgresHistoryStore::Fail(const std::string& What, const std::string& Detail) {
    std::string Message = Detail;
    while (!Message.empty() && (Message.back() == '\n' || Message.back() == ' '))
        Message.pop_back();
    Message = Format("The history %s %s: %s", DisplayName(), What, Message);
    if (!FConn || PQstatus(FConn) != CONNECTION_OK)
        throw EHistoryUnavailable(Message);
    throw EHistory(Message);
}

void TPostgresHistoryStore::Exec(const std::string& Sql) {
    if (!FConn)
        Fail("cannot be written", "not connected");
    TResult R(PQexec(FConn, Sql.c_str()));
    const auto Status = PQresultStatus(R.get());
    if (Status != PGRES_COMMAND_OK && Status != PGRES_TUPLES_OK) {
        const std::string Detail = PQerrorMessage(FConn);
        PQclear(PQexec(FConn, "ROLLBACK"));
        Fail("cannot be written", Detail);
    }
}

void TPostgresHistoryStore::CreateSchema() {
    // The connection's temporary table needs the schema: create it first.
    // Two programs starting at once wait for each other on the lock.
    Exec("BEGIN");
    Exec(SchemaLock);
    TResult Existing(PQexec(FConn, "SELECT to_regclass('history_version') IS NOT NULL"));
    const bool Exists = PQresultStatus(Existing.get()) == PGRES_TUPLES_OK &&
                        PQgetvalue(Existing.get(), 0, 0)[0] == 't';
    int Version = 0;
    if (Exists) {
        TResult V(PQexec(FConn, "SELECT coalesce(max(version), 0) FROM history_version"));
        if (PQresultStatus(V.get()) != PGRES_TUPLES_OK) {
            const std::string Detail = PQerrorMessage(FConn);
            PQclear(PQexec(FConn, "ROLLBACK"));
            Fail("cannot be opened", Detail);
        }
        Version = std::atoi(PQgetvalue(V.get(), 0, 0));
    }
    if (Version > SchemaVersion) {
        PQclear(PQexec(FConn, "ROLLBACK"));
        throw EHistoryUnavailable(Format(
            "The history %s was written by a newer program (version %d)", DisplayName(), Version));
    }
    if (Version < SchemaVersion) {
        Exec(SchemaSql);
        Exec("DELETE FROM history_version");
        Exec("INSERT INTO history_version(version) VALUES (1)");
    }
    Exec("COMMIT");
    // Calls come in through a session table and are merged, so a newer
    // summary of a stored call replaces the older one.
    Exec("CREATE TEMP TABLE IF NOT EXISTS history_calls_in (LIKE history_calls) "
         "ON COMMIT DELETE ROWS");
}

void TPostgresHistoryStore::EnsureDays(const std::set<int64_t>& Days) {
    std::string Sql;
    for (const int64_t Day : Days) {
        if (FKnownDays.contains(Day))
            continue;
        const std::string Name = DayName(Day);
        const std::string Range = "FOR VALUES FROM (" + std::to_string(Day * MsPerDay) + ") TO (" +
                                  std::to_string((Day + 1) * MsPerDay) + ")";
        Sql += "CREATE TABLE IF NOT EXISTS history_events_" + Name +
               " PARTITION OF history_events " + Range + ";";
        Sql += "CREATE TABLE IF NOT EXISTS history_calls_" + Name + " PARTITION OF history_calls " +
               Range + ";";
    }
    if (Sql.empty())
        return;
    Exec("BEGIN");
    Exec(SchemaLock);
    Exec(Sql);
    Exec("COMMIT");
    FKnownDays.insert(Days.begin(), Days.end());
}

void TPostgresHistoryStore::Write(const std::vector<THistoryEvent>& Events,
                                  const std::vector<THistoryCall>& Calls) {
    if (Events.empty() && Calls.empty())
        return;
    if (!FConn)
        Fail("cannot be written", "not connected");
    try {
        WriteOnce(Events, Calls);
    } catch (const EHistoryUnavailable&) {
        throw;
    } catch (const EHistory&) {
        // Another instance may have pruned a day this one still knew: learn
        // the days again and try once more.
        FKnownDays.clear();
        WriteOnce(Events, Calls);
    }
}

void TPostgresHistoryStore::WriteOnce(const std::vector<THistoryEvent>& Events,
                                      const std::vector<THistoryCall>& Calls) {
    std::set<int64_t> Days;
    for (const auto& E : Events)
        Days.insert(DayOf(E.UtcMs));
    for (const auto& C : Calls)
        Days.insert(DayOf(C.StartUtcMs));
    EnsureDays(Days);

    auto Copy = [this](const char* Sql, auto&& Rows) {
        TResult Start(PQexec(FConn, Sql));
        if (PQresultStatus(Start.get()) != PGRES_COPY_IN) {
            const std::string Detail = PQerrorMessage(FConn);
            PQclear(PQexec(FConn, "ROLLBACK"));
            Fail("cannot be written", Detail);
        }
        std::string Chunk;
        bool Ok = Rows(Chunk, [&] {
            if (PQputCopyData(FConn, Chunk.data(), static_cast<int>(Chunk.size())) != 1)
                return false;
            Chunk.clear();
            return true;
        });
        if (Ok && !Chunk.empty())
            Ok = PQputCopyData(FConn, Chunk.data(), static_cast<int>(Chunk.size())) == 1;
        PQputCopyEnd(FConn, Ok ? nullptr : "the batch could not be sent");
        TResult End(PQgetResult(FConn));
        const bool Done = PQresultStatus(End.get()) == PGRES_COMMAND_OK;
        // Drain the results of the COPY.
        while (TResult More{PQgetResult(FConn)})
            ;
        if (!Done || !Ok) {
            const std::string Detail = PQerrorMessage(FConn);
            PQclear(PQexec(FConn, "ROLLBACK"));
            Fail("cannot be written", Detail);
        }
    };

    Exec("BEGIN");
    std::string Scratch;
    if (!Events.empty()) {
        Copy("COPY history_events(utc_ms, offset_min, kind, call_id, system, port, text, "
             "prompt_text, dialed, calling, forwarded, trunk, reason, origin, call_ended, raw) "
             "FROM STDIN",
             [&](std::string& Line, auto&& Flush) {
                 for (const auto& E : Events) {
                     Line += std::to_string(E.UtcMs);
                     Line += '\t';
                     Line += std::to_string(E.OffsetMinutes);
                     Line += '\t';
                     Line += std::to_string(static_cast<int>(E.Kind));
                     Line += '\t';
                     Line += std::to_string(E.CallId);
                     Line += '\t';
                     const bool Call = E.Kind == pmkCall;
                     bool Exact =
                         AppendTexts(Line, {&E.System, &E.Port, &E.Text, &E.PromptText}, Scratch);
                     if (Call) {
                         Exact = AppendTexts(
                                     Line, {&E.DialedNumber, &E.CallingNumber, &E.ForwardedNumber},
                                     Scratch) &&
                                 Exact;
                         Line += std::to_string(E.Trunk) + '\t' + std::to_string(E.Reason) + '\t' +
                                 std::to_string(E.Origin) + '\t' + (E.CallEnded ? "t" : "f") + '\t';
                     } else
                         Line += "\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t";
                     if (Exact)
                         Line += "\\N";
                     else
                         AppendCopyBytea(Line, PackTexts({&E.System, &E.Port, &E.Text,
                                                          &E.PromptText, &E.DialedNumber,
                                                          &E.CallingNumber, &E.ForwardedNumber}));
                     Line += '\n';
                     if (Line.size() >= 256 * 1024 && !Flush())
                         return false;
                 }
                 return true;
             });
    }
    if (!Calls.empty()) {
        Copy("COPY history_calls_in(id, start_ms, end_ms, offset_min, trunk, reason, origin, "
             "prompts, how_ended, system, port, dialed, calling, forwarded, last_state, raw) "
             "FROM STDIN",
             [&](std::string& Line, auto&& Flush) {
                 for (const auto& C : Calls) {
                     for (const int64_t N :
                          {C.Id, C.StartUtcMs, C.EndUtcMs, static_cast<int64_t>(C.OffsetMinutes),
                           static_cast<int64_t>(C.Trunk), static_cast<int64_t>(C.Reason),
                           static_cast<int64_t>(C.Origin), static_cast<int64_t>(C.PromptsPlayed),
                           static_cast<int64_t>(C.HowEnded)}) {
                         Line += std::to_string(N);
                         Line += '\t';
                     }
                     const std::vector<const std::string*> Texts{
                         &C.System,          &C.Port,     &C.DialedNumber, &C.CallingNumber,
                         &C.ForwardedNumber, &C.LastState};
                     if (AppendTexts(Line, Texts, Scratch))
                         Line += "\\N";
                     else
                         AppendCopyBytea(Line, PackTexts(Texts));
                     Line += '\n';
                     if (Line.size() >= 256 * 1024 && !Flush())
                         return false;
                 }
                 return true;
             });
        Exec("INSERT INTO history_calls SELECT DISTINCT ON (id, start_ms) * FROM history_calls_in "
             "ORDER BY id, start_ms, end_ms DESC "
             "ON CONFLICT (id, start_ms) DO UPDATE SET end_ms = excluded.end_ms, "
             "last_state = excluded.last_state, prompts = excluded.prompts, "
             "how_ended = excluded.how_ended, raw = excluded.raw");
    }
    Exec("COMMIT");
}

THistoryPage TPostgresHistoryStore::Search(const THistoryCriteria& Criteria) {
    if (!FConn)
        Fail("cannot be searched", "not connected");
    const int Count = std::clamp(Criteria.Count, 1, MaxHistoryPage);
    TParams P;
    std::string Sql;
    const std::string TimeColumn = Criteria.Calls ? "start_ms" : "utc_ms";
    auto And = [&Sql](const std::string& Condition) { Sql += " AND " + Condition; };
    if (Criteria.Calls)
        Sql = "SELECT id, system, port, start_ms, end_ms, offset_min, trunk, dialed, calling, "
              "forwarded, reason, origin, last_state, prompts, how_ended, raw FROM history_calls "
              "WHERE true";
    else
        Sql = "SELECT id, utc_ms, offset_min, system, port, kind, text, prompt_text, call_id, "
              "coalesce(trunk, 0), coalesce(dialed, ''), coalesce(calling, ''), "
              "coalesce(forwarded, ''), coalesce(reason, 0), coalesce(origin, 0), "
              "coalesce(call_ended, false), raw FROM history_events WHERE true";
    if (Criteria.SinceUtcMs)
        And(TimeColumn + " >= " + P.Next(std::to_string(*Criteria.SinceUtcMs)) + "::bigint");
    if (Criteria.UntilUtcMs)
        And(TimeColumn + " < " + P.Next(std::to_string(*Criteria.UntilUtcMs)) + "::bigint");
    if (!Criteria.System.empty())
        And("system = " + P.Next(Utf8(Criteria.System)));
    if (!Criteria.Ports.empty()) {
        std::string List;
        for (const auto& Port : Criteria.Ports)
            List += (List.empty() ? "" : ",") + P.Next(Utf8(Port));
        And("port IN (" + List + ")");
    }
    if (!Criteria.Calls && Criteria.Kinds != TPortMessageKinds::All()) {
        std::string Kinds;
        for (int K = 0; K < PortMessageKindCount; ++K)
            if (Criteria.Kinds.Contains(static_cast<TPortMessageKind>(K)))
                Kinds += (Kinds.empty() ? "" : ",") + std::to_string(K);
        And(Kinds.empty() ? "false" : "kind IN (" + Kinds + ")");
    }
    if (!Criteria.Number.empty()) {
        const std::string N = P.Next(Utf8(Criteria.Number));
        const std::string HasNumber =
            "(calling = " + N + " OR dialed = " + N + " OR forwarded = " + N + ")";
        And(Criteria.Calls ? HasNumber
                           : "call_id <> 0 AND call_id IN (SELECT id FROM history_calls WHERE " +
                                 HasNumber + ")");
    }
    const auto Words = HistoryWords(Criteria.Text);
    if (!Words.empty()) {
        // Each word a lexeme of its own, all of them required.
        std::string Query;
        for (const auto& Word : Words)
            Query += (Query.empty() ? "" : " ") + Utf8(Word);
        const std::string Match = "words @@ plainto_tsquery('simple', " + P.Next(Query) + ")";
        And(Criteria.Calls
                ? "id IN (SELECT call_id FROM history_events WHERE call_id <> 0 AND " + Match + ")"
                : Match);
    }
    if (Criteria.After) {
        const std::string T = P.Next(std::to_string(Criteria.After->UtcMs)) + "::bigint";
        const std::string Id = P.Next(std::to_string(Criteria.After->Id)) + "::bigint";
        And("(" + TimeColumn + ", id) > (" + T + ", " + Id + ")");
    }
    // A number's calls and events are few: found through the numbers' and
    // the call index, then sorted (an ordered walk through the time index
    // would read all of them first).
    const bool FewRows = !Criteria.Number.empty();
    Sql +=
        " ORDER BY " + TimeColumn + (FewRows ? " + 0" : "") + ", id LIMIT " + std::to_string(Count);

    std::vector<const char*> Values;
    for (const auto& V : P.Values)
        Values.push_back(V.c_str());
    TResult R(PQexecParams(FConn, Sql.c_str(), static_cast<int>(Values.size()), nullptr,
                           Values.data(), nullptr, nullptr, 0));
    if (PQresultStatus(R.get()) != PGRES_TUPLES_OK)
        Fail("cannot be searched", PQerrorMessage(FConn));
    const auto Text = [&R](int Row, int Column) {
        return std::string(PQgetvalue(R.get(), Row, Column),
                           static_cast<size_t>(PQgetlength(R.get(), Row, Column)));
    };
    const auto Int = [&R](int Row, int Column) {
        return std::strtoll(PQgetvalue(R.get(), Row, Column), nullptr, 10);
    };
    THistoryPage Page;
    const int Rows = PQntuples(R.get());
    for (int I = 0; I < Rows; ++I) {
        if (Criteria.Calls) {
            THistoryCallRow Row;
            auto& C = Row.Call;
            C.Id = Int(I, 0);
            C.System = Text(I, 1);
            C.Port = Text(I, 2);
            C.StartUtcMs = Int(I, 3);
            C.EndUtcMs = Int(I, 4);
            C.OffsetMinutes = static_cast<int32_t>(Int(I, 5));
            C.Trunk = static_cast<int32_t>(Int(I, 6));
            C.DialedNumber = Text(I, 7);
            C.CallingNumber = Text(I, 8);
            C.ForwardedNumber = Text(I, 9);
            C.Reason = static_cast<int32_t>(Int(I, 10));
            C.Origin = static_cast<int32_t>(Int(I, 11));
            C.LastState = Text(I, 12);
            C.PromptsPlayed = static_cast<int32_t>(Int(I, 13));
            C.HowEnded = static_cast<THistoryCallEnd>(std::clamp<long long>(Int(I, 14), 0, 3));
            if (!PQgetisnull(R.get(), I, 15))
                UnpackTexts(HexToBytes(PQgetvalue(R.get(), I, 15)),
                            {&C.System, &C.Port, &C.DialedNumber, &C.CallingNumber,
                             &C.ForwardedNumber, &C.LastState});
            Page.Calls.push_back(std::move(Row));
        } else {
            THistoryEventRow Row;
            Row.Id = Int(I, 0);
            auto& E = Row.Event;
            E.UtcMs = Int(I, 1);
            E.OffsetMinutes = static_cast<int32_t>(Int(I, 2));
            E.System = Text(I, 3);
            E.Port = Text(I, 4);
            E.Kind = static_cast<TPortMessageKind>(std::clamp<long long>(Int(I, 5), 0, 3));
            E.Text = Text(I, 6);
            E.PromptText = Text(I, 7);
            E.CallId = Int(I, 8);
            E.Trunk = static_cast<int32_t>(Int(I, 9));
            E.DialedNumber = Text(I, 10);
            E.CallingNumber = Text(I, 11);
            E.ForwardedNumber = Text(I, 12);
            E.Reason = static_cast<int32_t>(Int(I, 13));
            E.Origin = static_cast<int32_t>(Int(I, 14));
            E.CallEnded = PQgetvalue(R.get(), I, 15)[0] == 't';
            if (!PQgetisnull(R.get(), I, 16))
                UnpackTexts(HexToBytes(PQgetvalue(R.get(), I, 16)),
                            {&E.System, &E.Port, &E.Text, &E.PromptText, &E.DialedNumber,
                             &E.CallingNumber, &E.ForwardedNumber});
            Page.Events.push_back(std::move(Row));
        }
    }
    Page.SetNextWhenFull(Criteria.Calls, static_cast<size_t>(Count));
    return Page;
}

std::set<int64_t> TPostgresHistoryStore::StoredDays() {
    if (!FConn)
        Fail("cannot be read", "not connected");
    TResult R(PQexec(FConn, "SELECT c.relname FROM pg_inherits i "
                            "JOIN pg_class c ON c.oid = i.inhrelid "
                            "WHERE i.inhparent = 'history_events'::regclass"));
    if (PQresultStatus(R.get()) != PGRES_TUPLES_OK)
        Fail("cannot be read", PQerrorMessage(FConn));
    std::set<int64_t> Days;
    for (int I = 0; I < PQntuples(R.get()); ++I) {
        const std::string Name = PQgetvalue(R.get(), I, 0);
        const std::string Digits = Name.substr(Name.size() >= 8 ? Name.size() - 8 : 0);
        const int Y = std::atoi(Digits.substr(0, 4).c_str());
        const unsigned M = static_cast<unsigned>(std::atoi(Digits.substr(4, 2).c_str()));
        const unsigned D = static_cast<unsigned>(std::atoi(Digits.substr(6, 2).c_str()));
        // Days since 1970-01-01 of the partition's civil date.
        using namespace std::chrono;
        Days.insert(sys_days{year{Y} / month{M} / day{D}}.time_since_epoch().count());
    }
    return Days;
}

int64_t TPostgresHistoryStore::SizeBytes() {
    if (!FConn)
        Fail("cannot be read", "not connected");
    TResult R(PQexec(FConn, "SELECT coalesce(sum(pg_total_relation_size(i.inhrelid)), 0) "
                            "FROM pg_inherits i WHERE i.inhparent IN "
                            "('history_events'::regclass, 'history_calls'::regclass)"));
    if (PQresultStatus(R.get()) != PGRES_TUPLES_OK)
        Fail("cannot be read", PQerrorMessage(FConn));
    return std::strtoll(PQgetvalue(R.get(), 0, 0), nullptr, 10);
}

int64_t TPostgresHistoryStore::Prune(int64_t OlderThanUtcMs, int64_t MaxBytes) {
    int64_t Removed = 0;
    auto DropDay = [&](int64_t Day) {
        const std::string Name = DayName(Day);
        TResult Count(PQexec(FConn, ("SELECT count(*) FROM history_events_" + Name).c_str()));
        if (PQresultStatus(Count.get()) == PGRES_TUPLES_OK)
            Removed += std::strtoll(PQgetvalue(Count.get(), 0, 0), nullptr, 10);
        Exec("BEGIN");
        Exec(SchemaLock);
        Exec("DROP TABLE IF EXISTS history_events_" + Name + ", history_calls_" + Name);
        Exec("COMMIT");
        FKnownDays.erase(Day);
    };
    std::set<int64_t> Days = StoredDays();
    if (OlderThanUtcMs > 0) {
        const int64_t Limit = DayOf(OlderThanUtcMs);
        for (auto It = Days.begin(); It != Days.end() && *It < Limit;) {
            DropDay(*It);
            It = Days.erase(It);
        }
    }
    while (MaxBytes > 0 && Days.size() > 1 && SizeBytes() > MaxBytes) {
        DropDay(*Days.begin());
        Days.erase(Days.begin());
    }
    // The server's own upkeep never samples a partitioned table as a whole,
    // and the searches' plans depend on it.
    Exec("ANALYZE history_events, history_calls");
    return Removed;
}

} // namespace tessaline
