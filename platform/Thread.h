// A worker thread with a run flag and a wake-up signal, replacing threads with
// suspend and resume. Execute runs on the new thread and should return soon
// after Terminated() turns true; Pause and WaitForDescriptor wait for a time
// but end at once when the thread is told to stop.
//
// Ownership: the object outlives its thread. A subclass whose Execute uses its
// own members must call TerminateAndWait in its destructor (the base destructor
// runs too late for that, but still joins so no thread is ever left running).
// An object destroyed by its own thread (from Execute) lets the thread finish
// on its own; nothing of the object is touched after Execute returns.
#pragma once

#include "platform/Events.h"
#include "platform/WakeSignal.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace tessaline {

class TThread {
public:
    // Raises Exception when the system has no descriptor left for the stop signal.
    explicit TThread(std::string Name) : FThreadName(std::move(Name)) {}
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts the thread once; later calls do nothing.
    void Start();
    // Asks the thread to stop and wakes it from Pause and WaitForDescriptor.
    void Terminate();
    // Waits for the thread to end (never from the thread itself).
    void WaitFor();
    void TerminateAndWait() {
        Terminate();
        WaitFor();
    }
    bool Terminated() const { return FTerminateFlag.load(std::memory_order_acquire); }
    bool Started() const { return FWorker.joinable(); }
    const std::string& Name() const { return FThreadName; }

protected:
    virtual void Execute() = 0;
    // Waits TimeoutMs or until Terminate or Wake; true when woken early. Once
    // the thread is told to stop, every Pause ends at once, not only the first
    // (Terminate's wake-up is taken by one wait).
    bool Pause(int TimeoutMs) { return Terminated() || FWakeup.WaitFor(TimeoutMs); }
    void Wake() { FWakeup.SetEvent(); }
    // Waits until Fd has one of Events (POLLIN, POLLOUT), the thread is told
    // to stop (Stopped, also for every later wait) or TimeoutMs passes
    // (negative: no limit). A socket thread waits here instead of sleeping
    // through a time-out before it can stop. Wake does not end this wait.
    TWaitResult WaitForDescriptor(int Fd, short Events, int TimeoutMs) const {
        return FStopSignal.Wait(Fd, Events, TimeoutMs);
    }

private:
    const std::string FThreadName;
    std::atomic<bool> FTerminateFlag{false};
    TEvent FWakeup{TEvent::TReset::Auto};
    TWakeSignal FStopSignal; // set by Terminate, for waits beside a descriptor
    std::mutex FStartLock;   // held while Start stores the handle
    std::thread FWorker;
};

} // namespace tessaline
