// A local monitor's switch-off, off the main thread.
#include "appcore/PortSystemLocalSwitchOff.h"

#include "core/PortMonitorBase.h"
#include "platform/ThreadName.h"

#include <exception>

namespace tessaline {

TLocalSwitchOff::TLocalSwitchOff(TCustomPortMonitor& Monitor)
    : FMonitor(Monitor), FThread([this] { Run(); }) {}

TLocalSwitchOff::~TLocalSwitchOff() {
    if (FThread.joinable())
        FThread.join();
}

void TLocalSwitchOff::Run() noexcept {
    NameCurrentThread("LocalSwitchOff");
    try {
        FMonitor.SetEnabled(false);
    } catch (const std::exception& E) {
        FError = E.what();
        if (FError.empty())
            FError = "The monitor could not be switched off";
    } catch (...) {
        FError = "The monitor could not be switched off";
    }
    FDone.store(true, std::memory_order_release);
}

} // namespace tessaline
