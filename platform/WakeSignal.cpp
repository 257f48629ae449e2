/*
 * Wakes threads blocked in poll. Signal adds one to an eventfd counter that no code reads back,
 * and Wait polls that counter beside a caller's descriptor until either one is ready or the
 * deadline passes.
 */
#include "platform/WakeSignal.h"

#include "platform/Deadline.h"
#include "platform/Exception.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tessaline {

namespace {

std::string SystemError(int Error) {
    return std::strerror(Error);
}

} // namespace

// EFD_NONBLOCK makes a write to a full counter fail with EAGAIN instead of blocking Signal.
TWakeSignal::TWakeSignal() : FDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (FDescriptor < 0)
        throw Exception(Format("Cannot create a wake signal: %s", SystemError(errno)));
}

TWakeSignal::~TWakeSignal() {
    ::close(FDescriptor);
}

void TWakeSignal::Signal() {
    const uint64_t One = 1;
    // EAGAIN means the counter is full: the signal is set already. Nobody
    // reads the counter, so the descriptor stays readable for good.
    while (::write(FDescriptor, &One, sizeof One) < 0 && errno == EINTR) {
    }
}

TWaitResult TWakeSignal::Wait(int Fd, short Events, int TimeoutMs) const {
    const TDeadline Deadline(TimeoutMs);
    // poll skips a negative Fd, which is what makes a wait for the signal alone work.
    pollfd Descriptors[2] = {{FDescriptor, POLLIN, 0}, {Fd, Events, 0}};
    for (;;) {
        const int Count = ::poll(Descriptors, 2, Deadline.RemainingMs());
        if (Count < 0) {
            if (errno == EINTR)
                continue;
            throw Exception(Format("Cannot wait for descriptor %d: %s", Fd, SystemError(errno)));
        }
        if (Descriptors[0].revents != 0)
            return TWaitResult::Stopped;
        if (Descriptors[1].revents != 0)
            return TWaitResult::Ready;
        // When neither descriptor reports anything, a zero count means the deadline passed;
        // otherwise the loop polls again.
        if (Count == 0)
            return TWaitResult::TimedOut;
    }
}

} // namespace tessaline
