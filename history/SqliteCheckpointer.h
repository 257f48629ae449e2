// Copies a SQLite file's write-ahead log back into the file on a thread of
// its own after each commit of the writing connection it serves, so that
// copy and its flush to disk run beside the writer instead of inside its
// commits. Qt-free.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace tessaline {

class TSqliteCheckpointer {
public:
    // Takes over the log's checkpoints of Writer (a connection to Path in
    // write-ahead-log mode). Without a connection of its own (the file cannot
    // be opened a second time) the writer keeps checkpointing by itself.
    TSqliteCheckpointer(sqlite3* Writer, const std::string& Path);
    // Waits for a checkpoint under way, then gives the checkpoints back to the writer.
    ~TSqliteCheckpointer();
    TSqliteCheckpointer(const TSqliteCheckpointer&) = delete;
    TSqliteCheckpointer& operator=(const TSqliteCheckpointer&) = delete;

    // Pages of the log past which the writer checkpoints itself after a
    // commit. A writer that never pauses starts its next transaction before
    // this thread is done, so the log is never started afresh and would only
    // grow; the writer then copies what this thread has not, and the next
    // transaction starts the log again.
    static constexpr int WriterCheckpointPages = 8192;

private:
    static int Committed(void* Self, sqlite3* Writer, const char* Database, int LogPages);
    void Run();

    sqlite3* FWriter;
    sqlite3* FDb = nullptr;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FPending = false;
    bool FStopping = false;
    std::thread FThread;
};

} // namespace tessaline
