// TLocalMonitorSwitch: a local system's monitor switched on or off on a
// thread of its own, so the main thread never waits for the server's bus
// (the Arbiter's port count, the server's account, the callback kind's ports)
// or for its registry store (the feed's registration). Switched on, every
// port gets the chosen kinds, is enabled and refreshed (a port that fails is
// skipped). The shell's periodic check looks at Done and frees a finished
// job; the monitor must outlive the job, so freeing an unfinished one (a
// system removed, the shutdown) waits for the switch to end.
// Made and freed on the main thread; Done and Error from there too.
#pragma once

#include "core/PortMonitorEvent.h"

#include <atomic>
#include <string>
#include <thread>

namespace tessaline {

class TCustomPortMonitor;

class TLocalMonitorSwitch {
public:
    TLocalMonitorSwitch(TCustomPortMonitor& Monitor, bool On, TPortMessageKinds Kinds = {});
    ~TLocalMonitorSwitch();
    TLocalMonitorSwitch(const TLocalMonitorSwitch&) = delete;
    TLocalMonitorSwitch& operator=(const TLocalMonitorSwitch&) = delete;

    bool On() const { return FOn; }
    bool Done() const { return FDone.load(std::memory_order_acquire); }
    // What the switch raised; empty when it went well. Only once Done.
    const std::string& Error() const { return FError; }

private:
    void Run() noexcept;
    void SwitchOn();

    TCustomPortMonitor& FMonitor;
    const bool FOn;
    const TPortMessageKinds FKinds;
    std::string FError; // written before FDone is set
    std::atomic<bool> FDone{false};
    std::thread FThread; // last: started once everything above exists
};

} // namespace tessaline
