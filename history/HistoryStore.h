// One interface over the history's database engines: SQLite, the embedded
// default (one file in the data folder), and PostgreSQL, a history shared by
// every instance of a site. Opened from a location:
//   sqlite:PATH                      a file (created with its folder when missing)
//   postgresql://... or postgres://... a PostgreSQL connection URI (libpq's form)
// Stores are used by one thread at a time: the recorder's, or the thread of a
// search. Qt-free.
#pragma once

#include "history/HistoryErrors.h"
#include "history/HistoryRetention.h"
#include "history/HistorySearch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaline {

class THistoryStore {
public:
    virtual ~THistoryStore() = default;

    // Writes the events and the calls (a call already stored is replaced by
    // its newer summary) as one transaction: all or nothing. Raises
    // EHistoryUnavailable when the database went away (the batch may be
    // written again later) and EHistory on other failures.
    virtual void Write(const std::vector<THistoryEvent>& Events,
                       const std::vector<THistoryCall>& Calls) = 0;

    virtual THistoryPage Search(const THistoryCriteria& Criteria) = 0;

    // Removes what happened before OlderThanUtcMs (0: nothing by age), then,
    // when the history holds more than MaxBytes (0: no limit), the oldest
    // events and calls until it fits; then refreshes what the database's
    // planner knows of the tables. Returns the events removed.
    virtual int64_t Prune(int64_t OlderThanUtcMs, int64_t MaxBytes) = 0;

    // Bytes the history takes (what MaxBytes is measured against).
    virtual int64_t SizeBytes() = 0;

    // True for an engine whose database may come back after it went away (a
    // server): the recorder keeps retrying it. A file that fails stays failed.
    virtual bool Reconnects() const = 0;
    // Tries to reach the database again after EHistoryUnavailable; raises it
    // again while the database is still away.
    virtual void Reconnect() = 0;

    // The location without its password, fit for logs and messages.
    virtual std::string DisplayName() const = 0;

    // A history that keeps its retention itself (a shared database) gives it
    // ({}: none set, everything is kept), and its limits rule instead of the
    // caller's; nullopt for one that follows the caller's limits (a file).
    virtual std::optional<THistoryRetention> OwnRetention() { return std::nullopt; }

    // A function any thread may call, also after the store is gone, that
    // ends what the store waits for on its database at once and makes its
    // later work fail (EHistoryUnavailable); empty where nothing can hang.
    virtual std::function<void()> Interrupter() { return {}; }
};

// Opens (creating or upgrading the schema when needed) the history at
// Location. Raises EHistoryUnavailable when it cannot be opened or reached,
// or the location is not understood.
std::unique_ptr<THistoryStore> OpenHistoryStore(const std::string& Location);

// Opens the history at Location for searching: a file is only read (it must
// be there; a file or folder the user may only read will do, and its schema
// is neither created nor upgraded), a database server is reached as by
// OpenHistoryStore. Raises EHistoryUnavailable as OpenHistoryStore does.
std::unique_ptr<THistoryStore> OpenHistoryForSearch(const std::string& Location);

// "sqlite:" + the data folder + "/History.sqlite".
std::string DefaultHistoryLocation();

// The location with a password (in the URI's user part or a "password"
// parameter) replaced by "***".
std::string HistoryLocationForDisplay(const std::string& Location);

// The location the preferences name, unless the environment's
// TESSALINE_HISTORY names one; the default when neither does.
std::string ChosenHistoryLocation(const std::string& FromPreferences);

} // namespace tessaline
