#include "platform/Thread.h"

#include "platform/DebugOutput.h"
#include "platform/ThreadName.h"

namespace tessaline {

TThread::~TThread() {
    TerminateAndWait();
    // Destroyed from its own thread: it cannot join itself, and a joinable
    // std::thread would end the process.
    if (FWorker.joinable())
        FWorker.detach();
}

void TThread::Start() {
    std::lock_guard Guard(FStartLock);
    if (FWorker.joinable())
        return;
    FWorker = std::thread([this] {
        // The new thread may look at its own handle (WaitFor, its object's
        // destructor): wait until Start has stored it.
        { std::lock_guard Stored(FStartLock); }
        NameCurrentThread(FThreadName);
        try {
            Execute();
        } catch (const std::exception& E) {
            // A worker's failure ends that worker, never the whole program.
            OutputDebugLine(FThreadName + ": " + E.what());
        } catch (...) {
            OutputDebugLine(FThreadName + ": unknown exception");
        }
    });
}

void TThread::Terminate() {
    FTerminateFlag.store(true, std::memory_order_release);
    FWakeup.SetEvent();
    FStopSignal.Signal();
}

void TThread::WaitFor() {
    if (FWorker.joinable() && FWorker.get_id() != std::this_thread::get_id())
        FWorker.join();
}

} // namespace tessaline
