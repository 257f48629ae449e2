#include "platform/ReadWriteLock.h"

namespace tessaline {

TReadWriteLock::TThreadReads* TReadWriteLock::FindReader(std::thread::id Thread) {
    for (auto& Entry : Readers)
        if (Entry.Thread == Thread)
            return &Entry;
    return nullptr;
}

void TReadWriteLock::BeginRead() {
    std::unique_lock Guard(Mutex);
    const auto Me = std::this_thread::get_id();
    TThreadReads* Mine = FindReader(Me);
    if (!Mine) {
        if (Writer != Me)
            Changed.wait(Guard, [this] { return WriteDepth == 0 && WaitingWriters == 0; });
        Mine = &Readers.emplace_back(TThreadReads{Me, 0});
    }
    ++Mine->Count;
    ++TotalReads;
}

void TReadWriteLock::EndRead() {
    std::lock_guard Guard(Mutex);
    TThreadReads* Mine = FindReader(std::this_thread::get_id());
    if (!Mine)
        return; // not held by this thread: nothing to release
    if (--Mine->Count == 0) {
        *Mine = Readers.back();
        Readers.pop_back();
    }
    --TotalReads;
    // Only a writer waits for reads to end, and only for this count.
    if (WaitingWriters > 0 && TotalReads == SuspendedReads)
        Changed.notify_all();
}

bool TReadWriteLock::BeginWrite() {
    std::unique_lock Guard(Mutex);
    const auto Me = std::this_thread::get_id();
    if (WriteDepth > 0 && Writer == Me) {
        ++WriteDepth;
        return true;
    }
    const TThreadReads* Mine = FindReader(Me);
    const int MyReads = Mine ? Mine->Count : 0;
    const uint64_t Generation = WriteGeneration;
    ++WaitingWriters;
    SuspendedReads += MyReads;
    Changed.wait(Guard, [this] { return WriteDepth == 0 && TotalReads == SuspendedReads; });
    SuspendedReads -= MyReads;
    --WaitingWriters;
    Writer = Me;
    WriteDepth = 1;
    return WriteGeneration++ == Generation;
}

void TReadWriteLock::EndWrite() {
    std::lock_guard Guard(Mutex);
    if (WriteDepth == 0 || Writer != std::this_thread::get_id())
        return; // not held by this thread: nothing to release
    if (--WriteDepth == 0) {
        Writer = std::thread::id();
        Changed.notify_all();
    }
}

} // namespace tessaline
