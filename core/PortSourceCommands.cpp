/*
 * Keeps one queue of commands under FLock, drained by a worker thread that the first Post starts.
 * The worker takes the front command, runs its Work (or skips it when FailWaiting marked it) and
 * passes the outcome to Finish. Finish waits for Done on the main thread through the dispatcher
 * before the next command is taken, so Done calls arrive in run order. RequestStop empties the
 * queue and closes the gate; Stop also joins the worker.
 */
#include "core/PortSourceCommands.h"

#include "platform/ThreadName.h"

#include <algorithm>
#include <exception>

namespace tessaline {

TPortSourceCommands::TPortSourceCommands(TMainThreadDispatcher& Dispatcher)
    : FDispatcher(Dispatcher) {}

TPortSourceCommands::~TPortSourceCommands() {
    Stop();
}

bool TPortSourceCommands::Post(const std::string& Key, TWork Work, TDone Done) {
    std::lock_guard Guard(FLock);
    if (FStopping)
        return false;
    // Only a command that FailWaiting has not marked takes the newer work. A marked one keeps its
    // failure, and this Post queues a new command behind it, so the port is still asked once its
    // failure is reported.
    const auto Waiting =
        Key.empty() ? FWaiting.end()
                    : std::find_if(FWaiting.begin(), FWaiting.end(), [&Key](const TCommand& Each) {
                          return Each.Key == Key && Each.FailedBefore.empty();
                      });
    if (Waiting != FWaiting.end()) {
        Waiting->Work = std::move(Work);
        Waiting->Done = std::move(Done);
    } else {
        FWaiting.push_back({Key, std::move(Work), std::move(Done), {}});
    }
    if (!FWorker.joinable())
        FWorker = std::thread([this] { Run(); });
    FChanged.notify_all();
    return true;
}

void TPortSourceCommands::FailWaiting(const std::string& Reason) {
    std::lock_guard Guard(FLock);
    for (TCommand& Each : FWaiting)
        if (!Each.Key.empty())
            Each.FailedBefore = Reason.empty() ? std::string("Not sent") : Reason;
}

void TPortSourceCommands::RequestStop() {
    {
        std::lock_guard Guard(FLock);
        FStopping = true;
        FWaiting.clear();
        FChanged.notify_all();
    }
    // A Done the worker waits for is abandoned; later ones are refused.
    FDispatcher.Close(FGate);
}

void TPortSourceCommands::Stop() {
    RequestStop();
    // A command that calls Stop from its own worker skips the join, because joining its own thread
    // would throw.
    if (FWorker.joinable() && FWorker.get_id() != std::this_thread::get_id())
        FWorker.join();
}

bool TPortSourceCommands::Busy() {
    std::lock_guard Guard(FLock);
    // FRunning stays set until Finish returns, so a Done still to come on the main thread counts
    // as busy.
    return FRunning || !FWaiting.empty();
}

void TPortSourceCommands::Run() {
    NameCurrentThread("SourceCommands");
    for (;;) {
        TCommand Command;
        {
            std::unique_lock Guard(FLock);
            FChanged.wait(Guard, [this] { return FStopping || !FWaiting.empty(); });
            if (FStopping)
                return;
            Command = std::move(FWaiting.front());
            FWaiting.pop_front();
            FRunning = true;
        }
        std::string Error = Command.FailedBefore;
        bool Failed = !Error.empty();
        if (!Failed) {
            try {
                Command.Work();
            } catch (const std::exception& E) {
                Failed = true;
                // An exception with an empty message gets the generic text, so Done never receives
                // an empty error.
                Error = *E.what() ? E.what() : "The command failed";
            } catch (...) {
                Failed = true;
                Error = "The command failed";
            }
        }
        Finish(Command, Failed ? &Error : nullptr);
        std::lock_guard Guard(FLock);
        FRunning = false;
    }
}

void TPortSourceCommands::Finish(TCommand& Command, const std::string* Error) {
    if (!Command.Done)
        return;
    try {
        FDispatcher.Synchronize(FGate, [this, &Command, Error] {
            bool Last = false;
            {
                std::lock_guard Guard(FLock);
                // Read when Done runs rather than when the command ended, so a Post made in
                // between turns Last false.
                Last = FWaiting.empty();
            }
            Command.Done(Error, Last);
        });
    } catch (const std::exception&) {
        // A Done that fails has told nobody; the next command still runs.
    }
}

} // namespace tessaline
