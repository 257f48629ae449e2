#include "platform/Thread.h"

#include "platform/DebugOutput.h"
#include "platform/ThreadName.h"

namespace tessaline {

TThread::~TThread() {
    TerminateAndWait();
    // Destroyed from its own thread: it cannot join itself, and a joinable
    // std::thread would end the process.
    if (Worker.joinable())
        Worker.detach();
}

void TThread::Start() {
    std::lock_guard Guard(StartLock);
    if (Worker.joinable())
        return;
    Worker = std::thread([this] {
        // The new thread may look at its own handle (WaitFor, its object's
        // destructor): wait until Start has stored it.
        { std::lock_guard Stored(StartLock); }
        NameCurrentThread(ThreadName);
        try {
            Execute();
        } catch (const std::exception& E) {
            // A worker's failure ends that worker, never the whole program.
            OutputDebugLine(ThreadName + ": " + E.what());
        } catch (...) {
            OutputDebugLine(ThreadName + ": unknown exception");
        }
    });
}

void TThread::Terminate() {
    TerminateFlag.store(true, std::memory_order_release);
    Wakeup.SetEvent();
}

void TThread::WaitFor() {
    if (Worker.joinable() && Worker.get_id() != std::this_thread::get_id())
        Worker.join();
}

} // namespace tessaline
