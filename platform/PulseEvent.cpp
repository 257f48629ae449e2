#include "platform/PulseEvent.h"

#include <chrono>

namespace tessaline {

void TPulseEvent::Pulse() {
    {
        std::lock_guard Guard(Mutex);
        ++Generation;
        if (Waiters == 0)
            return; // nobody to release: spare the broadcast
    }
    Pulsed.notify_all();
}

bool TPulseEvent::WaitFor(int TimeoutMs) {
    std::unique_lock Guard(Mutex);
    const uint64_t Seen = Generation;
    const auto Changed = [this, Seen] { return Generation != Seen; };
    ++Waiters;
    bool Released = true;
    if (TimeoutMs < 0)
        Pulsed.wait(Guard, Changed);
    else
        Released = Pulsed.wait_for(Guard, std::chrono::milliseconds(TimeoutMs), Changed);
    --Waiters;
    return Released;
}

} // namespace tessaline
