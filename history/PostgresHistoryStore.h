// The shared history: a PostgreSQL database that several instances and
// recorders write to and every operator searches. The program creates and
// upgrades the schema (a version table); events and calls live in tables
// partitioned by UTC day, so pruning drops whole days, by the retention kept
// in the database itself. 8-bit texts that are not UTF-8 are stored readable
// for search, their exact bytes kept beside.
//
// Every statement has a time limit, and another thread may interrupt the
// store (Interrupter) so that whatever the server does, nothing waits on it
// for long. A batch written again after its commit was lost on the way is
// not stored twice.
#pragma once

#include "history/HistoryRetention.h"
#include "history/HistoryStore.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

struct pg_conn;
struct pg_result;

namespace tessaline {

struct TPostgresHistoryLimits {
    std::chrono::milliseconds Connect{10000};
    std::chrono::milliseconds Statement{10000}; // writing, pruning, the schema
    std::chrono::milliseconds Lock{2000};       // waiting for a table another session holds
    std::chrono::milliseconds Search{HistorySearchTimeLimit};
    // A server that does not acknowledge what was sent for this long is lost.
    std::chrono::milliseconds Unacknowledged{10000};
};

class TPostgresInterrupt;

class TPostgresHistoryStore : public THistoryStore {
public:
    // Connects with a libpq URI ("postgresql://user@host:port/db?..."); TCP
    // keep-alives and a limit for unacknowledged data are added unless the
    // URI sets them. Raises EHistoryUnavailable when the server cannot be
    // reached, refuses the login, or its schema is from a newer program.
    explicit TPostgresHistoryStore(const std::string& Uri, TPostgresHistoryLimits Limits = {});
    ~TPostgresHistoryStore() override;
    TPostgresHistoryStore(const TPostgresHistoryStore&) = delete;
    TPostgresHistoryStore& operator=(const TPostgresHistoryStore&) = delete;

    void Write(const std::vector<THistoryEvent>& Events,
               const std::vector<THistoryCall>& Calls) override;
    // A search that runs longer than Limits.Search is given up, and says so.
    THistoryPage Search(const THistoryCriteria& Criteria) override;
    // By age whole days go (the day holding the limit stays); by size the
    // oldest days go, never the newest one. A day that another session holds
    // is left for the next time.
    int64_t Prune(int64_t OlderThanUtcMs, int64_t MaxBytes) override;
    int64_t SizeBytes() override;
    bool Reconnects() const override { return true; }
    void Reconnect() override;
    std::string DisplayName() const override;
    std::optional<THistoryRetention> OwnRetention() override;
    std::function<void()> Interrupter() override;

    // The retention the database keeps; nullopt when none is set.
    std::optional<THistoryRetention> Retention();
    void SetRetention(const THistoryRetention& Retention);

    // The first UTC day (days since 1970-01-01) of each partition of events.
    std::set<int64_t> StoredDays();

private:
    enum class TWork { Writing, Searching, Reading };

    void Connect();
    void Disconnect();
    void StartSession();
    void CreateSchema();
    void EnsureDays(const std::set<int64_t>& Days);
    void WriteOnce(const std::vector<THistoryEvent>& Events, const std::vector<THistoryCall>& Calls,
                   int64_t Batch);
    void SetStatementLimit(std::chrono::milliseconds Limit);
    void CheckConnected(TWork Work);
    // Raises the exception that fits the failed result (or the connection's
    // state), after rolling back an open transaction.
    [[noreturn]] void Fail(TWork Work, const pg_result* Result);
    void Exec(const std::string& Sql, TWork Work = TWork::Writing);

    std::string FUri;
    TPostgresHistoryLimits FLimits;
    pg_conn* FConn = nullptr;
    std::chrono::milliseconds FStatementLimit{0}; // the session's now
    std::set<int64_t> FKnownDays;
    std::shared_ptr<TPostgresInterrupt> FInterrupt;
    // Batches: this store's own key in the database, the last batch number
    // used, and the batch whose commit was not confirmed (a copy of it must
    // reuse its number, so the database refuses it when it came through).
    int64_t FWriter = 0;
    int64_t FBatches = 0;
    struct TPending {
        uint64_t Hash;
        int64_t Batch;
    };
    std::optional<TPending> FPending;
};

} // namespace tessaline
