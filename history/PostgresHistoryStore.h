// The shared history: a PostgreSQL database that several instances and
// recorders write to and every operator searches. The program creates and
// upgrades the schema (a version table); events and calls live in tables
// partitioned by UTC day, so pruning drops whole days. 8-bit texts that are
// not UTF-8 are stored readable for search, their exact bytes kept beside.
#pragma once

#include "history/HistoryStore.h"

#include <cstdint>
#include <set>
#include <string>

struct pg_conn;

namespace tessaline {

class TPostgresHistoryStore : public THistoryStore {
public:
    // Connects with a libpq URI ("postgresql://user@host:port/db?..."); a
    // connect time-out of 10 s and TCP keep-alives are added unless the URI
    // sets them. Raises EHistoryUnavailable when the server cannot be
    // reached, refuses the login, or its schema is from a newer program.
    explicit TPostgresHistoryStore(const std::string& Uri);
    ~TPostgresHistoryStore() override;
    TPostgresHistoryStore(const TPostgresHistoryStore&) = delete;
    TPostgresHistoryStore& operator=(const TPostgresHistoryStore&) = delete;

    void Write(const std::vector<THistoryEvent>& Events,
               const std::vector<THistoryCall>& Calls) override;
    THistoryPage Search(const THistoryCriteria& Criteria) override;
    // By age whole days go (the day holding the limit stays); by size the
    // oldest days go, never the newest one.
    int64_t Prune(int64_t OlderThanUtcMs, int64_t MaxBytes) override;
    int64_t SizeBytes() override;
    bool Reconnects() const override { return true; }
    void Reconnect() override;
    std::string DisplayName() const override;

    // The first UTC day (days since 1970-01-01) of each partition of events.
    std::set<int64_t> StoredDays();

private:
    void Connect();
    void CreateSchema();
    void EnsureDays(const std::set<int64_t>& Days);
    void WriteOnce(const std::vector<THistoryEvent>& Events,
                   const std::vector<THistoryCall>& Calls);
    [[noreturn]] void Fail(const std::string& What, const std::string& Detail);
    void Exec(const std::string& Sql);

    std::string FUri;
    pg_conn* FConn = nullptr;
    std::set<int64_t> FKnownDays;
};

} // namespace tessaline
