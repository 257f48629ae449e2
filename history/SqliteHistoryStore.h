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
    enum class TAccess {
        Write,  // creates the file and its schema, upgrades an older one
        Search, // reads the file as it is: nothing is created or changed
    };

    // Opens or creates the file (its folder too) and its schema; raises
    // EHistoryUnavailable when the file cannot be created, is damaged or is
    // not a history, EHistoryPaused when it stays locked by another program
    // or the disk has no room. For a search the file must be there and is
    // only read, so a file or folder the user may only read can be searched;
    // an older schema is read as it is.
    explicit TSqliteHistoryStore(const std::string& Path, TAccess Access = TAccess::Write);
    ~TSqliteHistoryStore() override;
    TSqliteHistoryStore(const TSqliteHistoryStore&) = delete;
    TSqliteHistoryStore& operator=(const TSqliteHistoryStore&) = delete;

    void Write(const std::vector<THistoryEvent>& Events,
               const std::vector<THistoryCall>& Calls) override;
    THistoryPage Search(const THistoryCriteria& Criteria) override;
    int64_t Prune(int64_t OlderThanUtcMs, int64_t MaxBytes) override;
    int64_t SizeBytes() override;
    bool Reconnects() const override { return false; }
    // After a pause: a file that was away (moved, on a drive that went) is
    // opened again; for a full disk or a lock the next write tells.
    void Reconnect() override;
    std::string DisplayName() const override { return "sqlite:" + FPath; }

    // The file grows to at most Pages pages (never fewer than it holds): a
    // write that needs more fails as on a full disk. 0: the engine's own limit.
    void LimitPages(int64_t Pages);

    // A lock is waited for at most this long before a write pauses: another
    // writer's batch goes by unnoticed, a longer hold pauses recording
    // instead of holding the recorder up.
    static constexpr int BusyTimeoutMs = 1000;

private:
    void Open();
    void Close();
    void CreateSchema();
    void CheckSchema();
    void ApplyPageLimit();
    // Raises when the store is closed (a reopen failed), or searches only and ForWriting.
    void Usable(bool ForWriting);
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
    bool FSearchOnly;
    // Opened for searching before its writer made its tables: an empty history.
    bool FNoTablesYet = false;
    bool FOpening = false; // a file that cannot be opened stays failed
    THistoryPause FLastPause = THistoryPause::None;
    int64_t FMaxPages = 0;
    int64_t FEngineMaxPages = 0;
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
