// An exclusive advisory lock (flock) on a lock file, held for the object's
// lifetime, that serialises writers of a shared file across processes and
// threads: each holder opens the lock file anew, so two threads of one process
// exclude each other as two processes do. The lock goes with its holder, even
// when the process dies, so a crash never leaves a stale lock; the lock file
// itself stays (removing it would let two writers lock two different files).
// One object per holder; not shared between threads.
#pragma once

#include "platform/FileDescriptor.h"

#include <chrono>
#include <string>

namespace tessaline {

class TFileLock {
public:
    // Creates LockFileName when missing (its folder must exist) and waits up to
    // Timeout for the lock. Raises Exception naming the lock file when it
    // cannot be opened or stays locked.
    TFileLock(const std::string& LockFileName, std::chrono::milliseconds Timeout);
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;
    // Closing the descriptor releases the lock.
    ~TFileLock() = default;

private:
    TFileDescriptor FDescriptor;
};

} // namespace tessaline
