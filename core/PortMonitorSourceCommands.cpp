// TCustomPortMonitor: the commands to its source, run off the main thread.
#include "core/PortMonitorBase.h"

namespace tessaline {

void TCustomPortMonitor::RunSourceCommand(const std::string& Key, std::function<void()> Work,
                                          TPortSourceCommands::TDone Done) {
    TPortSourceCommands* Commands = nullptr;
    {
        std::lock_guard Guard(FSourceLock);
        if (FSourceStopped)
            return;
        // The delivery mode published the dispatcher before it. Once commands
        // went to the command thread they keep going there (delivery off for
        // a shutdown, say), so none overtakes another.
        if (FSourceCommands || (GetDelivery() == pedSynchronized && FDispatcher)) {
            if (!FSourceCommands)
                FSourceCommands = std::make_unique<TPortSourceCommands>(*FDispatcher);
            Commands = FSourceCommands.get();
        }
    }
    if (!Commands) {
        // No main thread to hand results to: the caller waits, as it asked.
        Work();
        if (Done)
            Done(nullptr, true);
        return;
    }
    Commands->Post(Key, std::move(Work),
                   [this, Key, Done = std::move(Done)](const std::string* Error, bool Last) {
                       if (Error && !Key.empty()) {
                           if (FSourceFailedKeys.empty())
                               FSourceFailure = *Error;
                           FSourceFailedKeys.insert(Key);
                       }
                       if (Done)
                           Done(Error, Last);
                       if (!Last || FSourceFailedKeys.empty())
                           return;
                       // One report for a burst of changes, not one per port;
                       // a port asked twice meanwhile counts once.
                       const int Count = static_cast<int>(FSourceFailedKeys.size());
                       const std::string Reason = std::move(FSourceFailure);
                       FSourceFailedKeys.clear();
                       FSourceFailure.clear();
                       if (OnSourceCommandsFailed)
                           OnSourceCommandsFailed(this, Count, Reason);
                   });
}

void TCustomPortMonitor::FailWaitingSourceCommands(const std::string& Reason) {
    std::lock_guard Guard(FSourceLock);
    if (FSourceCommands)
        FSourceCommands->FailWaiting(Reason);
}

bool TCustomPortMonitor::SourceCommandsBusy() {
    std::lock_guard Guard(FSourceLock);
    return FSourceCommands && FSourceCommands->Busy();
}

void TCustomPortMonitor::EndSourceCommands(const std::function<void()>& InterruptRunning) {
    TPortSourceCommands* Commands = nullptr;
    {
        std::lock_guard Guard(FSourceLock);
        FSourceStopped = true;
        Commands = FSourceCommands.get();
    }
    if (!Commands)
        return;
    Commands->RequestStop();
    if (InterruptRunning && Commands->Busy())
        InterruptRunning();
    // Joined outside the lock: the running command may ask whether others are busy.
    Commands->Stop();
}

void TCustomPortMonitor::RestartSourceCommands() {
    EndSourceCommands();
    std::lock_guard Guard(FSourceLock);
    FSourceCommands.reset();
    FSourceStopped = false;
}

} // namespace tessaline
