#include "platform/Events.h"

namespace tessaline {

void TEvent::SetEvent() {
    // Notified under the lock: a waiter that wakes may destroy the event at
    // once (a "done" signal on its stack), so nothing may touch it afterwards.
    std::lock_guard Guard(Mutex);
    Signalled = true;
    if (ManualReset)
        Changed.notify_all();
    else
        Changed.notify_one();
}

void TEvent::ResetEvent() {
    std::lock_guard Guard(Mutex);
    Signalled = false;
}

bool TEvent::WaitFor(int TimeoutMs) {
    std::unique_lock Guard(Mutex);
    const auto IsSignalled = [this] { return Signalled; };
    if (TimeoutMs < 0)
        Changed.wait(Guard, IsSignalled);
    else if (!Changed.wait_for(Guard, std::chrono::milliseconds(TimeoutMs), IsSignalled))
        return false;
    if (!ManualReset)
        Signalled = false;
    return true;
}

bool TEvent::IsSet() const {
    std::lock_guard Guard(Mutex);
    return Signalled;
}

} // namespace tessaline
