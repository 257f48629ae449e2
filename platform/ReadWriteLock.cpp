/*
 * All state sits under one mutex with one condition variable. New readers wait while a writer
 * holds or waits. A writer waits until no write is held and every remaining read belongs to a
 * thread waiting in BeginWrite. Releases that may unblock someone notify all waiters to recheck.
 */
#include "platform/ReadWriteLock.h"

namespace tessaline {

TReadWriteLock::TThreadReads* TReadWriteLock::FindReader(std::thread::id Thread) {
    for (auto& Entry : FReaders)
        if (Entry.Thread == Thread)
            return &Entry;
    return nullptr;
}

void TReadWriteLock::BeginRead() {
    std::unique_lock Guard(FMutex);
    const auto Me = std::this_thread::get_id();
    TThreadReads* Mine = FindReader(Me);
    if (!Mine) {
        if (FWriter != Me)
            FChanged.wait(Guard, [this] { return FWriteDepth == 0 && FWaitingWriters == 0; });
        Mine = &FReaders.emplace_back(TThreadReads{Me, 0});
    }
    ++Mine->Count;
    ++FTotalReads;
}

void TReadWriteLock::EndRead() {
    std::lock_guard Guard(FMutex);
    TThreadReads* Mine = FindReader(std::this_thread::get_id());
    if (!Mine)
        return; // not held by this thread: nothing to release
    if (--Mine->Count == 0) {
        *Mine = FReaders.back();
        FReaders.pop_back();
    }
    --FTotalReads;
    // Only a writer waits for reads to end, and only for this count.
    if (FWaitingWriters > 0 && FTotalReads == FSuspendedReads)
        FChanged.notify_all();
}

bool TReadWriteLock::BeginWrite() {
    std::unique_lock Guard(FMutex);
    const auto Me = std::this_thread::get_id();
    if (FWriteDepth > 0 && FWriter == Me) {
        ++FWriteDepth;
        return true;
    }
    const TThreadReads* Mine = FindReader(Me);
    const int MyReads = Mine ? Mine->Count : 0;
    const uint64_t Generation = FWriteGeneration;
    ++FWaitingWriters;
    // Listing this thread's reads as suspended lets the wait below pass while it still holds them;
    // the first promoting thread woken gets in.
    FSuspendedReads += MyReads;
    FChanged.wait(Guard, [this] { return FWriteDepth == 0 && FTotalReads == FSuspendedReads; });
    FSuspendedReads -= MyReads;
    --FWaitingWriters;
    FWriter = Me;
    FWriteDepth = 1;
    // Example: two promoting readers both see generation 5; the first one in makes it 6, so the
    // second returns false.
    return FWriteGeneration++ == Generation;
}

void TReadWriteLock::EndWrite() {
    std::lock_guard Guard(FMutex);
    if (FWriteDepth == 0 || FWriter != std::this_thread::get_id())
        return; // not held by this thread: nothing to release
    if (--FWriteDepth == 0) {
        FWriter = std::thread::id();
        FChanged.notify_all();
    }
}

} // namespace tessaline
