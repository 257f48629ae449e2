#include "platform/Events.h"

namespace tessaline {

void TEvent::SetEvent() {
    // Notified under the lock: a waiter that wakes may destroy the event at
    // once (a "done" signal on its stack), so nothing may touch it afterwards.
    std::lock_guard Guard(FMutex);
    FSignalled = true;
    if (FManualReset)
        FChanged.notify_all();
    else
        FChanged.notify_one();
}

void TEvent::ResetEvent() {
    std::lock_guard Guard(FMutex);
    FSignalled = false;
}

bool TEvent::WaitFor(int TimeoutMs) {
    std::unique_lock Guard(FMutex);
    const auto IsSignalled = [this] { return FSignalled; };
    if (TimeoutMs < 0)
        FChanged.wait(Guard, IsSignalled);
    else if (!FChanged.wait_for(Guard, std::chrono::milliseconds(TimeoutMs), IsSignalled))
        return false;
    if (!FManualReset)
        FSignalled = false;
    return true;
}

bool TEvent::IsSet() const {
    std::lock_guard Guard(FMutex);
    return FSignalled;
}

} // namespace tessaline
