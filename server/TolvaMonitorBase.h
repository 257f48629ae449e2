// TTolvaMonitorBase: what both monitors of the local server share: finding how
// many voice ports the server has (through its gateway and Arbiter, reached
// by an injectable source so the monitor needs no bus of its own) and turning
// display references into the server's localised texts, and switching the
// server's prompt-name traces (switches 10 to 12 of "VuvazuZadezo to Monitor").
// Threads: Connect and EnumeratePorts run where the monitor is switched on
// (under its SwitchLock, from SetEnabled); SetServer on the owner's (main)
// thread before the monitor is used; EnableTraces and DisableTraces where the
// monitor's source commands run (its command thread with synchronised
// delivery: they write the server's registry); DecodeDisplayText from any
// thread (the decoder's cache has its own lock). The server set must outlive
// the monitor: the trace group points at its switches.
#pragma once

#include "core/PortMonitorBase.h"
#include "server/DisplayTextDecoder.h"
#include "server/TolvaDiag.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tessaline {

// The number of the server's voice ports, as its Arbiter reports it; nothing
// when the server's gateway component is missing or cannot start (the monitor
// then runs without ports). A gateway that is there but fails raises.
using TPortCountSource = std::function<std::optional<int>()>;

class TTolvaMonitorBase : public TCustomPortMonitor {
public:
    // PortCount empty: no gateway, so no ports. DisplayLookup empty: display
    // messages stay as they arrive.
    TTolvaMonitorBase(TPortCountSource PortCount, TDisplayStringLookup DisplayLookup,
                      TMainThreadDispatcher* Dispatcher = nullptr);

    // Creates or updates one port item per voice port; the base has none.
    virtual void EnumeratePorts(int PortCount);
    // Asks the port source and enumerates the ports; returns quietly when the
    // server's gateway is missing.
    virtual void Connect();
    virtual std::string DecodeDisplayText(const std::string& Msg);

    // Takes the server's prompt-name switches into the trace group.
    void SetServer(TTolva* AServer) override;
    void DisableTraces() override;
    void EnableTraces() override;
    // The server's stream-files folder (read from its settings).
    std::string StreamFilesFolder() override;

    static constexpr const char* PromptTraceName = "VuvazuZadezo to Monitor";
    static constexpr int32_t PromptTraceSwitches[] = {10, 11, 12};

protected:
    TDisplayTextDecoder& Decoder() { return FDecoder; }

private:
    const TPortCountSource FPortCount;
    TDisplayTextDecoder FDecoder;
    TTolvaMacroDiag FTraceGroup;
};

} // namespace tessaline
