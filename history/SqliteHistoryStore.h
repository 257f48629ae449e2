// The embedded history: one SQLite file in write-ahead-log mode, with indexes
// for the searches and a full-text index over the event and prompt texts.
// Several stores may open the same file (the recorder writes, a search reads).
#pragma once

#include "history/HistoryStore.h"
#include "history/SqliteCheckpointer.h"

#include <cstdint>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace tessaline {

class TSqliteHistoryStore : public THistoryStore {
public:
    // Opens or creates the file (its folder too) and its schema; raises
    // EHistoryUnavailable when the file cannot be created, is damaged, is not
    // a history, or stays locked by another program.
    explicit TSqliteHistoryStore(const std::string& Path);
    ~TSqliteHistoryStore() override;
    TSqliteHistoryStore(const TSqliteHistoryStore&) = delete;
    TSqliteHistoryStore& operator=(const TSqliteHistoryStore&) = delete;

    void Write(const std::vector<THistoryEvent>& Events,
               const std::vector<THistoryCall>& Calls) override;
    THistoryPage Search(const THistoryCriteria& Criteria) override;
    int64_t Prune(int64_t OlderThanUtcMs, int64_t MaxBytes) override;
    int64_t SizeBytes() override;
    bool Reconnects() const override { return false; }
    void Reconnect() override;
    std::string DisplayName() const override { return "sqlite:" + FPath; }

    // A lock waited for at most this long before a write fails.
    static constexpr int BusyTimeoutMs = 2000;

private:
    void CreateSchema();
    [[noreturn]] void Fail(const char* What);
    void Exec(const char* Sql);
    int64_t QueryInt(const char* Sql);

    // Event ids: the UTC millisecond times IdsPerMs, plus a number within it.
    static constexpr int IdsPerMs = 1024;
    static int64_t EventIdBase(int64_t UtcMs) { return UtcMs * IdsPerMs; }
    // How far ids may run ahead of their events' time: more events in a
    // millisecond than it has ids take the next millisecond's.
    static constexpr int64_t IdDriftMs = 60000;

    std::string FPath;
    int64_t FLastMs = INT64_MIN; // the last event written, so the next in its millisecond
    int64_t FLastId = 0;         // takes the following number at once
    sqlite3* FDb = nullptr;
    sqlite3_stmt* FInsertEvent = nullptr;
    sqlite3_stmt* FInsertText = nullptr;
    sqlite3_stmt* FInsertCall = nullptr;
    // Started by the first write: a store that only searches needs none.
    std::unique_ptr<TSqliteCheckpointer> FCheckpointer;
};

} // namespace tessaline
