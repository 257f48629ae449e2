#include "history/SqliteHistoryStore.h"

#include "history/HistoryText.h"
#include "platform/DataFolder.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

namespace tessaline {

namespace {

constexpr int SchemaVersion = 2;

const char* const SchemaSql = R"(
CREATE TABLE IF NOT EXISTS history_version(version INTEGER NOT NULL);
-- An event's id is its UTC millisecond times 1024 plus a number within the
-- millisecond, so id order is time order: time ranges are id ranges, every
-- index (and the word index) keeps its rows in time order, and a first page
-- stops after its rows.
CREATE TABLE IF NOT EXISTS history_events(
    id INTEGER PRIMARY KEY,
    utc_ms INTEGER NOT NULL,
    offset_min INTEGER NOT NULL,
    system TEXT NOT NULL,
    port TEXT NOT NULL,
    kind INTEGER NOT NULL,
    text TEXT NOT NULL,
    prompt_text TEXT NOT NULL,
    call_id INTEGER NOT NULL,
    trunk INTEGER, dialed TEXT, calling TEXT, forwarded TEXT,
    reason INTEGER, origin INTEGER, call_ended INTEGER);
-- A port's events in time order (an index entry ends with its row's id):
-- the searches by port, and a call's events (its port over its time span).
CREATE INDEX IF NOT EXISTS history_events_port ON history_events(port);
-- The words of the texts, kept by the store itself (not by triggers, which
-- cost more than the index): rows with a text or a prompt text only.
CREATE VIRTUAL TABLE IF NOT EXISTS history_text USING fts5(
    text, prompt_text, content='history_events', content_rowid='id', columnsize=0);
CREATE TABLE IF NOT EXISTS history_calls(
    id INTEGER PRIMARY KEY,
    system TEXT NOT NULL,
    port TEXT NOT NULL,
    start_ms INTEGER NOT NULL,
    end_ms INTEGER NOT NULL,
    offset_min INTEGER NOT NULL,
    trunk INTEGER NOT NULL,
    dialed TEXT NOT NULL,
    calling TEXT NOT NULL,
    forwarded TEXT NOT NULL,
    reason INTEGER NOT NULL,
    origin INTEGER NOT NULL,
    last_state TEXT NOT NULL,
    prompts INTEGER NOT NULL,
    how_ended INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS history_calls_time ON history_calls(start_ms);
CREATE INDEX IF NOT EXISTS history_calls_port ON history_calls(port, start_ms);
-- The numbers' indexes leave out the calls without the number.
CREATE INDEX IF NOT EXISTS history_calls_dialed ON history_calls(dialed) WHERE dialed <> '';
CREATE INDEX IF NOT EXISTS history_calls_calling ON history_calls(calling) WHERE calling <> '';
CREATE INDEX IF NOT EXISTS history_calls_forwarded ON history_calls(forwarded)
    WHERE forwarded <> '';
)";

// One prepared statement, finalized with its owner.
class TStatement {
public:
    TStatement(sqlite3* Db, const std::string& Sql) {
        if (sqlite3_prepare_v2(Db, Sql.c_str(), static_cast<int>(Sql.size()), &FStmt, nullptr) !=
            SQLITE_OK)
            throw EHistory(Format("The history cannot be searched: %s", sqlite3_errmsg(Db)));
    }
    ~TStatement() { sqlite3_finalize(FStmt); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    sqlite3_stmt* operator*() const { return FStmt; }

private:
    sqlite3_stmt* FStmt = nullptr;
};

void BindText(sqlite3_stmt* Stmt, int Index, const std::string& Value) {
    sqlite3_bind_text(Stmt, Index, Value.data(), static_cast<int>(Value.size()), SQLITE_STATIC);
}

std::string ColumnText(sqlite3_stmt* Stmt, int Index) {
    const auto* Data = reinterpret_cast<const char*>(sqlite3_column_text(Stmt, Index));
    if (!Data)
        return {};
    return std::string(Data, static_cast<size_t>(sqlite3_column_bytes(Stmt, Index)));
}

// Where a search's values go: bound in order once the text is complete.
struct TBindings {
    std::vector<std::variant<int64_t, std::string>> Values;
    std::string Next(int64_t Value) {
        Values.emplace_back(Value);
        return "?" + std::to_string(Values.size());
    }
    std::string Next(const std::string& Value) {
        Values.emplace_back(Value);
        return "?" + std::to_string(Values.size());
    }
    void Bind(sqlite3_stmt* Stmt) const {
        for (size_t I = 0; I < Values.size(); ++I) {
            const int Index = static_cast<int>(I + 1);
            if (const auto* N = std::get_if<int64_t>(&Values[I]))
                sqlite3_bind_int64(Stmt, Index, *N);
            else
                BindText(Stmt, Index, std::get<std::string>(Values[I]));
        }
    }
};

std::string PortList(TBindings& B, const std::vector<std::string>& Ports) {
    std::string List;
    for (const auto& Port : Ports) {
        if (!List.empty())
            List += ',';
        List += B.Next(Port);
    }
    return List;
}

// The history holds callers' numbers: a new file is made readable by its
// owner only, whatever the umask, before the library opens it; the library
// gives its log, shared-memory and journal files the mode of the main file.
// A file that exists keeps its mode (the user may share it on purpose), and
// names the library reads itself (":memory:", "file:" names) are left to it.
void CreatePrivateFile(const std::string& Path) {
    if (Path.empty() || Path == ":memory:" || Path.starts_with("file:"))
        return;
    const int Descriptor = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (Descriptor < 0)
        return; // there already, or the library's open says what is wrong
    ::fchmod(Descriptor, 0600);
    ::close(Descriptor);
}

// A path as the path of a "file:" name: every byte but letters, digits,
// "-._~/" percent-encoded.
std::string FileUri(const std::string& Path) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string Uri;
    for (const char C : Path) {
        const auto Byte = static_cast<unsigned char>(C);
        if (std::isalnum(Byte) || std::strchr("-._~/", C)) {
            Uri += C;
        } else {
            Uri += '%';
            Uri += Digits[Byte >> 4];
            Uri += Digits[Byte & 15];
        }
    }
    return Uri;
}

// Failures that end the use of the file: a damaged file, one that is not a
// database, and those that may go by themselves (below).
bool Unavailable(int Code) {
    const int Primary = Code & 0xFF;
    return Primary == SQLITE_BUSY || Primary == SQLITE_LOCKED || Primary == SQLITE_CANTOPEN ||
           Primary == SQLITE_NOTADB || Primary == SQLITE_CORRUPT || Primary == SQLITE_IOERR ||
           Primary == SQLITE_READONLY || Primary == SQLITE_FULL || Primary == SQLITE_PERM;
}

// Why a failed call may succeed later: no room (the engine's full, or the
// system's no space, over quota or over the file size limit, or a write the
// system refused), a lock another program holds, or a file that went away
// while open (moved, its drive gone, its mode changed). A file that cannot
// be opened in the first place stays failed.
THistoryPause PauseOf(int Code, int SystemError, bool Opening) {
    const int Primary = Code & 0xFF;
    if (Primary == SQLITE_FULL || SystemError == ENOSPC || SystemError == EDQUOT ||
        SystemError == EFBIG)
        return THistoryPause::DiskFull;
    if (Primary == SQLITE_IOERR) {
        switch (Code) {
        case SQLITE_IOERR_WRITE:
        case SQLITE_IOERR_FSYNC:
        case SQLITE_IOERR_DIR_FSYNC:
        case SQLITE_IOERR_TRUNCATE:
        case SQLITE_IOERR_SHMSIZE:
            return THistoryPause::DiskFull;
        default:
            return THistoryPause::Away;
        }
    }
    if (Primary == SQLITE_BUSY || Primary == SQLITE_LOCKED)
        return THistoryPause::Locked;
    if (!Opening &&
        (Primary == SQLITE_CANTOPEN || Primary == SQLITE_READONLY || Primary == SQLITE_PERM))
        return THistoryPause::Away;
    return THistoryPause::None;
}

} // namespace

TSqliteHistoryStore::TSqliteHistoryStore(const std::string& Path, TAccess Access)
    : FPath(Path), FSearchOnly(Access == TAccess::Search) {
    // The library's allocation statistics cost a lock per allocation, and
    // nothing reads them. This must come before the library's first use.
    static std::once_flag NoMemoryStatus;
    std::call_once(NoMemoryStatus, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    if (!FSearchOnly) {
        const size_t Slash = Path.rfind('/');
        if (Slash != std::string::npos && Slash > 0)
            ForcePrivateFolder(Path.substr(0, Slash));
    }
    Open();
}

TSqliteHistoryStore::~TSqliteHistoryStore() {
    Close();
}

void TSqliteHistoryStore::Open() {
    const int Flags =
        SQLITE_OPEN_NOMUTEX |
        (FSearchOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Also when opened again after the file went away: a new file is
    // private too. A folder that went away is not made again (its drive may
    // come back); the open fails until it does.
    if (!FSearchOnly)
        CreatePrivateFile(FPath);
    int Code = sqlite3_open_v2(FPath.c_str(), &FDb, Flags, nullptr);
    if (Code == SQLITE_OK && FSearchOnly &&
        sqlite3_exec(FDb, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) !=
            SQLITE_OK &&
        (sqlite3_errcode(FDb) == SQLITE_CANTOPEN || sqlite3_errcode(FDb) == SQLITE_READONLY)) {
        // The log's index cannot be made beside the file (a folder or file
        // system the user may only read), so no writer is at work on it:
        // read as a file that does not change.
        sqlite3_close(FDb);
        FDb = nullptr;
        Code = sqlite3_open_v2(("file:" + FileUri(FPath) + "?immutable=1").c_str(), &FDb,
                               Flags | SQLITE_OPEN_URI, nullptr);
    }
    if (Code != SQLITE_OK) {
        const std::string Message = FDb ? sqlite3_errmsg(FDb) : sqlite3_errstr(Code);
        sqlite3_close(FDb);
        FDb = nullptr;
        throw EHistoryUnavailable(
            Format("The history %s cannot be opened: %s", DisplayName(), Message));
    }
    FOpening = true;
    try {
        sqlite3_busy_timeout(FDb, BusyTimeoutMs);
        if (FSearchOnly)
            CheckSchema();
        else
            CreateSchema();
        FEngineMaxPages = QueryInt("PRAGMA max_page_count");
        if (FMaxPages > 0)
            ApplyPageLimit();
    } catch (const EHistoryPaused&) {
        Close();
        throw;
    } catch (const EHistory& E) {
        Close();
        throw EHistoryUnavailable(E.Message());
    }
    FOpening = false;
}

void TSqliteHistoryStore::Close() {
    // Its connection goes first, so closing the writer copies the log back last.
    FCheckpointer.reset();
    sqlite3_finalize(FInsertEvent);
    sqlite3_finalize(FInsertText);
    sqlite3_finalize(FInsertCall);
    FInsertEvent = FInsertText = FInsertCall = nullptr;
    sqlite3_close(FDb);
    FDb = nullptr;
    FOpening = false;
}

void TSqliteHistoryStore::Fail(const char* What) {
    const int Code = sqlite3_extended_errcode(FDb);
    const std::string Message =
        Format("The history %s %s: %s", DisplayName(), What, sqlite3_errmsg(FDb));
    const THistoryPause Pause = PauseOf(Code, sqlite3_system_errno(FDb), FOpening);
    if (Pause != THistoryPause::None && !FSearchOnly) {
        FLastPause = Pause;
        throw EHistoryPaused(Pause, Message);
    }
    if (Unavailable(Code))
        throw EHistoryUnavailable(Message);
    throw EHistory(Message);
}

void TSqliteHistoryStore::Exec(const char* Sql) {
    if (sqlite3_exec(FDb, Sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail("cannot be written");
}

int64_t TSqliteHistoryStore::QueryInt(const char* Sql) {
    TStatement S(FDb, Sql);
    const int Code = sqlite3_step(*S);
    if (Code == SQLITE_ROW)
        return sqlite3_column_int64(*S, 0);
    if (Code != SQLITE_DONE)
        Fail("cannot be read");
    return 0;
}

void TSqliteHistoryStore::CreateSchema() {
    // Space freed by pruning goes back to the system without a full rewrite;
    // this only takes effect while the file is still empty.
    if (sqlite3_exec(FDb, "PRAGMA auto_vacuum=INCREMENTAL", nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail("cannot be opened");
    // A damaged file or one that is not a database fails here, at its first read.
    {
        TStatement Wal(FDb, "PRAGMA journal_mode=WAL");
        if (sqlite3_step(*Wal) != SQLITE_ROW)
            Fail("cannot be opened");
    }
    // A written batch is on the disk when Write returns (the log is flushed
    // at each commit), so a power cut loses nothing the recorder counted as
    // written.
    Exec("PRAGMA synchronous=FULL");
    // The indexes take keys all over their trees (ports, numbers, words):
    // enough cache that a batch does not read its pages again, and reads
    // through the mapped file. The log is copied back into the file by the
    // checkpointer's thread once this store writes; a log grown large by a
    // burst is cut back to this size.
    Exec("PRAGMA cache_size=-65536");
    Exec(("PRAGMA wal_autocheckpoint=" + std::to_string(TSqliteCheckpointer::WriterCheckpointPages))
             .c_str());
    Exec("PRAGMA journal_size_limit=67108864");
    Exec("PRAGMA mmap_size=268435456");
    Exec("BEGIN IMMEDIATE");
    try {
        if (sqlite3_exec(FDb, SchemaSql, nullptr, nullptr, nullptr) != SQLITE_OK)
            Fail("cannot be opened");
        const int64_t Version = QueryInt("SELECT coalesce(max(version), 0) FROM history_version");
        if (Version > SchemaVersion)
            throw EHistoryUnavailable(
                Format("The history %s was written by a newer program (version %d)", DisplayName(),
                       static_cast<int>(Version)));
        if (Version < 1) {
            // Fewer, larger merges of the word index while it grows.
            Exec("INSERT INTO history_text(history_text, rank) VALUES ('automerge', 16)");
        }
        if (Version < 2) {
            // A call's events are found through the port index: an index of
            // their call ids cost every write more than it saved the searches.
            Exec("DROP INDEX IF EXISTS history_events_call");
            for (const char* Number : {"dialed", "calling", "forwarded"}) {
                const std::string Index = std::string("history_calls_") + Number;
                Exec(("DROP INDEX IF EXISTS " + Index).c_str());
                Exec(("CREATE INDEX " + Index + " ON history_calls(" + Number + ") WHERE " +
                      Number + " <> ''")
                         .c_str());
            }
        }
        if (Version < SchemaVersion) {
            Exec("DELETE FROM history_version");
            Exec(("INSERT INTO history_version(version) VALUES (" + std::to_string(SchemaVersion) +
                  ")")
                     .c_str());
        }
        Exec("COMMIT");
    } catch (...) {
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    const char* InsertEvent =
        "INSERT INTO history_events(utc_ms, offset_min, system, port, kind, text, prompt_text, "
        "call_id, trunk, dialed, calling, forwarded, reason, origin, call_ended, id) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)";
    const char* InsertCall =
        "INSERT INTO history_calls(id, system, port, start_ms, end_ms, offset_min, trunk, dialed, "
        "calling, forwarded, reason, origin, last_state, prompts, how_ended) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15) "
        // A newer summary of a stored call: what a call's later events change.
        // Its system, port, start and numbers stay as its first event gave
        // them, so their indexes are left alone (replacing the whole row cost
        // a write twice as much).
        "ON CONFLICT(id) DO UPDATE SET end_ms = excluded.end_ms, offset_min = excluded.offset_min, "
        "trunk = excluded.trunk, reason = excluded.reason, origin = excluded.origin, "
        "last_state = excluded.last_state, prompts = excluded.prompts, "
        "how_ended = excluded.how_ended";
    const char* InsertText =
        "INSERT INTO history_text(rowid, text, prompt_text) VALUES (?1, ?2, ?3)";
    if (sqlite3_prepare_v3(FDb, InsertEvent, -1, SQLITE_PREPARE_PERSISTENT, &FInsertEvent,
                           nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(FDb, InsertText, -1, SQLITE_PREPARE_PERSISTENT, &FInsertText, nullptr) !=
            SQLITE_OK ||
        sqlite3_prepare_v3(FDb, InsertCall, -1, SQLITE_PREPARE_PERSISTENT, &FInsertCall, nullptr) !=
            SQLITE_OK)
        Fail("cannot be opened");
}

void TSqliteHistoryStore::CheckSchema() {
    // Read as it is: an older history has the same tables (only its indexes
    // differ); a newer one may not mean what this program reads.
    if (sqlite3_exec(FDb, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) !=
        SQLITE_OK)
        Fail("cannot be read");
    // A file with no tables at all is a history its writer has just made
    // (it is created before its tables are): nothing is recorded yet.
    FNoTablesYet = QueryInt("SELECT count(*) FROM sqlite_schema") == 0;
    if (FNoTablesYet)
        return;
    const int64_t Tables =
        QueryInt("SELECT count(*) FROM sqlite_schema WHERE type IN ('table', 'view') AND name IN "
                 "('history_version', 'history_events', 'history_text', 'history_calls')");
    if (Tables != 4)
        throw EHistoryUnavailable(Format("The history %s is not a call history", DisplayName()));
    const int64_t Version = QueryInt("SELECT coalesce(max(version), 0) FROM history_version");
    if (Version > SchemaVersion)
        throw EHistoryUnavailable(
            Format("The history %s was written by a newer program (version %d)", DisplayName(),
                   static_cast<int>(Version)));
    // Searches only: reads through the mapped file, with the writer's cache.
    sqlite3_exec(FDb, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
    sqlite3_exec(FDb, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
}

void TSqliteHistoryStore::Reconnect() {
    if (FSearchOnly)
        return;
    // A full disk or a lock: the connection is sound, the next write tells
    // whether the cause has gone. A file that went away is opened afresh
    // (a moved file is not written again under its old name).
    if (FDb && FLastPause != THistoryPause::Away)
        return;
    Close();
    Open();
    FLastPause = THistoryPause::None;
}

void TSqliteHistoryStore::LimitPages(int64_t Pages) {
    FMaxPages = std::max<int64_t>(0, Pages);
    if (FDb)
        ApplyPageLimit();
}

void TSqliteHistoryStore::ApplyPageLimit() {
    Exec(("PRAGMA max_page_count=" + std::to_string(FMaxPages > 0 ? FMaxPages : FEngineMaxPages))
             .c_str());
}

void TSqliteHistoryStore::Usable(bool ForWriting) {
    if (!FDb)
        throw EHistoryPaused(THistoryPause::Away,
                             Format("The history %s is not open", DisplayName()));
    if (ForWriting && FSearchOnly)
        throw EHistory(Format("The history %s is open for searching only", DisplayName()));
}

void TSqliteHistoryStore::Write(const std::vector<THistoryEvent>& Events,
                                const std::vector<THistoryCall>& Calls) {
    if (Events.empty() && Calls.empty())
        return;
    Usable(true);
    // A file removed (or renamed) while open would take the writes where
    // nobody finds them, and keep its room on the disk: opened afresh instead.
    int Moved = 0;
    if (sqlite3_file_control(FDb, "main", SQLITE_FCNTL_HAS_MOVED, &Moved) == SQLITE_OK && Moved) {
        FLastPause = THistoryPause::Away;
        throw EHistoryPaused(THistoryPause::Away,
                             Format("The history %s was moved or removed", DisplayName()));
    }
    if (!FCheckpointer)
        FCheckpointer = std::make_unique<TSqliteCheckpointer>(FDb, FPath);
    std::vector<std::pair<int64_t, const THistoryEvent*>> Texts;
    Texts.reserve(Events.size());
    Exec("BEGIN IMMEDIATE");
    try {
        for (const auto& E : Events) {
            sqlite3_stmt* S = FInsertEvent;
            sqlite3_bind_int64(S, 1, E.UtcMs);
            sqlite3_bind_int(S, 2, E.OffsetMinutes);
            BindText(S, 3, E.System);
            BindText(S, 4, E.Port);
            sqlite3_bind_int(S, 5, E.Kind);
            BindText(S, 6, E.Text);
            BindText(S, 7, E.PromptText);
            sqlite3_bind_int64(S, 8, E.CallId);
            if (E.Kind == pmkCall) {
                sqlite3_bind_int(S, 9, E.Trunk);
                BindText(S, 10, E.DialedNumber);
                BindText(S, 11, E.CallingNumber);
                BindText(S, 12, E.ForwardedNumber);
                sqlite3_bind_int(S, 13, E.Reason);
                sqlite3_bind_int(S, 14, E.Origin);
                sqlite3_bind_int(S, 15, E.CallEnded ? 1 : 0);
            } else {
                for (int I = 9; I <= 15; ++I)
                    sqlite3_bind_null(S, I);
            }
            // The next free number within the event's millisecond; one taken
            // by another writer of the file moves it on.
            int64_t Id = EventIdBase(E.UtcMs);
            if (E.UtcMs == FLastMs)
                Id = std::max(Id, FLastId + 1);
            int Code = SQLITE_CONSTRAINT;
            for (int Try = 0; Try < IdsPerMs && Code != SQLITE_DONE; ++Try, ++Id) {
                sqlite3_bind_int64(S, 16, Id);
                Code = sqlite3_step(S);
                sqlite3_reset(S);
                if (Code != SQLITE_CONSTRAINT)
                    break;
            }
            if (Code == SQLITE_CONSTRAINT) {
                // A millisecond full: the next id after all (out of order, still kept).
                sqlite3_bind_null(S, 16);
                Code = sqlite3_step(S);
                sqlite3_reset(S);
            }
            if (Code != SQLITE_DONE)
                Fail("cannot be written");
            FLastMs = E.UtcMs;
            FLastId = sqlite3_last_insert_rowid(FDb);
            if (!E.Text.empty() || !E.PromptText.empty())
                Texts.emplace_back(sqlite3_last_insert_rowid(FDb), &E);
        }
        // The words after the rows: each index takes its whole share at once.
        for (const auto& [Id, E] : Texts) {
            sqlite3_stmt* T = FInsertText;
            sqlite3_bind_int64(T, 1, Id);
            BindText(T, 2, E->Text);
            BindText(T, 3, E->PromptText);
            const int Code = sqlite3_step(T);
            sqlite3_reset(T);
            if (Code != SQLITE_DONE)
                Fail("cannot be written");
        }
        for (const auto& C : Calls) {
            sqlite3_stmt* S = FInsertCall;
            sqlite3_bind_int64(S, 1, C.Id);
            BindText(S, 2, C.System);
            BindText(S, 3, C.Port);
            sqlite3_bind_int64(S, 4, C.StartUtcMs);
            sqlite3_bind_int64(S, 5, C.EndUtcMs);
            sqlite3_bind_int(S, 6, C.OffsetMinutes);
            sqlite3_bind_int(S, 7, C.Trunk);
            BindText(S, 8, C.DialedNumber);
            BindText(S, 9, C.CallingNumber);
            BindText(S, 10, C.ForwardedNumber);
            sqlite3_bind_int(S, 11, C.Reason);
            sqlite3_bind_int(S, 12, C.Origin);
            BindText(S, 13, C.LastState);
            sqlite3_bind_int(S, 14, C.PromptsPlayed);
            sqlite3_bind_int(S, 15, static_cast<int>(C.HowEnded));
            const int Code = sqlite3_step(S);
            sqlite3_reset(S);
            if (Code != SQLITE_DONE)
                Fail("cannot be written");
        }
        Exec("COMMIT");
    } catch (...) {
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

THistoryPage TSqliteHistoryStore::Search(const THistoryCriteria& Criteria) {
    Usable(false);
    if (FNoTablesYet) {
        // Looked at again: the writer may have made its tables since.
        CheckSchema();
        if (FNoTablesYet)
            return {};
    }
    const int Count = std::clamp(Criteria.Count, 1, MaxHistoryPage);
    const std::string Match = FullTextQuery(Criteria.Text);
    TBindings B;
    std::string Sql;
    auto And = [&Sql](const std::string& Condition) {
        Sql += " AND ";
        Sql += Condition;
    };
    // The searched table's columns: the calls', or the events' (as "e").
    const std::string Of = Criteria.Calls ? "" : "e.";
    const std::string EventColumns =
        "SELECT e.id, e.utc_ms, e.offset_min, e.system, e.port, e.kind, e.text, e.prompt_text, "
        "e.call_id, e.trunk, e.dialed, e.calling, e.forwarded, e.reason, e.origin, e.call_ended ";
    const std::string Number = Criteria.Number.empty() ? "" : B.Next(Criteria.Number);
    // A call with the number, in a form that lets each number's index serve
    // (they hold no empty numbers, and the number searched is never empty).
    const auto HasNumber = [&Number](const std::string& Call) {
        std::string Condition;
        for (const char* Column : {"calling", "dialed", "forwarded"}) {
            const std::string C = Call + Column;
            Condition += (Condition.empty() ? "(" : " OR ") +
                         ("(" + C + " = " + Number + " AND " + C + " <> '')");
        }
        return Condition + ")";
    };
    if (Criteria.Calls) {
        Sql = "SELECT id, system, port, start_ms, end_ms, offset_min, trunk, dialed, calling, "
              "forwarded, reason, origin, last_state, prompts, how_ended FROM history_calls "
              "WHERE 1";
        if (Criteria.SinceUtcMs)
            And("start_ms >= " + B.Next(*Criteria.SinceUtcMs));
        if (Criteria.UntilUtcMs)
            And("start_ms < " + B.Next(*Criteria.UntilUtcMs));
        if (!Number.empty())
            And(HasNumber(""));
    } else if (!Match.empty()) {
        // Driven by the word index, in its (time) order, so the first page
        // stops after its rows however common the words are.
        Sql = EventColumns +
              "FROM history_text JOIN history_events e ON e.id = history_text.rowid "
              "WHERE history_text MATCH " +
              B.Next(Match);
        if (!Number.empty())
            And("e.call_id <> 0 AND e.call_id IN (SELECT id FROM history_calls WHERE " +
                HasNumber("") + ")");
    } else if (!Number.empty()) {
        // The number's calls, then each call's events: its port's over its
        // time span (ids may run a little ahead of their time in a burst).
        Sql = EventColumns +
              "FROM history_calls c JOIN history_events e ON e.port = c.port AND "
              "e.system = c.system AND e.id >= c.start_ms * " +
              std::to_string(IdsPerMs) + " AND e.id < (c.end_ms + " + std::to_string(IdDriftMs) +
              ") * " + std::to_string(IdsPerMs) + " AND e.call_id = c.id WHERE " + HasNumber("c.");
    } else {
        Sql = EventColumns + "FROM history_events e WHERE 1";
    }
    // Events: time limits as id limits (on the word index's rowid when it leads).
    const std::string EventId = Match.empty() ? "e.id" : "history_text.rowid";
    if (!Criteria.Calls) {
        if (Criteria.SinceUtcMs)
            And(EventId + " >= " + B.Next(EventIdBase(*Criteria.SinceUtcMs)));
        if (Criteria.UntilUtcMs)
            And(EventId + " < " + B.Next(EventIdBase(*Criteria.UntilUtcMs)));
        if (Criteria.After)
            And(EventId + " > " + B.Next(Criteria.After->Id));
    }
    if (!Criteria.System.empty())
        And(Of + "system = " + B.Next(Criteria.System));
    if (!Criteria.Ports.empty())
        And(Of + "port IN (" + PortList(B, Criteria.Ports) + ")");
    if (!Criteria.Calls && Criteria.Kinds != TPortMessageKinds::All()) {
        std::string Kinds;
        for (int K = 0; K < PortMessageKindCount; ++K)
            if (Criteria.Kinds.Contains(static_cast<TPortMessageKind>(K)))
                Kinds += (Kinds.empty() ? "" : ",") + std::to_string(K);
        And("e.kind IN (" + Kinds + ")");
    }
    if (Criteria.Calls && !Match.empty())
        And("id IN (SELECT call_id FROM history_events WHERE call_id <> 0 AND id IN (SELECT rowid "
            "FROM history_text WHERE history_text MATCH " +
            B.Next(Match) + "))");
    if (Criteria.Calls && Criteria.After) {
        const std::string T = B.Next(Criteria.After->UtcMs);
        const std::string Id = B.Next(Criteria.After->Id);
        And("(start_ms > " + T + " OR (start_ms = " + T + " AND id > " + Id + "))");
    }
    if (Criteria.Calls)
        Sql += " ORDER BY start_ms, id";
    else if (!Criteria.Number.empty() && Match.empty())
        // A number's events are few: found through its calls, then sorted.
        Sql += " ORDER BY +e.id";
    else
        Sql += " ORDER BY " + EventId;
    Sql += " LIMIT " + std::to_string(Count);

    TStatement S(FDb, Sql);
    B.Bind(*S);
    THistoryPage Page;
    int Code;
    while ((Code = sqlite3_step(*S)) == SQLITE_ROW) {
        if (Criteria.Calls) {
            THistoryCallRow Row;
            auto& C = Row.Call;
            C.Id = sqlite3_column_int64(*S, 0);
            C.System = ColumnText(*S, 1);
            C.Port = ColumnText(*S, 2);
            C.StartUtcMs = sqlite3_column_int64(*S, 3);
            C.EndUtcMs = sqlite3_column_int64(*S, 4);
            C.OffsetMinutes = sqlite3_column_int(*S, 5);
            C.Trunk = sqlite3_column_int(*S, 6);
            C.DialedNumber = ColumnText(*S, 7);
            C.CallingNumber = ColumnText(*S, 8);
            C.ForwardedNumber = ColumnText(*S, 9);
            C.Reason = sqlite3_column_int(*S, 10);
            C.Origin = sqlite3_column_int(*S, 11);
            C.LastState = ColumnText(*S, 12);
            C.PromptsPlayed = sqlite3_column_int(*S, 13);
            C.HowEnded = static_cast<THistoryCallEnd>(std::clamp(sqlite3_column_int(*S, 14), 0, 3));
            Page.Calls.push_back(std::move(Row));
        } else {
            THistoryEventRow Row;
            Row.Id = sqlite3_column_int64(*S, 0);
            auto& E = Row.Event;
            E.UtcMs = sqlite3_column_int64(*S, 1);
            E.OffsetMinutes = sqlite3_column_int(*S, 2);
            E.System = ColumnText(*S, 3);
            E.Port = ColumnText(*S, 4);
            E.Kind = static_cast<TPortMessageKind>(std::clamp(sqlite3_column_int(*S, 5), 0, 3));
            E.Text = ColumnText(*S, 6);
            E.PromptText = ColumnText(*S, 7);
            E.CallId = sqlite3_column_int64(*S, 8);
            E.Trunk = sqlite3_column_int(*S, 9);
            E.DialedNumber = ColumnText(*S, 10);
            E.CallingNumber = ColumnText(*S, 11);
            E.ForwardedNumber = ColumnText(*S, 12);
            E.Reason = sqlite3_column_int(*S, 13);
            E.Origin = sqlite3_column_int(*S, 14);
            E.CallEnded = sqlite3_column_int(*S, 15) != 0;
            Page.Events.push_back(std::move(Row));
        }
    }
    if (Code != SQLITE_DONE)
        Fail("cannot be searched");
    Page.SetNextWhenFull(Criteria.Calls, static_cast<size_t>(Count));
    return Page;
}

int64_t TSqliteHistoryStore::SizeBytes() {
    Usable(false);
    return (QueryInt("PRAGMA page_count") - QueryInt("PRAGMA freelist_count")) *
           QueryInt("PRAGMA page_size");
}

int64_t TSqliteHistoryStore::Prune(int64_t OlderThanUtcMs, int64_t MaxBytes) {
    Usable(true);
    int64_t Removed = 0;
    auto RemoveBefore = [&](int64_t Cutoff) {
        // The text index forgets a row only when told its indexed values.
        TStatement Texts(FDb, "INSERT INTO history_text(history_text, rowid, text, prompt_text) "
                              "SELECT 'delete', id, text, prompt_text FROM history_events "
                              "WHERE id < ?1 AND (text <> '' OR prompt_text <> '')");
        TStatement Events(FDb, "DELETE FROM history_events WHERE id < ?1");
        TStatement Calls(FDb, "DELETE FROM history_calls WHERE start_ms < ?1 AND how_ended <> 0");
        Exec("BEGIN IMMEDIATE");
        try {
            sqlite3_bind_int64(*Texts, 1, EventIdBase(Cutoff));
            if (sqlite3_step(*Texts) != SQLITE_DONE)
                Fail("cannot be pruned");
            sqlite3_bind_int64(*Events, 1, EventIdBase(Cutoff));
            sqlite3_bind_int64(*Calls, 1, Cutoff);
            if (sqlite3_step(*Events) != SQLITE_DONE)
                Fail("cannot be pruned");
            Removed += sqlite3_changes64(FDb);
            if (sqlite3_step(*Calls) != SQLITE_DONE)
                Fail("cannot be pruned");
            Exec("COMMIT");
        } catch (...) {
            sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    };
    if (OlderThanUtcMs > 0)
        RemoveBefore(OlderThanUtcMs);
    // Over the size: drop the oldest share of events that should bring it
    // under, measured again after each step (indexes do not shrink exactly
    // in proportion).
    for (int Step = 0; MaxBytes > 0 && Step < 8; ++Step) {
        const int64_t Size = SizeBytes();
        if (Size <= MaxBytes)
            break;
        const int64_t Total = QueryInt("SELECT count(*) FROM history_events");
        if (Total == 0)
            break;
        const double Share = std::min(1.0, 1.0 - static_cast<double>(MaxBytes) / Size + 0.05);
        const int64_t Drop = std::max<int64_t>(1, std::llround(Share * static_cast<double>(Total)));
        TStatement Cut(FDb, "SELECT utc_ms FROM history_events ORDER BY id LIMIT 1 OFFSET ?1");
        sqlite3_bind_int64(*Cut, 1, std::min(Drop, Total - 1));
        if (sqlite3_step(*Cut) != SQLITE_ROW)
            break;
        const int64_t Cutoff = sqlite3_column_int64(*Cut, 0) + (Drop >= Total ? 1 : 0);
        RemoveBefore(Cutoff);
        // The word index keeps removed rows as markers until its segments
        // merge: merge them all, so the size measured next is the real one.
        Exec("INSERT INTO history_text(history_text) VALUES ('optimize')");
        Exec("PRAGMA incremental_vacuum");
    }
    if (Removed > 0)
        Exec("PRAGMA incremental_vacuum");
    // Keeps the planner's statistics fresh as the history grows.
    Exec("PRAGMA optimize");
    return Removed;
}

} // namespace tessaline
