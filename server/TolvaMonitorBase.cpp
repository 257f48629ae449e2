// TTolvaMonitorBase: port enumeration through the port source, display texts.
#include "server/TolvaMonitorBase.h"

#include "server/TolvaGeneral.h"

#include <utility>

namespace tessaline {

TTolvaMonitorBase::TTolvaMonitorBase(TPortCountSource PortCount, TDisplayStringLookup DisplayLookup,
                                     TMainThreadDispatcher* Dispatcher)
    : TCustomPortMonitor(Dispatcher), FPortCount(std::move(PortCount)),
      FDecoder(std::move(DisplayLookup)) {}

// The base enumerates nothing; Connect reaches an override through this virtual call.
void TTolvaMonitorBase::EnumeratePorts(int /*PortCount*/) {}

void TTolvaMonitorBase::Connect() {
    if (!FPortCount)
        return;
    // An exception from the source, raised when the gateway fails, passes out of Connect to its
    // caller.
    const std::optional<int> Count = FPortCount();
    if (!Count)
        return; // no gateway: the monitor runs without ports
    EnumeratePorts(*Count);
}

std::string TTolvaMonitorBase::DecodeDisplayText(const std::string& Msg) {
    return FDecoder.DecodeDisplayText(Msg);
}

void TTolvaMonitorBase::SetServer(TTolva* AServer) {
    TCustomPortMonitor::SetServer(AServer);
    // A null server returns before the clear, so the previous switches stay in the group.
    if (!AServer)
        return;
    // The group is cleared first so that a server without the trace leaves it empty.
    FTraceGroup.Clear();
    TTolvaDiag* Trace = AServer->FindDiag(PromptTraceName);
    if (!Trace)
        return; // a server without the trace: nothing to switch
    // Reads the trace's masks before its switches are taken into the group.
    Trace->Refresh();
    for (const int32_t Bit : PromptTraceSwitches)
        FTraceGroup.Add(Trace->Micro(Bit));
}

void TTolvaMonitorBase::DisableTraces() {
    FTraceGroup.SetEnabled(false);
    TCustomPortMonitor::DisableTraces();
}

std::string TTolvaMonitorBase::StreamFilesFolder() {
    // Empty when no server is set.
    return FServer ? FServer->GetStreamFilesPath() : std::string();
}

void TTolvaMonitorBase::EnableTraces() {
    FTraceGroup.SetEnabled(true);
    TCustomPortMonitor::EnableTraces();
}

} // namespace tessaline
