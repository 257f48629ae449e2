// The PostgreSQL store's connection, session limits, interrupt, schema and
// retention setting. Writing, searching and pruning live in the files beside.
#include "history/PostgresHistoryStore.h"

#include "history/HistoryText.h"
#include "history/PostgresHistoryStoreDetail.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <random>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessaline {

namespace {

// Version 2: the retention setting, and each writer's last batch (a batch
// written again after a lost commit is refused).
constexpr int SchemaVersion = 2;

// Step i turns a schema of version i into version i + 1, so CreateSchema runs the entries from the
// stored version up to SchemaVersion. A new version adds one entry here and raises SchemaVersion.
// Every statement says IF NOT EXISTS, so a step run over tables already present does not fail.
const char* const SchemaSteps[SchemaVersion] = {
    R"(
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
)",
    R"(
CREATE TABLE IF NOT EXISTS history_retention(
    only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),
    max_age_days integer NOT NULL CHECK (max_age_days >= 0),
    max_mb bigint NOT NULL CHECK (max_mb >= 0),
    set_ms bigint NOT NULL
);
CREATE TABLE IF NOT EXISTS history_writers(
    writer bigint PRIMARY KEY,
    batch bigint NOT NULL,
    written_ms bigint NOT NULL
);
)"};

bool HasParameter(const std::string& Uri, const std::string& Name) {
    const size_t Query = Uri.find('?');
    return Query != std::string::npos && (Uri.find("?" + Name + "=", Query) != std::string::npos ||
                                          Uri.find("&" + Name + "=", Query) != std::string::npos);
}

// libpq's messages end in a newline. Trailing newlines and blanks are cut so the message fits
// inside a sentence, and an all-blank message becomes empty.
std::string Trimmed(std::string Message) {
    while (!Message.empty() && (Message.back() == '\n' || Message.back() == ' '))
        Message.pop_back();
    return Message;
}

// A limit in seconds for messages, with %g dropping needless zeros: 2000 ms gives "2 s" and 1500
// ms gives "1.5 s".
std::string SecondsText(std::chrono::milliseconds Limit) {
    char Buffer[32];
    std::snprintf(Buffer, sizeof Buffer, "%g s", static_cast<double>(Limit.count()) / 1000.0);
    return Buffer;
}

// Two draws of random_device make a 64-bit key whose top bit is cleared, so it fits a positive
// bigint. A key of zero becomes 1, so the result is always at least 1.
int64_t NewWriterKey() {
    std::random_device Random;
    const uint64_t Key = (uint64_t{Random()} << 32 | Random()) & 0x7fffffffffffffffULL;
    return static_cast<int64_t>(Key == 0 ? 1 : Key);
}

} // namespace

// Floor division, so an instant before 1970 falls on the day before rather than on day 0. For -1
// ms, (-1 - 86400000 + 1) / 86400000 gives -1, and 86399999 ms gives 0.
int64_t DayOf(int64_t UtcMs) {
    return UtcMs >= 0 ? UtcMs / MsPerDay : (UtcMs - MsPerDay + 1) / MsPerDay;
}

// Converts days since 1970-01-01 to a civil date, counting in years that start on 1 March (so the
// leap day ends a year) and in eras of 400 years (146097 days). For day 0: Z = 719468, Era = 4,
// Doe = 135080, Yoe = 369, Doy = 306, Mp = 10, D = 1, M = 1 and Y = 369 + 1600 + 1 = 1970, giving
// "19700101". The name is the suffix of a day's partition tables.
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

// DatabaseText's report of whether the bytes changed is dropped; callers get only the UTF-8 form.
std::string Utf8(const std::string& Bytes) {
    std::string Out;
    DatabaseText(Bytes, Out);
    return Out;
}

// Reads a bytea's hex output: "\x" followed by two digits per byte. Null, or text without that
// prefix, gives an empty string. A lone trailing digit is ignored, and each character is taken to
// be 0-9, a-f or A-F.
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

// The eventfd is non-blocking and closed on exec. If it cannot be made, FWake stays negative, and
// poll skips a negative descriptor.
TPostgresInterrupt::TPostgresInterrupt() : FWake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TPostgresInterrupt::~TPostgresInterrupt() {
    if (FWake >= 0)
        ::close(FWake);
}

// Runs under the lock, so Attach cannot swap the socket between the check and the shutdown. The
// shutdown makes any blocking read or write on the socket return. The eventfd write makes the wake
// descriptor readable for a connect in progress. The flag stays set, so later calls fail as
// stopped.
void TPostgresInterrupt::Interrupt() {
    std::lock_guard Guard(FLock);
    FInterrupted = true;
    if (FSocket >= 0)
        ::shutdown(FSocket, SHUT_RDWR);
    if (FWake >= 0) {
        const uint64_t One = 1;
        [[maybe_unused]] const auto Written = ::write(FWake, &One, sizeof One);
    }
}

// A socket attached after an interrupt is shut down at once, so an interrupt raised while
// connecting still ends the new connection's waits.
void TPostgresInterrupt::Attach(int Socket) {
    std::lock_guard Guard(FLock);
    FSocket = Socket;
    if (FInterrupted && FSocket >= 0)
        ::shutdown(FSocket, SHUT_RDWR);
}

TPostgresHistoryStore::TPostgresHistoryStore(const std::string& Uri, TPostgresHistoryLimits Limits)
    : FUri(Uri), FLimits(Limits), FInterrupt(std::make_shared<TPostgresInterrupt>()),
      FWriter(NewWriterKey()) {
    // A server that stops answering must not hold the recorder for ever:
    // keep-alives find a silent peer, and data it does not acknowledge
    // (where keep-alives stay quiet) loses the connection too.
    const std::string Unacknowledged =
        "tcp_user_timeout=" + std::to_string(FLimits.Unacknowledged.count());
    for (const std::string& Default :
         {std::string("keepalives=1"), std::string("keepalives_idle=10"),
          std::string("keepalives_interval=5"), std::string("keepalives_count=3"),
          Unacknowledged}) {
        const std::string Name = Default.substr(0, Default.find('='));
        if (!HasParameter(FUri, Name))
            FUri += (FUri.find('?') == std::string::npos ? "?" : "&") + Default;
    }
    Connect();
    try {
        CreateSchema();
    } catch (...) {
        // A constructor that throws runs no destructor, so the connection Connect made is closed
        // here before the error goes on.
        Disconnect();
        throw;
    }
}

TPostgresHistoryStore::~TPostgresHistoryStore() {
    Disconnect();
}

std::string TPostgresHistoryStore::DisplayName() const {
    return HistoryLocationForDisplay(FUri);
}

std::function<void()> TPostgresHistoryStore::Interrupter() {
    return [Interrupt = FInterrupt] { Interrupt->Interrupt(); };
}

void TPostgresHistoryStore::Disconnect() {
    // The socket is detached before PQfinish closes it. A concurrent Interrupt therefore never
    // shuts down a descriptor number the system has already reused.
    FInterrupt->Attach(-1);
    PQfinish(FConn);
    FConn = nullptr;
}

void TPostgresHistoryStore::Connect() {
    Disconnect();
    FKnownDays.clear();
    const auto Stopped = [this] {
        return EHistoryUnavailable(
            Format("The history %s cannot be reached: it has been stopped", DisplayName()));
    };
    // An interrupted store does not even start a connection.
    if (FInterrupt->Interrupted())
        throw Stopped();
    // Connected step by step, so an interrupt or the time limit ends it.
    PGconn* Conn = PQconnectStart(FUri.c_str());
    const auto Deadline = std::chrono::steady_clock::now() + FLimits.Connect;
    std::string Error;
    // Starts as WRITING, so the first poll waits for a writable socket. After that, each
    // PQconnectPoll result picks POLLIN or POLLOUT.
    PostgresPollingStatusType Polling = PGRES_POLLING_WRITING;
    while (Conn && Error.empty() && PQstatus(Conn) != CONNECTION_BAD &&
           Polling != PGRES_POLLING_OK && Polling != PGRES_POLLING_FAILED) {
        // Rounded up, so a last fraction of a millisecond still waits instead of becoming a zero
        // timeout. Once nothing is left, the loop ends with the time-limit error.
        const auto Left = std::chrono::ceil<std::chrono::milliseconds>(
            Deadline - std::chrono::steady_clock::now());
        if (Left.count() <= 0) {
            Error = "no answer within " + SecondsText(FLimits.Connect);
            break;
        }
        pollfd Waits[2] = {{PQsocket(Conn),
                            static_cast<short>(Polling == PGRES_POLLING_READING ? POLLIN : POLLOUT),
                            0},
                           {FInterrupt->WakeDescriptor(), POLLIN, 0}};
        // Returns when the socket is ready, when Interrupt writes the wake descriptor, or when the
        // time runs out. A timeout (0) goes round again and meets the deadline check.
        const int Ready = ::poll(Waits, 2, static_cast<int>(Left.count()));
        if (FInterrupt->Interrupted()) {
            PQfinish(Conn);
            throw Stopped();
        }
        // EINTR goes round again; only other poll errors end the loop.
        if (Ready < 0 && errno != EINTR)
            Error = "cannot wait for the server";
        else if (Ready > 0)
            Polling = PQconnectPoll(Conn);
    }
    // The loop also ends on CONNECTION_BAD or PGRES_POLLING_FAILED with Error still empty, and
    // then libpq's own message is used.
    if (!Conn || PQstatus(Conn) != CONNECTION_OK) {
        if (Error.empty())
            Error = Conn ? Trimmed(PQerrorMessage(Conn)) : "out of memory";
        PQfinish(Conn);
        throw EHistoryUnavailable(
            Format("The history %s cannot be reached: %s", DisplayName(), Error));
    }
    FConn = Conn;
    // Attached only once connected, so from here on Interrupt shuts this socket.
    FInterrupt->Attach(PQsocket(FConn));
    PQsetClientEncoding(FConn, "UTF8");
    // Quiet "already exists" notices of the schema statements.
    PQsetNoticeProcessor(
        FConn, [](void*, const char*) {}, nullptr);
    StartSession();
}

void TPostgresHistoryStore::StartSession() {
    // Every statement has its limit; a wait for a lock, a shorter one (a
    // day dropped by another instance waits behind searches no longer than
    // this, and writes wait no longer behind it). A transaction left open by
    // a client that hung ends on the server, and a client gone is noticed
    // during a long statement.
    std::string Sql = "SET statement_timeout = " + std::to_string(FLimits.Statement.count()) +
                      "; SET lock_timeout = " + std::to_string(FLimits.Lock.count()) +
                      "; SET idle_in_transaction_session_timeout = 60000";
    // client_connection_check_interval exists only from server version 14 (140000), so older
    // servers are not sent it.
    if (PQserverVersion(FConn) >= 140000)
        Sql += "; SET client_connection_check_interval = 1000";
    // Recorded as the session's limit, so SetStatementLimit can skip a SET that would change
    // nothing.
    FStatementLimit = FLimits.Statement;
    Exec(Sql);
}

void TPostgresHistoryStore::SetStatementLimit(std::chrono::milliseconds Limit) {
    if (Limit == FStatementLimit)
        return;
    // Run as Reading, so a failure says "cannot be read". FStatementLimit changes only after the
    // SET succeeded, so a failed one is tried again next time.
    Exec("SET statement_timeout = " + std::to_string(Limit.count()), TWork::Reading);
    FStatementLimit = Limit;
}

void TPostgresHistoryStore::Reconnect() {
    // A new session has no temporary table, and the database may lack its tables, so the schema
    // step runs again after every connect.
    Connect();
    // The database may have been made afresh while it was away.
    CreateSchema();
}

void TPostgresHistoryStore::CheckConnected(TWork Work) {
    // With no result, Fail reports the connection's error, or "not connected" when there is none.
    if (!FConn || FInterrupt->Interrupted())
        Fail(Work, nullptr);
}

void TPostgresHistoryStore::Fail(TWork Work, const PGresult* Result) {
    const char* What = Work == TWork::Searching ? "cannot be searched"
                       : Work == TWork::Reading ? "cannot be read"
                                                : "cannot be written";
    // An interrupted store always reports being stopped, whatever the result says.
    if (FInterrupt->Interrupted())
        throw EHistoryUnavailable(
            Format("The history %s %s: it has been stopped", DisplayName(), What));
    std::string Detail = Result ? PQresultErrorMessage(Result) : "";
    if (Detail.empty())
        Detail = FConn ? PQerrorMessage(FConn) : "not connected";
    const std::string Message =
        Format("The history %s %s: %s", DisplayName(), What, Trimmed(Detail));
    // A lost connection makes the history unavailable rather than one statement faulty, and no
    // rollback is tried on it.
    if (!FConn || PQstatus(FConn) != CONNECTION_OK)
        throw EHistoryUnavailable(Message);
    const char* Field = Result ? PQresultErrorField(Result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string State = Field ? Field : "";
    // An open or failed transaction is rolled back so the session can run its next statement; that
    // result is freed unread.
    if (PQtransactionStatus(FConn) != PQTRANS_IDLE)
        PQclear(PQexec(FConn, "ROLLBACK"));
    if (State == "55P03") { // lock_not_available: another session holds the tables
        // Only a write pauses the recorder; a search or read gets an error it may retry.
        if (Work == TWork::Writing)
            throw EHistoryPaused(THistoryPause::Locked,
                                 Format("The history %s %s: another session holds its tables "
                                        "locked (waited %s)",
                                        DisplayName(), What, SecondsText(FLimits.Lock)));
        throw EHistory(Format("The history %s %s: another session holds its tables locked; "
                              "try again",
                              DisplayName(), What));
    }
    if (State == "57014") { // query_canceled: the statement's time limit
        // A read that timed out falls through to the general error at the end.
        if (Work == TWork::Searching)
            throw EHistory(Format("The history %s %s: the search took too long (more than %s); "
                                  "narrow it down (a shorter time, a system, ports or a number)",
                                  DisplayName(), What, SecondsText(FStatementLimit)));
        if (Work == TWork::Writing)
            throw EHistoryPaused(THistoryPause::Away,
                                 Format("The history %s %s: the database did not finish within %s",
                                        DisplayName(), What, SecondsText(FStatementLimit)));
    }
    throw EHistory(Message);
}

void TPostgresHistoryStore::Exec(const std::string& Sql, TWork Work) {
    CheckConnected(Work);
    TResult R(PQexec(FConn, Sql.c_str()));
    const auto Status = PQresultStatus(R.get());
    // Accepts statements with or without rows. TResult frees the result when it goes out of scope,
    // also while Fail's exception unwinds.
    if (Status != PGRES_COMMAND_OK && Status != PGRES_TUPLES_OK)
        Fail(Work, R.get());
}

void TPostgresHistoryStore::CreateSchema() {
    // The connection's temporary table needs the schema: create it first.
    // Two programs starting at once wait for each other on the lock.
    Exec("BEGIN");
    // The advisory lock lives until the transaction's commit or rollback. One instance upgrades
    // while another waits, and the second then finds the current version.
    Exec(SchemaLock);
    TResult Existing(PQexec(FConn, "SELECT to_regclass('history_version') IS NOT NULL"));
    if (PQresultStatus(Existing.get()) != PGRES_TUPLES_OK)
        Fail(TWork::Reading, Existing.get());
    int Version = 0;
    // 't' when history_version exists. A fresh database keeps Version 0 and runs every step.
    if (PQgetvalue(Existing.get(), 0, 0)[0] == 't') {
        TResult V(PQexec(FConn, "SELECT coalesce(max(version), 0) FROM history_version"));
        if (PQresultStatus(V.get()) != PGRES_TUPLES_OK)
            Fail(TWork::Reading, V.get());
        Version = std::atoi(PQgetvalue(V.get(), 0, 0));
    }
    if (Version > SchemaVersion) {
        PQclear(PQexec(FConn, "ROLLBACK"));
        throw EHistoryUnavailable(Format(
            "The history %s was written by a newer program (version %d)", DisplayName(), Version));
    }
    // From version 1 only step 1 runs (the retention and writer tables); from version 0 both run.
    // The version row is then replaced, not added, all inside one transaction.
    if (Version < SchemaVersion) {
        // Each version's step from the one before, in one transaction.
        for (int Step = Version; Step < SchemaVersion; ++Step)
            Exec(SchemaSteps[Step]);
        Exec("DELETE FROM history_version");
        Exec("INSERT INTO history_version(version) VALUES (" + std::to_string(SchemaVersion) + ")");
    }
    // The temporary table is made after the commit and belongs to this connection, so Reconnect
    // makes it again. ON COMMIT DELETE ROWS empties it at every commit.
    Exec("COMMIT");
    // Calls come in through a session table and are merged, so a newer
    // summary of a stored call replaces the older one.
    Exec("CREATE TEMP TABLE IF NOT EXISTS history_calls_in (LIKE history_calls) "
         "ON COMMIT DELETE ROWS");
}

std::optional<THistoryRetention> TPostgresHistoryStore::Retention() {
    CheckConnected(TWork::Reading);
    SetStatementLimit(FLimits.Statement);
    TResult R(PQexec(FConn, "SELECT max_age_days, max_mb FROM history_retention"));
    if (PQresultStatus(R.get()) != PGRES_TUPLES_OK)
        Fail(TWork::Reading, R.get());
    // The only_row key can only be true, so the table holds at most one row; no row means no
    // retention was set.
    if (PQntuples(R.get()) == 0)
        return std::nullopt;
    THistoryRetention Retention;
    Retention.MaxAgeDays = static_cast<int32_t>(std::atoi(PQgetvalue(R.get(), 0, 0)));
    Retention.MaxMB = std::strtoll(PQgetvalue(R.get(), 0, 1), nullptr, 10);
    return Retention;
}

std::optional<THistoryRetention> TPostgresHistoryStore::OwnRetention() {
    // Turns "none set" into a default THistoryRetention, so this never returns nullopt.
    return Retention().value_or(THistoryRetention{});
}

void TPostgresHistoryStore::SetRetention(const THistoryRetention& Retention) {
    // Checked here so an out-of-range value is refused with a readable message. The checked
    // integers then go into the SQL text directly.
    if (Retention.MaxAgeDays < 0 || Retention.MaxAgeDays > MaxRetentionDays ||
        Retention.MaxMB < 0 || Retention.MaxMB > MaxRetentionMB)
        throw EHistory(Format("The history %s: a retention of %s is out of range", DisplayName(),
                              HistoryRetentionText(Retention)));
    SetStatementLimit(FLimits.Statement);
    // Inserts the single row, or overwrites it through the only_row key when it exists. set_ms is
    // the server's clock in milliseconds.
    Exec("INSERT INTO history_retention(max_age_days, max_mb, set_ms) VALUES (" +
         std::to_string(Retention.MaxAgeDays) + ", " + std::to_string(Retention.MaxMB) +
         ", (extract(epoch FROM clock_timestamp()) * 1000)::bigint) "
         "ON CONFLICT (only_row) DO UPDATE SET max_age_days = excluded.max_age_days, "
         "max_mb = excluded.max_mb, set_ms = excluded.set_ms");
}

} // namespace tessaline
