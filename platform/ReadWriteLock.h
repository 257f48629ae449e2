// Re-entrant multi-reader, single-writer lock. The writer may take the read
// lock; a reader may take the write lock (promotion). While a reader waits for
// promotion its own reads do not hold other writers back, so two promoting
// readers never deadlock: one gets in first, and the other learns of it from
// BeginWrite's result. Waiting writers keep new readers out (no starvation);
// reads the thread already holds are re-entered without waiting.
//
// The settings registry takes the read side on hot paths, so a read
// allocates nothing once the lock has seen its readers: the reads of
// each thread are counted in a short list that is reused, not rebuilt.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaline {

class TReadWriteLock {
public:
    TReadWriteLock() = default;
    TReadWriteLock(const TReadWriteLock&) = delete;
    TReadWriteLock& operator=(const TReadWriteLock&) = delete;

    void BeginRead();
    void EndRead();
    // True when no other thread held the write lock between the call and the
    // moment this thread got it. A caller that held reads must treat what it
    // read as stale when this is false.
    bool BeginWrite();
    void EndWrite();

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::thread::id FWriter;
    int FWriteDepth = 0;
    struct TThreadReads {
        std::thread::id Thread;
        int Count;
    };
    // One entry per thread holding reads; entries are dropped by moving the
    // last one into their place, so the storage is kept for the next reader.
    std::vector<TThreadReads> FReaders;
    int FTotalReads = 0;
    int FSuspendedReads = 0; // reads of threads waiting in BeginWrite
    int FWaitingWriters = 0;
    uint64_t FWriteGeneration = 0;

    TThreadReads* FindReader(std::thread::id Thread);
};

class TReadGuard {
public:
    explicit TReadGuard(TReadWriteLock& L) : FLock(L) { FLock.BeginRead(); }
    ~TReadGuard() { FLock.EndRead(); }
    TReadGuard(const TReadGuard&) = delete;
    TReadGuard& operator=(const TReadGuard&) = delete;

private:
    TReadWriteLock& FLock;
};

class TWriteGuard {
public:
    explicit TWriteGuard(TReadWriteLock& L) : FLock(L) { FLock.BeginWrite(); }
    ~TWriteGuard() { FLock.EndWrite(); }
    TWriteGuard(const TWriteGuard&) = delete;
    TWriteGuard& operator=(const TWriteGuard&) = delete;

private:
    TReadWriteLock& FLock;
};

} // namespace tessaline
