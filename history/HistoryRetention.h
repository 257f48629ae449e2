// How long a history keeps what it recorded. A file history (SQLite) follows
// the limits its desktop's preferences give the recorder; a shared history
// (PostgreSQL) keeps one setting in its database for every instance that
// writes to it, set with tessaline-trace --history-retention, and no
// instance prunes it by a preference of its own. Qt-free.
#pragma once

#include <cstdint>
#include <string>

namespace tessaline {

struct THistoryRetention {
    int32_t MaxAgeDays = 0; // whole days kept; 0: no limit by age
    int64_t MaxMB = 0;      // megabytes (MiB) the whole history may take; 0: no limit by size

    bool operator==(const THistoryRetention&) const = default;
};

// The largest limits the setting takes.
inline constexpr int32_t MaxRetentionDays = 36500;
inline constexpr int64_t MaxRetentionMB = int64_t{1} << 30;

// True for a location whose retention is kept in its database (a
// postgresql:// URI): the preferences' own limits do not apply to it.
bool HistoryKeepsOwnRetention(const std::string& Location);

// The retention the shared history at Location keeps ({}: none is set, so
// everything is kept). Waits on the server (at most its connect and statement
// time limits): call it off the main thread. Raises EHistoryUnavailable when
// the history cannot be reached, EHistory for a location that keeps none.
THistoryRetention ReadHistoryRetention(const std::string& Location);

// Sets the retention of the shared history at Location for every instance
// that writes to it (from their next pruning on, at most 10 min later).
// Raises as ReadHistoryRetention.
void SetHistoryRetention(const std::string& Location, THistoryRetention Retention);

// "90 days, 2048 MB", "no limit by age, 2048 MB", "everything is kept".
std::string HistoryRetentionText(const THistoryRetention& Retention);

} // namespace tessaline
