// "Run a method on the main thread and wait": the interface through which
// worker threads hand work to the thread that owns the user interface.
//
// A caller names a TSyncGate that belongs to the object on whose behalf it
// calls. When that object is destroyed it closes its gate: every call still
// pending through it is abandoned (its waiter wakes and Synchronize returns
// false) and later calls are refused, so no wait can deadlock on an owner that
// is going away. A call already running finishes first; Close waits for it
// unless Close itself runs on the main thread (then no call of this dispatcher
// can be running anywhere else). This holds for calls run at once on the main
// thread as well as for posted ones. Once Close has returned, the owner may
// destroy the gate at once: waiters that have not yet woken hold the gate's
// bookkeeping themselves and touch nothing of the gate object.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaline {

// One call handed to the main thread; shared between the waiting caller, the
// dispatcher's queue and the gate, so whichever of them lets go last frees it.
class TSyncCall {
public:
    enum class TState { Pending, Running, Done, Abandoned };
    explicit TSyncCall(std::function<void()> Fn) : FMethod(std::move(Fn)) {}

private:
    friend class TMainThreadDispatcher;
    std::mutex FMutex;
    std::condition_variable FFinished;
    TState FState = TState::Pending;
    std::function<void()> FMethod;
    std::exception_ptr FError;
};

class TSyncGate {
public:
    TSyncGate() = default;
    TSyncGate(const TSyncGate&) = delete;
    TSyncGate& operator=(const TSyncGate&) = delete;
    bool IsClosed();

private:
    friend class TMainThreadDispatcher;
    struct TState {
        std::mutex Mutex;
        std::condition_variable InlineFinished;
        bool Closed = false;
        int InlineRunning = 0; // calls running at once on the main thread
        std::vector<std::shared_ptr<TSyncCall>> Calls;
    };
    // Shared with every waiter, which may wake after the gate is gone.
    const std::shared_ptr<TState> FState = std::make_shared<TState>();
};

class TMainThreadDispatcher {
public:
    // The constructing thread is the main thread.
    TMainThreadDispatcher();
    virtual ~TMainThreadDispatcher() = default;
    TMainThreadDispatcher(const TMainThreadDispatcher&) = delete;
    TMainThreadDispatcher& operator=(const TMainThreadDispatcher&) = delete;

    // Runs Method on the main thread and waits until it has returned; an
    // exception it raises is raised again here. Called on the main thread it
    // runs Method at once. False when the call was abandoned or refused because
    // Gate is closed (Method then never runs).
    bool Synchronize(TSyncGate& Gate, std::function<void()> Method);
    // Abandons every pending call through Gate and refuses later ones.
    void Close(TSyncGate& Gate);
    bool IsMainThread() const { return std::this_thread::get_id() == FMainThread; }

protected:
    // Arranges for Run(Call) to be called on the main thread, soon.
    virtual void Post(std::shared_ptr<TSyncCall> Call) = 0;
    // Runs a posted call on the main thread; an abandoned call is skipped.
    static void Run(const std::shared_ptr<TSyncCall>& Call);
    // Gives up a posted call that will never run (its dispatcher is going
    // away): its waiter returns false. A call already run is left as it is.
    static void Abandon(const std::shared_ptr<TSyncCall>& Call);

private:
    const std::thread::id FMainThread;
};

// The process-wide dispatcher that objects use unless they are given one; set
// by the owner of the main thread (the application, a test) before use, and
// cleared (nullptr) before that dispatcher is destroyed.
void SetMainThreadDispatcher(TMainThreadDispatcher* Dispatcher);
TMainThreadDispatcher* MainThreadDispatcher();

} // namespace tessaline
