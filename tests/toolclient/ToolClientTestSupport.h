// Shared by the tool-server client tests: a client connected to a scripted
// tool server, and the port events it delivers, recorded in order.
#pragma once

#include "ScriptedToolServer.h"

#include "toolclient/RemotePortMonitor.h"
#include "toolclient/ToolServerClient.h"

#include <string>
#include <vector>

namespace tessaline::test {

inline void ConnectTo(TToolServerClient& Client, TScriptedToolServer& Server,
                      const std::string& Password = "pw") {
    Client.Connect("127.0.0.1", Server.Port(), "operator", Password);
}

// One delivered event as text: "<port> <kind> <text>" or, for a call,
// "<port> call <trunk> <dialed> <calling> <forwarded> <reason> <origin>".
inline std::string EventText(const TPortMonitorEvent& Event) {
    const std::string Port = Event.Port->GetPortName();
    if (Event.Kind == pmkCall)
        return Port + " call " + std::to_string(Event.Trunk) + " " + Event.DialedNumber + " " +
               Event.CallingNumber + " " + Event.ForwardedNumber + " " +
               std::to_string(Event.Reason) + " " + std::to_string(Event.Origin);
    return Port + " " + PortMessageKindShortName(Event.Kind) + " " + Event.Text;
}

// Records the monitor's events from whichever thread delivers them.
struct TEventRecord {
    TAwaiter<std::vector<std::string>> Events;
    void Bind(TCustomPortMonitor& Monitor) {
        Monitor.OnEvent = [this](TCustomPortMonitor*, const TPortMonitorEvent& Event) {
            Events.Change(
                [&](std::vector<std::string>& List) { List.push_back(EventText(Event)); });
        };
    }
    size_t Count() { return Events.Get().size(); }
};

} // namespace tessaline::test
