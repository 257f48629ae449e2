// Auto-reset and manual-reset events with timed waits, replacing the platform's
// event objects. Any thread may set, reset or wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tessaline {

class TEvent {
public:
    enum class TReset { Auto, Manual };

    explicit TEvent(TReset Reset = TReset::Auto, bool InitiallySet = false)
        : FManualReset(Reset == TReset::Manual), FSignalled(InitiallySet) {}
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    // Signals the event: an auto-reset event releases one waiter (or the next
    // one to come), a manual-reset event every waiter until it is reset.
    void SetEvent();
    void ResetEvent();
    // Waits at most TimeoutMs milliseconds (negative: without limit); true
    // exactly when the wait ended because the event was signalled.
    bool WaitFor(int TimeoutMs);
    bool IsSet() const;

private:
    const bool FManualReset;
    bool FSignalled;
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
};

} // namespace tessaline
