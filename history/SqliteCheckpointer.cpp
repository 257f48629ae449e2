#include "history/SqliteCheckpointer.h"

#include "platform/ThreadName.h"

#include <sqlite3.h>

namespace tessaline {

TSqliteCheckpointer::TSqliteCheckpointer(sqlite3* Writer, const std::string& Path)
    : FWriter(Writer) {
    // A connection takes to the log at its first read; until then its
    // checkpoints do nothing.
    if (sqlite3_open_v2(Path.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(FDb, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
        sqlite3_close(FDb);
        FDb = nullptr;
        return;
    }
    FThread = std::thread([this] { Run(); });
    // Replaces the writer's own checkpoints after its commits.
    sqlite3_wal_hook(FWriter, &TSqliteCheckpointer::Committed, this);
}

TSqliteCheckpointer::~TSqliteCheckpointer() {
    if (!FDb)
        return;
    sqlite3_wal_autocheckpoint(FWriter, WriterCheckpointPages);
    {
        std::lock_guard Guard(FLock);
        FStopping = true;
    }
    FWake.notify_one();
    FThread.join();
    sqlite3_close(FDb);
}

int TSqliteCheckpointer::Committed(void* Self, sqlite3* Writer, const char* Database,
                                   int LogPages) {
    auto* This = static_cast<TSqliteCheckpointer*>(Self);
    if (LogPages >= WriterCheckpointPages) {
        // A long log: the writer copies what is left before going on.
        sqlite3_wal_checkpoint_v2(Writer, Database, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return SQLITE_OK;
    }
    {
        std::lock_guard Guard(This->FLock);
        This->FPending = true;
    }
    This->FWake.notify_one();
    return SQLITE_OK;
}

void TSqliteCheckpointer::Run() {
    NameCurrentThread("History log");
    std::unique_lock Guard(FLock);
    for (;;) {
        FWake.wait(Guard, [this] { return FPending || FStopping; });
        if (FStopping)
            return;
        FPending = false;
        Guard.unlock();
        // Never waits for the writer: what it is writing now is copied next time.
        // A failure leaves the log as it is, for the next try or the writer.
        sqlite3_wal_checkpoint_v2(FDb, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        Guard.lock();
    }
}

} // namespace tessaline
