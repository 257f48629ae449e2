/*
 * Opens the lock file, then tries a non-blocking exclusive flock again and again until it succeeds
 * or the deadline passes, doubling the pause between tries. Every failure, whether in open, in
 * flock or from the timeout, raises Exception naming the lock file.
 */
#include "platform/FileLock.h"

#include "platform/Exception.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>

namespace tessaline {

TFileLock::TFileLock(const std::string& LockFileName, std::chrono::milliseconds Timeout) {
    using namespace std::chrono;
    // O_CLOEXEC keeps the descriptor out of programs started through exec, so they cannot hold on
    // to the lock.
    FDescriptor.Reset(::open(LockFileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!FDescriptor.Valid())
        throw Exception(Format("Cannot open the lock file %s: %s", LockFileName,
                               std::string(std::strerror(errno))));
    // flock has no timed wait: try, and back off from 1 ms to 32 ms between
    // tries; writers hold the lock for one small file write.
    const auto Deadline = steady_clock::now() + Timeout;
    milliseconds Pause(1);
    while (::flock(FDescriptor.Get(), LOCK_EX | LOCK_NB) != 0) {
        // Interrupted by a signal: tried again at once, without a pause.
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            throw Exception(
                Format("Cannot lock %s: %s", LockFileName, std::string(std::strerror(errno))));
        const auto Now = steady_clock::now();
        if (Now >= Deadline)
            throw Exception(Format("Timed out after %d ms waiting for the lock on %s",
                                   static_cast<int>(Timeout.count()), LockFileName));
        // The pause never passes the deadline, so the last try falls on it; pauses run 1, 2, 4, 8,
        // 16, 32, 32 ms, and with 3 ms left an 8 ms pause sleeps 3 ms.
        std::this_thread::sleep_for(std::min<steady_clock::duration>(Pause, Deadline - Now));
        Pause = std::min(Pause * 2, milliseconds(32));
    }
}

} // namespace tessaline
