// TTolvaMonitorBase: port enumeration through the port source, display texts.
#include "server/TolvaMonitorBase.h"

#include <utility>

namespace tessaline {

TTolvaMonitorBase::TTolvaMonitorBase(TPortCountSource PortCount, TDisplayStringLookup DisplayLookup,
                                     TMainThreadDispatcher* Dispatcher)
    : TCustomPortMonitor(Dispatcher), FPortCount(std::move(PortCount)),
      FDecoder(std::move(DisplayLookup)) {}

void TTolvaMonitorBase::EnumeratePorts(int /*PortCount*/) {}

void TTolvaMonitorBase::Connect() {
    if (!FPortCount)
        return;
    const std::optional<int> Count = FPortCount();
    if (!Count)
        return; // no gateway: the monitor runs without ports
    EnumeratePorts(*Count);
}

std::string TTolvaMonitorBase::DecodeDisplayText(const std::string& Msg) {
    return FDecoder.DecodeDisplayText(Msg);
}

} // namespace tessaline
