// The simulated local server's UDP trace feed.
#include "sim/SimTraceFeed.h"

#include "platform/DebugOutput.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/RegistryStore.h"
#include "server/TraceFeedDatagram.h"
#include "server/TraceFeedKeys.h"
#include "sim/SimLocalRegistry.h"
#include "sim/SimOptions.h"
#include "sim/SimServerModel.h"
#include "sim/TrafficModel.h"

#include <algorithm>
#include <charconv>

namespace tessaline {

namespace {

std::string CallInformationText(int32_t PortIndex, const TPortMonitorEvent& Event) {
    return Format("PortID=%d|DialedNumber=%s|CallingNumber=%s|Forwarding=%s|Reason=%d|"
                  "Origin=%d|Trunk=%d",
                  PortIndex + 1, Event.DialedNumber, Event.CallingNumber, Event.ForwardedNumber,
                  Event.Reason, Event.Origin, Event.Trunk);
}

} // namespace

std::vector<TSimFeedMonitor> ParseFeedRegistrations(const std::vector<std::string>& Values) {
    std::vector<TSimFeedMonitor> Monitors;
    for (const std::string& Value : Values) {
        const auto Colon = Value.rfind(':');
        if (Colon == std::string::npos)
            continue;
        const std::string Host = Value.substr(0, Colon);
        unsigned Port = 0;
        const char* First = Value.data() + Colon + 1;
        const char* Last = Value.data() + Value.size();
        const auto [End, Error] = std::from_chars(First, Last, Port);
        if (Error != std::errc() || End != Last || First == Last || Port < 1 || Port > 65535 ||
            !IsLoopbackHost(Host))
            continue;
        TSimFeedMonitor Monitor{Host, static_cast<uint16_t>(Port)};
        if (std::find(Monitors.begin(), Monitors.end(), Monitor) == Monitors.end())
            Monitors.push_back(std::move(Monitor));
    }
    return Monitors;
}

TSimTraceFeed::TSimTraceFeed(TRegistryStore& Store)
    : FStore(Store), FSocket(0, TUdpScope::Loopback) {
    ReadRegistrations();
}

void TSimTraceFeed::ReadRegistrations() {
    std::vector<std::string> Values;
    for (const std::string& Name : FStore.ValueNames(TraceFeedKeys::ExternalMonitorsKey))
        if (auto Value = FStore.ReadString(TraceFeedKeys::ExternalMonitorsKey, Name))
            Values.push_back(std::move(*Value));
    FMonitors = ParseFeedRegistrations(Values);
}

void TSimTraceFeed::ReadRegistrationsOnTrigger() {
    if (FStore.ReadInteger(TraceFeedKeys::ManagerKey, TraceFeedKeys::ReadExternalMonitorTrigger)
            .value_or(0) == 0)
        return;
    // Read before the trigger goes back to 0: a monitor that sees 0 finds its
    // change in force.
    ReadRegistrations();
    FStore.WriteValue(TraceFeedKeys::ManagerKey, TraceFeedKeys::ReadExternalMonitorTrigger,
                      TRegistryValue::FromInteger(0));
}

void TSimTraceFeed::Send(int32_t PortIndex, const TPortMonitorEvent& Event) {
    ReadRegistrationsOnTrigger();
    if (FMonitors.empty())
        return;
    const std::string PortName = TrafficPortName(PortIndex);
    switch (Event.Kind) {
    case pmkApplication:
        SendMessage('1', PortName, Event.Text);
        break;
    case pmkDisplay:
        SendMessage('2', PortName, Event.Text);
        break;
    case pmkConversation:
        if (IsPromptNameText(Event.Text) && !SimPromptNamesOn(FStore))
            break;
        SendMessage('3', PortName, Event.Text);
        break;
    case pmkCall:
        if (!Event.CallEnded)
            SendMessage('4', CallInformationPort, CallInformationText(PortIndex, Event));
        break;
    }
}

void TSimTraceFeed::SendMessage(char Kind, const std::string& PortName, const std::string& Text) {
    size_t At = 0;
    do {
        const size_t Size = std::min(FragmentSize, Text.size() - At);
        const bool Last = At + Size == Text.size();
        TTraceDatagram Datagram;
        Datagram.Sequence = static_cast<int32_t>(FSequence++);
        Datagram.Kind = static_cast<TTraceFeedKind>(Kind - '0');
        Datagram.PortName = PortName;
        Datagram.Marker = Last ? TTraceFeedMarker::Last : TTraceFeedMarker::More;
        Datagram.Text = Text.substr(At, Size);
        const std::string Bytes = TraceDatagramText(Datagram);
        for (const TSimFeedMonitor& Monitor : FMonitors) {
            try {
                FSocket.SendTo(Bytes.data(), Bytes.size(), Monitor.Host, Monitor.Port);
            } catch (const std::exception& E) {
                // A monitor that went away without leaving; the others go on.
                OutputDebugLine(
                    Format("trace feed to %s:%d: %s", Monitor.Host, Monitor.Port, E.what()));
            }
        }
        At += Size;
    } while (At < Text.size());
}

} // namespace tessaline
