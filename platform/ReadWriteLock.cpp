#include "platform/ReadWriteLock.h"

namespace tessaline {

void TReadWriteLock::BeginRead() {
    std::unique_lock Guard(Mutex);
    const auto Me = std::this_thread::get_id();
    auto Found = ReadsByThread.find(Me);
    const bool Reentered = Writer == Me || (Found != ReadsByThread.end() && Found->second > 0);
    if (!Reentered)
        Changed.wait(Guard, [this] { return WriteDepth == 0 && WaitingWriters == 0; });
    ++ReadsByThread[Me];
    ++TotalReads;
}

void TReadWriteLock::EndRead() {
    std::lock_guard Guard(Mutex);
    auto Found = ReadsByThread.find(std::this_thread::get_id());
    if (Found == ReadsByThread.end())
        return; // not held by this thread: nothing to release
    if (--Found->second == 0)
        ReadsByThread.erase(Found);
    --TotalReads;
    Changed.notify_all();
}

bool TReadWriteLock::BeginWrite() {
    std::unique_lock Guard(Mutex);
    const auto Me = std::this_thread::get_id();
    if (WriteDepth > 0 && Writer == Me) {
        ++WriteDepth;
        return true;
    }
    auto Found = ReadsByThread.find(Me);
    const int MyReads = Found == ReadsByThread.end() ? 0 : Found->second;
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
