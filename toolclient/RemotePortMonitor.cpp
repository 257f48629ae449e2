/*
 * Drives the remote server's port monitoring through the client's requests. Switching on sends
 * Enable, then a checked Query; the Query's port list then becomes remote port items. Switching
 * off goes through Disable, which stops the ports in the base whether or not the server could be
 * told.
 */
#include "toolclient/RemotePortMonitor.h"

#include "toolclient/RemotePortItem.h"
#include "toolclient/ToolClientPackets.h"
#include "toolclient/ToolServerClient.h"

#include <algorithm>

namespace tessaline {

TRemotePortMonitor::TRemotePortMonitor(TToolServerClient& Client, TMainThreadDispatcher* Dispatcher)
    : TCustomPortMonitor(Dispatcher), FClient(Client) {}

TRemotePortMonitor::~TRemotePortMonitor() {
    ShutdownGenerator();
}

void TRemotePortMonitor::SetEnabled(bool Value) {
    if (Value != GetEnabled()) {
        if (Value) {
            TCDPPortMonitorEnable Enable;
            // A failure here raises before anything changes: the base stays off and no query is
            // sent.
            FClient.SendRequest(Enable, false, false, WaitDefaultTimeout);
            TCDPPortMonitorQuery Query;
            FClient.SendRequest(Query, true, false, WaitDefaultTimeout);
            UpdatePortList(Query.PortCount(), Query.Ports);
        } else {
            // Returns without the base call below, because Disable has already switched the base
            // off, even when telling the server raised.
            Disable(WaitDefaultTimeout);
            return;
        }
    }
    TCustomPortMonitor::SetEnabled(Value);
}

void TRemotePortMonitor::Disable(int Timeout) {
    if (GetEnabled()) {
        // The ports stop even when the server cannot be told (a lost link).
        try {
            TCDPPortMonitorDisable Packet;
            FClient.SendRequest(Packet, false, false, Timeout);
        } catch (...) {
            TCustomPortMonitor::SetEnabled(false);
            throw;
        }
    }
    TCustomPortMonitor::SetEnabled(false);
}

void TRemotePortMonitor::UpdatePortList(int Count, const std::vector<std::string>& Names) {
    // Count and the name list may disagree, and only names present in both are used: Count 5 with
    // 3 names adds at most 3 ports.
    const int Known = std::min(Count, static_cast<int>(Names.size()));
    for (int I = 0; I < Known; ++I) {
        if (FindPort(Names[I]))
            continue;
        auto Item = std::make_unique<TRemotePortItem>(FClient);
        Item->SetPortName(Names[I]);
        AddPort(std::move(Item));
    }
}

} // namespace tessaline
