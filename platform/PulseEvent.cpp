#include "platform/PulseEvent.h"

#include <chrono>

namespace tessaline {

void TPulseEvent::Pulse() {
    {
        std::lock_guard Guard(Mutex);
        ++Generation;
    }
    Pulsed.notify_all();
}

bool TPulseEvent::WaitFor(int TimeoutMs) {
    std::unique_lock Guard(Mutex);
    const uint64_t Seen = Generation;
    const auto Changed = [this, Seen] { return Generation != Seen; };
    if (TimeoutMs < 0) {
        Pulsed.wait(Guard, Changed);
        return true;
    }
    return Pulsed.wait_for(Guard, std::chrono::milliseconds(TimeoutMs), Changed);
}

} // namespace tessaline
