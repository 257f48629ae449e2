// TLocalMonitorSwitch: a local system's monitor switched on or off on a
// thread of its own, so the main thread never waits for the server's bus
// (the Arbiter's port count, the server's account, the callback kind's ports)
// or for its registry store (the feed's registration). Switched on, every
// port gets the chosen kinds, is enabled and refreshed (a port that fails is
// skipped). The shell's periodic check looks at Done and frees a finished
// job; the monitor must outlive the job, so freeing an unfinished one (a
// system removed) waits for the switch to end. The shutdown instead waits a
// bounded time and then abandons what is unfinished: the job and its system
// are kept for the rest of the process, never freed under the thread.
// Made and freed on the main thread; Done and Error from there too.
#pragma once

#include "core/PortMonitorEvent.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tessaline {

class TCustomPortMonitor;
class TPortSystem;

class TLocalMonitorSwitch {
public:
    // EnableTraces: switched on, the server's traces are enabled as well.
    // After: a switch of the same monitor still under way; this one ends it
    // (on its own thread) before switching.
    TLocalMonitorSwitch(TCustomPortMonitor& Monitor, bool On, TPortMessageKinds Kinds = {},
                        bool EnableTraces = false,
                        std::unique_ptr<TLocalMonitorSwitch> After = nullptr);
    ~TLocalMonitorSwitch();
    TLocalMonitorSwitch(const TLocalMonitorSwitch&) = delete;
    TLocalMonitorSwitch& operator=(const TLocalMonitorSwitch&) = delete;

    bool On() const { return FOn; }
    bool Done() const { return FDone.load(std::memory_order_acquire); }
    // What the switch raised; empty when it went well. Only once Done.
    const std::string& Error() const { return FError; }
    // Waits until Done or Deadline; returns Done.
    bool WaitDone(std::chrono::steady_clock::time_point Deadline);

    // Keeps an unfinished switch and the system that owns its monitor for
    // the rest of the process; the thread ends by itself.
    static void Abandon(std::unique_ptr<TLocalMonitorSwitch> Switch,
                        std::unique_ptr<TPortSystem> System);
    // Whether anything was abandoned: the process then ends without freeing
    // what its threads may still use.
    static bool AnyAbandoned();
    // Frees the abandoned switches that have ended, with their systems, on
    // the calling thread (the main thread, while the dispatcher exists);
    // true when none is left.
    static bool FreeAbandoned();

private:
    void Run() noexcept;
    void SwitchOn();

    TCustomPortMonitor& FMonitor;
    const bool FOn;
    const TPortMessageKinds FKinds;
    const bool FEnableTraces;
    std::unique_ptr<TLocalMonitorSwitch> FAfter; // ended on the thread first
    std::string FError;                          // written before FDone is set
    std::atomic<bool> FDone{false};
    std::mutex FDoneMutex;
    std::condition_variable FDoneChanged;
    std::thread FThread; // last: started once everything above exists
};

} // namespace tessaline
