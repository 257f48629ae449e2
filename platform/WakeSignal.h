// A stop signal that a poll can wait on beside a socket: an eventfd that stays
// readable once signalled, so a thread blocked in poll wakes at once and every
// later wait ends at once too. Signal may be called from any thread, also
// while another thread waits.
#pragma once

namespace tessaline {

// How a wait for a descriptor ended: the descriptor is ready (or has an error
// the next call on it reports), the time-out passed, or the wake signal is set.
enum class TWaitResult { Ready, TimedOut, Stopped };

class TWakeSignal {
public:
    // Raises Exception when the system has no descriptor left.
    TWakeSignal();
    ~TWakeSignal();
    TWakeSignal(const TWakeSignal&) = delete;
    TWakeSignal& operator=(const TWakeSignal&) = delete;

    void Signal();
    // Waits until Fd has one of Events (POLLIN, POLLOUT), the signal is set or
    // TimeoutMs passes (negative: no limit). The signal wins over a ready
    // descriptor. Fd < 0 waits for the signal alone. Interrupted waits resume
    // with the time left.
    TWaitResult Wait(int Fd, short Events, int TimeoutMs) const;

private:
    int FDescriptor;
};

} // namespace tessaline
