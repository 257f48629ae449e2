// TLocalSwitchOff: a local system's monitor switched off on a thread of its
// own, so the main thread never waits for the server's bus (the callback kind
// tells the server's components) or for its registry store (the feed's
// registration goes). The shell's periodic check looks at Done and frees a
// finished job; the monitor must outlive the job, so freeing an unfinished
// one (a system removed, the shutdown) waits for the switch-off to end.
// Made and freed on the main thread; Done and Error from there too.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace tessaline {

class TCustomPortMonitor;

class TLocalSwitchOff {
public:
    explicit TLocalSwitchOff(TCustomPortMonitor& Monitor);
    ~TLocalSwitchOff();
    TLocalSwitchOff(const TLocalSwitchOff&) = delete;
    TLocalSwitchOff& operator=(const TLocalSwitchOff&) = delete;

    bool Done() const { return FDone.load(std::memory_order_acquire); }
    // What the switch-off raised; empty when it went well. Only once Done.
    const std::string& Error() const { return FError; }

private:
    void Run() noexcept;

    TCustomPortMonitor& FMonitor;
    std::string FError; // written before FDone is set
    std::atomic<bool> FDone{false};
    std::thread FThread; // last: started once everything above exists
};

} // namespace tessaline
