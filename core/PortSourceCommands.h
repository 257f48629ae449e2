// TPortSourceCommands: what a monitor asks of its source on behalf of the main
// thread (a port's message kinds, the server's trace switches), run one at a
// time, in the order asked, on a worker thread of its own, so that the main
// thread never waits for a server or a bus that is slow or no longer answers.
// A command keyed by a port that is still waiting is not queued twice: the
// waiting one takes the newer work in its place, so the last choice of a port
// wins and a burst of changes costs one exchange per port. Each command's
// result comes back to the main thread through the dispatcher (Done), in the
// order the commands ran.
//
// Threads: Post, FailWaiting, RequestStop and Stop from any thread but the
// worker's own (FailWaiting also from a command); commands on the worker; Done
// on the main thread, never under a lock of this object. Stop refuses new
// commands, drops the waiting ones (their Done does not run), abandons a Done
// not yet run, lets the running command end and joins the worker: nothing of
// the owner is touched afterwards. An owner whose running command may wait
// long makes it end first (closes the link it waits on) after RequestStop.
#pragma once

#include "platform/MainThreadDispatcher.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tessaline {

// The key of a command for one port: one waits per port.
inline std::string PortCommandKey(const std::string& PortName) {
    return "port:" + PortName;
}

class TPortSourceCommands {
public:
    // Runs on the worker; a raised exception is the command's failure.
    using TWork = std::function<void()>;
    // Runs on the main thread: Error is null on success, else the failure's
    // message; Last tells that nothing else waits or runs at that moment.
    using TDone = std::function<void(const std::string* Error, bool Last)>;

    // Dispatcher: where Done runs; not owned, and must outlive this object.
    explicit TPortSourceCommands(TMainThreadDispatcher& Dispatcher);
    ~TPortSourceCommands();
    TPortSourceCommands(const TPortSourceCommands&) = delete;
    TPortSourceCommands& operator=(const TPortSourceCommands&) = delete;

    // Queues Work behind what waits; with a Key that a waiting command has
    // already, that command takes Work and Done instead. False once stopped
    // (nothing is queued then).
    bool Post(const std::string& Key, TWork Work, TDone Done = {});
    // Every waiting command with a key fails with Reason without running (its
    // Done still comes, in order): a source that stopped answering is not
    // asked once more for each port.
    void FailWaiting(const std::string& Reason);
    void RequestStop();
    void Stop();

    // Commands waiting or running, and whether a Done is still to come.
    bool Busy();

private:
    struct TCommand {
        std::string Key;
        TWork Work;
        TDone Done;
        std::string FailedBefore; // non-empty: fails without running
    };
    void Run();
    void Finish(TCommand& Command, const std::string* Error);

    TMainThreadDispatcher& FDispatcher;
    TSyncGate FGate;
    std::mutex FLock; // guards the four below
    std::condition_variable FChanged;
    std::deque<TCommand> FWaiting;
    bool FRunning = false;
    bool FStopping = false;
    std::thread FWorker; // started by the first Post
};

} // namespace tessaline
