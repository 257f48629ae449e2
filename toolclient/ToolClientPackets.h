// The packet classes the tool-server client registers: each keeps the name
// and format of its wire class and adds only Handle, which passes what the
// packet carried to the client's server object or port monitor. Handle runs
// where the client handles incoming packets (see ToolServerClient.h) or on the
// thread that made the request; Data must be a TToolClientPacketData.
#pragma once

#include "wire/DataPacketPortMonitor.h"
#include "wire/DataPacketTolva.h"
#include "wire/DataPacketTolvaDiag.h"

namespace tessaline {

// "Tolva.Packets.Product": product and version to the server object.
class TCDPTolvaQuery : public TDataPacketTolvaQuery {
public:
    void Handle(TDataPacketData& Data) override;
};

// "Tolva.Packets.State": the server's state to the server object.
class TCDPTolvaState : public TDataPacketTolvaState {
public:
    void Handle(TDataPacketData& Data) override;
};

// "Tolva.Packets.Diagnostics.Query": the server's traces to the server object.
class TCDPTolvaDiagQuery : public TDataPacketTolvaDiagQuery {
public:
    void Handle(TDataPacketData& Data) override;
};

// "Tolva.PortMonitor.Enable" and "Tolva.PortMonitor.Disable": nothing to pass on.
class TCDPPortMonitorEnable : public TDPPortMonitorEnable {};
class TCDPPortMonitorDisable : public TDPPortMonitorDisable {};

// "Tolva.PortMonitor.Query": a response's port list to the port monitor.
class TCDPPortMonitorQuery : public TDPPortMonitorQuery {
public:
    void Handle(TDataPacketData& Data) override;
};

// "Tolva.PortMonitor.Port": the server's settings and texts of one port to its item.
class TCDPPortMonitorPort : public TDPPortMonitorPort {
public:
    void Handle(TDataPacketData& Data) override;
};

// "Tolva.PortMonitor.Notify": one port message or new call, posted as a port
// event. Handle moves the texts into the event: the packet is spent after it.
class TCDPPortMonitorNotify : public TDPPortMonitorNotify {
public:
    void Handle(TDataPacketData& Data) override;
};

} // namespace tessaline
