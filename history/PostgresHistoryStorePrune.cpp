// Pruning the PostgreSQL store: whole days dropped, by the limits the
// recorder passes (for a shared history, the retention kept in the database).
#include "history/PostgresHistoryStore.h"

#include "history/PostgresHistoryStoreDetail.h"

#include <chrono>

namespace tessaline {

namespace {

constexpr std::chrono::milliseconds AnalyzeLimit{60000};

} // namespace

std::set<int64_t> TPostgresHistoryStore::StoredDays() {
    CheckConnected(TWork::Reading);
    SetStatementLimit(FLimits.Statement);
    TResult R(PQexec(FConn, "SELECT c.relname FROM pg_inherits i "
                            "JOIN pg_class c ON c.oid = i.inhrelid "
                            "WHERE i.inhparent = 'history_events'::regclass"));
    if (PQresultStatus(R.get()) != PGRES_TUPLES_OK)
        Fail(TWork::Reading, R.get());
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
    CheckConnected(TWork::Reading);
    SetStatementLimit(FLimits.Statement);
    // Every instance's data: the shared history is one history.
    TResult R(PQexec(FConn, "SELECT coalesce(sum(pg_total_relation_size(i.inhrelid)), 0) "
                            "FROM pg_inherits i WHERE i.inhparent IN "
                            "('history_events'::regclass, 'history_calls'::regclass)"));
    if (PQresultStatus(R.get()) != PGRES_TUPLES_OK)
        Fail(TWork::Reading, R.get());
    return std::strtoll(PQgetvalue(R.get(), 0, 0), nullptr, 10);
}

int64_t TPostgresHistoryStore::Prune(int64_t OlderThanUtcMs, int64_t MaxBytes) {
    int64_t Removed = 0;
    // A day's drop waits for searches and writes of that day no longer than
    // the lock limit; one that cannot have its lock fails the pruning, which
    // is tried again next time.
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
    // Writers silent for a month have no batch left to write again.
    Exec("DELETE FROM history_writers WHERE written_ms < "
         "(extract(epoch FROM clock_timestamp()) * 1000)::bigint - " +
         std::to_string(30 * MsPerDay));
    // The server's own upkeep never samples a partitioned table as a whole,
    // and the searches' plans depend on it. It reads every day's sample too,
    // so it has a longer limit than a write.
    SetStatementLimit(AnalyzeLimit);
    Exec("ANALYZE history_events, history_calls");
    return Removed;
}

} // namespace tessaline
