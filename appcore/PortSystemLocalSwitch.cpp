// A local monitor switched on or off, off the main thread.
#include "appcore/PortSystemLocalSwitch.h"

#include "core/PortItemBase.h"
#include "core/PortMonitorBase.h"
#include "platform/ThreadName.h"

#include <exception>

namespace tessaline {

TLocalMonitorSwitch::TLocalMonitorSwitch(TCustomPortMonitor& Monitor, bool On,
                                         TPortMessageKinds Kinds)
    : FMonitor(Monitor), FOn(On), FKinds(Kinds), FThread([this] { Run(); }) {}

TLocalMonitorSwitch::~TLocalMonitorSwitch() {
    if (FThread.joinable())
        FThread.join();
}

void TLocalMonitorSwitch::Run() noexcept {
    NameCurrentThread(FOn ? "LocalSwitchOn" : "LocalSwitchOff");
    try {
        if (FOn)
            SwitchOn();
        else
            FMonitor.SetEnabled(false);
    } catch (const std::exception& E) {
        FError = E.what();
    } catch (...) {
    }
    if (FError.empty() && FOn != FMonitor.GetEnabled())
        FError = "The monitor could not be switched";
    FDone.store(true, std::memory_order_release);
}

void TLocalMonitorSwitch::SwitchOn() {
    FMonitor.SetEnabled(true);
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
}

} // namespace tessaline
