// What the parts of the PostgreSQL store share: results, day names and the
// interrupt another thread may raise. Internal to history/.
#pragma once

#include <libpq-fe.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace tessaline {

inline constexpr int64_t MsPerDay = 86400000;

struct TResultDeleter {
    void operator()(PGresult* R) const { PQclear(R); }
};
using TResult = std::unique_ptr<PGresult, TResultDeleter>;

int64_t DayOf(int64_t UtcMs);
// "yyyymmdd" of a day since 1970-01-01.
std::string DayName(int64_t Day);
// The text in its database form (UTF-8, readable).
std::string Utf8(const std::string& Bytes);
// A bytea in hex form back to its bytes.
std::string HexToBytes(const char* Text);

// Serialises schema changes of every instance sharing the database.
inline constexpr const char* SchemaLock = "SELECT pg_advisory_xact_lock(7361402651)";

// Lets another thread end what the store's connection waits for: the socket
// is shut down (a statement waiting on a lock, a server that stopped
// answering, a send the server does not take: all return at once), a connect
// in progress is woken, and the store's later work fails. Thread-safe.
class TPostgresInterrupt {
public:
    TPostgresInterrupt();
    ~TPostgresInterrupt();
    TPostgresInterrupt(const TPostgresInterrupt&) = delete;
    TPostgresInterrupt& operator=(const TPostgresInterrupt&) = delete;

    void Interrupt();
    bool Interrupted() const { return FInterrupted.load(); }
    // The connection's socket (-1: none); set before it is used, cleared
    // before it is closed, so a shutdown never meets another descriptor.
    void Attach(int Socket);
    // Readable once interrupted: wakes a connect's poll.
    int WakeDescriptor() const { return FWake; }

private:
    std::mutex FLock;
    int FSocket = -1;
    std::atomic<bool> FInterrupted{false};
    int FWake = -1;
};

} // namespace tessaline
