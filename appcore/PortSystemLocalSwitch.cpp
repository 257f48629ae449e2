// A local monitor switched on or off, off the main thread.
#include "appcore/PortSystemLocalSwitch.h"

#include "appcore/PortSystem.h"

#include "core/PortItemBase.h"
#include "core/PortMonitorBase.h"
#include "platform/ThreadName.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>
#include <vector>

namespace tessaline {

namespace {

// Pairs a switch with its system so that the system outlives the thread still switching its
// monitor.
struct TAbandoned {
    std::unique_ptr<TLocalMonitorSwitch> Switch;
    std::unique_ptr<TPortSystem> System;
};

struct TAbandonedList {
    std::mutex Mutex;
    std::vector<TAbandoned> Entries;
};

// Never destroyed: a thread may still run while the process exits.
TAbandonedList& Abandoned() {
    static auto* List = new TAbandonedList;
    return *List;
}

} // namespace

// The thread starts as the constructor runs and calls Run. After, when given, is an earlier switch
// that Run frees first.
TLocalMonitorSwitch::TLocalMonitorSwitch(TCustomPortMonitor& Monitor, bool On,
                                         TPortMessageKinds Kinds, bool EnableTraces,
                                         std::unique_ptr<TLocalMonitorSwitch> After)
    : FMonitor(Monitor), FOn(On), FKinds(Kinds), FEnableTraces(EnableTraces),
      FAfter(std::move(After)), FThread([this] { Run(); }) {}

// Blocks until Run has finished, so freeing a switch waits for its work.
TLocalMonitorSwitch::~TLocalMonitorSwitch() {
    if (FThread.joinable())
        FThread.join();
}

// Returns true once Run has finished, or false if Deadline passes first.
bool TLocalMonitorSwitch::WaitDone(std::chrono::steady_clock::time_point Deadline) {
    std::unique_lock Guard(FDoneMutex);
    return FDoneChanged.wait_until(Guard, Deadline, [this] { return Done(); });
}

// Keeps both alive in the process-wide list until FreeAbandoned finds the switch done.
void TLocalMonitorSwitch::Abandon(std::unique_ptr<TLocalMonitorSwitch> Switch,
                                  std::unique_ptr<TPortSystem> System) {
    TAbandonedList& List = Abandoned();
    std::lock_guard Guard(List.Mutex);
    List.Entries.push_back({std::move(Switch), std::move(System)});
}

bool TLocalMonitorSwitch::AnyAbandoned() {
    TAbandonedList& List = Abandoned();
    std::lock_guard Guard(List.Mutex);
    return !List.Entries.empty();
}

// Example: with entries A done, B running and C done, partition moves A and C ahead of B. Both are
// moved out and freed, B stays, and the result is false. The result is true only when nothing is
// left.
bool TLocalMonitorSwitch::FreeAbandoned() {
    std::vector<TAbandoned> Ended;
    TAbandonedList& List = Abandoned();
    {
        std::lock_guard Guard(List.Mutex);
        const auto Running =
            std::partition(List.Entries.begin(), List.Entries.end(),
                           [](const TAbandoned& Entry) { return Entry.Switch->Done(); });
        Ended.assign(std::make_move_iterator(List.Entries.begin()),
                     std::make_move_iterator(Running));
        List.Entries.erase(List.Entries.begin(), Running);
    }
    // Freed outside the lock: a system's server waits for its check thread.
    for (TAbandoned& Entry : Ended) {
        Entry.Switch.reset();
        Entry.System.reset();
    }
    // Checked again under the lock, since Abandon on another thread may have added an entry while
    // the others were freed.
    std::lock_guard Guard(List.Mutex);
    return List.Entries.empty();
}

void TLocalMonitorSwitch::Run() noexcept {
    NameCurrentThread(FOn ? "LocalSwitchOn" : "LocalSwitchOff");
    // The monitor is switched by one thread at a time.
    FAfter.reset();
    try {
        if (FOn)
            SwitchOn();
        else
            FMonitor.SetEnabled(false);
    } catch (const std::exception& E) {
        FError = E.what();
    } catch (...) {
    }
    // Catches the case where nothing derived from std::exception was raised but the monitor's
    // state still differs from the one asked for.
    if (FError.empty() && FOn != FMonitor.GetEnabled())
        FError = "The monitor could not be switched";
    // Done is set under FDoneMutex so that a WaitDone between its check and its wait cannot miss
    // the notification.
    std::lock_guard Guard(FDoneMutex);
    FDone.store(true, std::memory_order_release);
    FDoneChanged.notify_all();
}

void TLocalMonitorSwitch::SwitchOn() {
    FMonitor.SetEnabled(true);
    // The count is read once, after the monitor is enabled. Each port gets the message kinds
    // before it is enabled and then refreshed.
    const int Count = FMonitor.GetPortCount();
    for (int I = 0; I < Count; ++I) {
        TCustomPortItem* Item = FMonitor.GetPort(I);
        try {
            Item->SetMessageKinds(FKinds);
            Item->SetEnabled(true);
            Item->Refresh();
        } catch (const std::exception&) {
            // One port that cannot start leaves the others running.
        }
    }
    // Traces are switched on only after every port was set up.
    if (FEnableTraces)
        FMonitor.EnableTraces();
}

} // namespace tessaline
