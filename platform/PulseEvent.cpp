/*
 * Each pulse raises a generation counter under the mutex. A waiter records the generation on entry
 * and is released only when it differs, so spurious wake-ups are ignored and a pulse before the
 * wait cannot release it.
 */
#include "platform/PulseEvent.h"

#include <chrono>

namespace tessaline {

void TPulseEvent::Pulse() {
    {
        std::lock_guard Guard(FMutex);
        ++FGeneration;
        if (FWaiters == 0)
            return; // nobody to release: spare the broadcast
    }
    FPulsed.notify_all();
}

bool TPulseEvent::WaitFor(int TimeoutMs) {
    std::unique_lock Guard(FMutex);
    const uint64_t Seen = FGeneration;
    const auto Changed = [this, Seen] { return FGeneration != Seen; };
    ++FWaiters;
    bool Released = true;
    if (TimeoutMs < 0)
        FPulsed.wait(Guard, Changed);
    else
        Released = FPulsed.wait_for(Guard, std::chrono::milliseconds(TimeoutMs), Changed);
    --FWaiters;
    return Released;
}

} // namespace tessaline
