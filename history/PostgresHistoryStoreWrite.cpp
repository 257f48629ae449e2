// Writing the PostgreSQL store: COPY into the day partitions, calls merged
// through a session table, each batch numbered so it is stored once.
#include "history/PostgresHistoryStore.h"

#include "history/HistoryText.h"
#include "history/PostgresHistoryStoreDetail.h"

#include <functional>
#include <string_view>

namespace tessaline {

namespace {

// A field of COPY's text format: backslash, tab and line breaks escaped.
void AppendCopyText(std::string& Line, const std::string& Utf8) {
    // Each byte is copied unchanged except the four that COPY's text format would read as an
    // escape, a column separator or a row end. For example, a tab inside a text becomes the two
    // characters backslash and t, so the field does not split.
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

// Writes bytea's hex form with its backslash doubled, because COPY's text format removes one level
// of backslashes before the value reaches bytea. Each byte becomes two lowercase hex digits, high
// nibble first: byte 0xA7 gives "a7".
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
        // DatabaseText comes before && so it always runs and fills Scratch, even after an earlier
        // text came out changed.
        Exact = DatabaseText(*Text, Scratch) && Exact;
        AppendCopyText(Line, Scratch);
        Line += '\t';
    }
    return Exact;
}

// Tells a batch written again from another one.
uint64_t BatchHash(const std::vector<THistoryEvent>& Events,
                   const std::vector<THistoryCall>& Calls) {
    // The sizes seed the hash, and each value is mixed in order, so reordered events give a
    // different result. std::hash of a string is only required to agree within one run of the
    // program, so equal hashes mean something only to this process.
    uint64_t Hash = Events.size() * 31 + Calls.size();
    const auto Mix = [&Hash](uint64_t Value) {
        Hash ^= Value + 0x9e3779b97f4a7c15ULL + (Hash << 6) + (Hash >> 2);
    };
    const auto Text = [&Mix](const std::string& S) { Mix(std::hash<std::string_view>{}(S)); };
    for (const auto& E : Events) {
        Mix(static_cast<uint64_t>(E.UtcMs));
        Mix(static_cast<uint64_t>(E.CallId));
        Mix(static_cast<uint64_t>(E.Kind));
        Text(E.System);
        Text(E.Port);
        Text(E.Text);
        Text(E.PromptText);
    }
    for (const auto& C : Calls) {
        Mix(static_cast<uint64_t>(C.Id));
        Mix(static_cast<uint64_t>(C.StartUtcMs));
        Mix(static_cast<uint64_t>(C.EndUtcMs));
        Mix(static_cast<uint64_t>(C.HowEnded));
        Text(C.LastState);
    }
    return Hash;
}

} // namespace

// Each day gets one partition of each table, covering [Day * MsPerDay, (Day + 1) * MsPerDay). Day
// 2, for example, holds the milliseconds from 2 * MsPerDay up to, but not including, 3 * MsPerDay.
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
    // When every day is already known, no transaction is opened at all.
    if (Sql.empty())
        return;
    Exec("BEGIN");
    Exec(SchemaLock);
    Exec(Sql);
    Exec("COMMIT");
    // Days are recorded as known only after COMMIT, so a failed creation is tried again next time.
    FKnownDays.insert(Days.begin(), Days.end());
}

// The batch number survives between calls in FPending, so a repeat of the same events and calls
// after an EHistoryUnavailable reuses it. If the first commit did land, the repeat then finds its
// number already claimed and writes nothing. An empty batch returns before taking a number.
void TPostgresHistoryStore::Write(const std::vector<THistoryEvent>& Events,
                                  const std::vector<THistoryCall>& Calls) {
    if (Events.empty() && Calls.empty())
        return;
    CheckConnected(TWork::Writing);
    SetStatementLimit(FLimits.Statement);
    // The same batch again (after a failure whose commit may have gone
    // through) keeps its number; another batch takes the next one.
    const uint64_t Hash = BatchHash(Events, Calls);
    if (!FPending || FPending->Hash != Hash)
        FPending = TPending{Hash, ++FBatches};
    const int64_t Batch = FPending->Batch;
    // The inner try retries once after an ordinary EHistory; the outer one decides whether the
    // batch number is kept or dropped.
    try {
        try {
            WriteOnce(Events, Calls, Batch);
        } catch (const EHistoryUnavailable&) {
            throw;
        } catch (const EHistory&) {
            // Another instance may have pruned a day this one still knew:
            // learn the days again and try once more.
            FKnownDays.clear();
            WriteOnce(Events, Calls, Batch);
        }
    } catch (const EHistoryUnavailable&) {
        throw; // whether it was stored is not known: the number stays
    } catch (...) {
        // A rejected batch gets a fresh number when it next comes, even if its contents are
        // identical.
        FPending.reset(); // refused, rolled back
        throw;
    }
    FPending.reset();
}

void TPostgresHistoryStore::WriteOnce(const std::vector<THistoryEvent>& Events,
                                      const std::vector<THistoryCall>& Calls, int64_t Batch) {
    // Events are placed by their own time, calls by their start time; these match the partition
    // keys the rows are routed on.
    std::set<int64_t> Days;
    for (const auto& E : Events)
        Days.insert(DayOf(E.UtcMs));
    for (const auto& C : Calls)
        Days.insert(DayOf(C.StartUtcMs));
    EnsureDays(Days);

    // Rows appends COPY lines to the chunk and calls the flush callback to send it; the lambda
    // returns false once a send fails.
    auto Copy = [this](const char* Sql, auto&& Rows) {
        TResult Start(PQexec(FConn, Sql));
        if (PQresultStatus(Start.get()) != PGRES_COPY_IN)
            Fail(TWork::Writing, Start.get());
        std::string Chunk;
        bool Ok = Rows(Chunk, [&] {
            if (PQputCopyData(FConn, Chunk.data(), static_cast<int>(Chunk.size())) != 1)
                return false;
            Chunk.clear();
            return true;
        });
        if (Ok && !Chunk.empty())
            Ok = PQputCopyData(FConn, Chunk.data(), static_cast<int>(Chunk.size())) == 1;
        // A non-null message makes the server abort the COPY, so none of its rows are kept.
        PQputCopyEnd(FConn, Ok ? nullptr : "the batch could not be sent");
        TResult End(PQgetResult(FConn));
        const bool Done = PQresultStatus(End.get()) == PGRES_COMMAND_OK;
        // Drain the results of the COPY.
        while (TResult More{PQgetResult(FConn)})
            ;
        if (!Done || !Ok)
            Fail(TWork::Writing, Done ? nullptr : End.get());
    };

    Exec("BEGIN");
    // The batch's number, recorded in the same transaction: a batch this
    // writer stored already is not stored again.
    TResult Claim(PQexec(
        FConn, ("INSERT INTO history_writers(writer, batch, written_ms) VALUES (" +
                std::to_string(FWriter) + ", " + std::to_string(Batch) +
                ", (extract(epoch FROM clock_timestamp()) * 1000)::bigint) "
                "ON CONFLICT (writer) DO UPDATE SET batch = excluded.batch, "
                "written_ms = excluded.written_ms WHERE history_writers.batch < excluded.batch")
                   .c_str()));
    if (PQresultStatus(Claim.get()) != PGRES_COMMAND_OK)
        Fail(TWork::Writing, Claim.get());
    // Zero rows means this writer's row already holds this batch number or a later one: the batch
    // is stored already. Rolling back and returning counts it as written.
    if (std::string_view(PQcmdTuples(Claim.get())) == "0") {
        Exec("ROLLBACK");
        return;
    }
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
                     // Only call events carry the numbers and call fields; every other kind gets
                     // seven NULL fields (\N) in those columns.
                     if (Call) {
                         Exact = AppendTexts(
                                     Line, {&E.DialedNumber, &E.CallingNumber, &E.ForwardedNumber},
                                     Scratch) &&
                                 Exact;
                         Line += std::to_string(E.Trunk) + '\t' + std::to_string(E.Reason) + '\t' +
                                 std::to_string(E.Origin) + '\t' + (E.CallEnded ? "t" : "f") + '\t';
                     } else
                         Line += "\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t";
                     // The raw column stays NULL while every text went in unchanged. Otherwise it
                     // keeps all seven texts packed as bytea.
                     if (Exact)
                         Line += "\\N";
                     else
                         AppendCopyBytea(Line, PackTexts({&E.System, &E.Port, &E.Text,
                                                          &E.PromptText, &E.DialedNumber,
                                                          &E.CallingNumber, &E.ForwardedNumber}));
                     Line += '\n';
                     // Data is sent in chunks of about 256 KiB instead of one string holding the
                     // whole batch.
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
                     // These nine integers follow the order of the first nine columns named in the
                     // COPY.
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
        // Within the batch, DISTINCT ON keeps one row per (id, start_ms): the one with the latest
        // end_ms, as the ORDER BY puts it first. The upsert then updates only the fields later
        // events change.
        Exec("INSERT INTO history_calls SELECT DISTINCT ON (id, start_ms) * FROM history_calls_in "
             "ORDER BY id, start_ms, end_ms DESC "
             "ON CONFLICT (id, start_ms) DO UPDATE SET end_ms = excluded.end_ms, "
             "last_state = excluded.last_state, prompts = excluded.prompts, "
             "how_ended = excluded.how_ended, raw = excluded.raw");
    }
    Exec("COMMIT");
}

} // namespace tessaline
