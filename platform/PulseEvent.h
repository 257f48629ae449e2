// An event that is only ever pulsed: a pulse releases every thread waiting at
// that moment and leaves nothing signalled for later waiters. A manual-reset
// TEvent set and reset at once cannot do this, because a woken waiter checks
// the flag again only after the reset has cleared it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tessaline {

class TPulseEvent {
public:
    TPulseEvent() = default;
    TPulseEvent(const TPulseEvent&) = delete;
    TPulseEvent& operator=(const TPulseEvent&) = delete;

    // Releases every thread that is waiting now.
    void Pulse();
    // Waits at most TimeoutMs milliseconds (negative: without limit) for the
    // next pulse; true exactly when a pulse ended the wait.
    bool WaitFor(int TimeoutMs);

private:
    std::mutex FMutex;
    std::condition_variable FPulsed;
    uint64_t FGeneration = 0;
    int FWaiters = 0;
};

} // namespace tessaline
