// A worker thread with a run flag and a wake-up signal, replacing threads with
// suspend and resume. Execute runs on the new thread and should return soon
// after Terminated() turns true; Pause waits for a time but ends at once when
// the thread is told to stop.
//
// Ownership: the object outlives its thread. A subclass whose Execute uses its
// own members must call TerminateAndWait in its destructor (the base destructor
// runs too late for that, but still joins so no thread is ever left running).
// An object destroyed by its own thread (from Execute) lets the thread finish
// on its own; nothing of the object is touched after Execute returns.
#pragma once

#include "platform/Events.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace tessaline {

class TThread {
public:
    explicit TThread(std::string Name) : FThreadName(std::move(Name)) {}
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts the thread once; later calls do nothing.
    void Start();
    // Asks the thread to stop and wakes it from Pause.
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

private:
    const std::string FThreadName;
    std::atomic<bool> FTerminateFlag{false};
    TEvent FWakeup{TEvent::TReset::Auto};
    std::mutex FStartLock; // held while Start stores the handle
    std::thread FWorker;
};

} // namespace tessaline
