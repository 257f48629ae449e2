// The callback monitor's sinks: subscribing, and turning events into port events.
#include "server/TolvaMonitorCallbacks.h"

#include "platform/DateTime.h"
#include "server/ServerComponents.h"
#include "server/TolvaPortMonitor.h"

#include <utility>

namespace tessaline {

// A zero cookie marks the sink as unsubscribed; the derived Disconnect methods copy the cookie
// before calling this.
void TTolvaMonitorCallbackBase::Disconnect() {
    FCookie = 0;
}

void TTolvaMonitorCallbackBase::Connect(TTolvaPortMonitor* AMonitor, TCustomPortItem* APort) {
    FMonitor = AMonitor;
    // These are stored before the derived class subscribes, so an event that arrives at once finds
    // the monitor and the port.
    FPort = APort;
}

TTolvaMonitorCallbackText::TTolvaMonitorCallbackText(std::shared_ptr<TPortComponent> Source,
                                                     TPortEventInterface Interface,
                                                     TPortMessageKind Kind)
    : FSource(std::move(Source)), FInterface(Interface), FKind(Kind) {}

void TTolvaMonitorCallbackText::Disconnect() {
    // Copied before the base clears it, so a second Disconnect sees zero and does not unsubscribe
    // again, even when Unsubscribe raises.
    const uint32_t Cookie = FCookie;
    TTolvaMonitorCallbackBase::Disconnect();
    if (Cookie != 0)
        FSource->Unsubscribe(Cookie);
}

void TTolvaMonitorCallbackText::Connect(TTolvaPortMonitor* AMonitor, TCustomPortItem* APort) {
    TTolvaMonitorCallbackBase::Connect(AMonitor, APort);
    // The handler captures this, so the sink must be disconnected before it is freed, as the port
    // item's DisconnectSink does.
    FCookie = FSource->Subscribe(FInterface, [this](const std::string& Text) { TextEvent(Text); });
}

void TTolvaMonitorCallbackText::TextEvent(const std::string& Text) {
    // The time is taken on arrival, before any decoding.
    const TDateTime Time = Now();
    // Only display texts go through the monitor's decoder; texts of other kinds are posted as they
    // came.
    FMonitor->PostPortMessage(FPort, FKind,
                              FKind == pmkDisplay ? FMonitor->DecodeDisplayText(Text) : Text, Time);
}

TTolvaMonitorCallbackCall::TTolvaMonitorCallbackCall(std::shared_ptr<TArbiter> Source)
    : FSource(std::move(Source)) {}

void TTolvaMonitorCallbackCall::Disconnect() {
    const uint32_t Cookie = FCookie;
    TTolvaMonitorCallbackBase::Disconnect();
    if (Cookie != 0)
        FSource->Unsubscribe(Cookie);
}

void TTolvaMonitorCallbackCall::Connect(TTolvaPortMonitor* AMonitor, TCustomPortItem* APort) {
    TTolvaMonitorCallbackBase::Connect(AMonitor, APort);
    TCallEventHandlers Handlers;
    // As with the text sinks, both handlers capture this.
    Handlers.OnCallStarted = [this](const TCallStartedEvent& Event) { CallStarted(Event); };
    Handlers.OnCallEnded = [this](int32_t PortNumber) { CallEnded(PortNumber); };
    FCookie = FSource->SubscribeCalls(std::move(Handlers));
}

TCustomPortItem* TTolvaMonitorCallbackCall::PortOfNumber(int32_t PortNumber) {
    try {
        // Server port numbers start at 1 and the monitor's index starts at 0, so port 1 is index
        // 0.
        return FMonitor->GetPort(PortNumber - 1);
    } catch (const std::exception&) {
        return nullptr; // a port the monitor does not have: nothing is posted
    }
}

void TTolvaMonitorCallbackCall::CallStarted(const TCallStartedEvent& Event) {
    const TDateTime Time = Now();
    if (TCustomPortItem* Port = PortOfNumber(Event.PortNumber))
        FMonitor->PostNewCall(Port, Event.Trunk, Event.Dialed, Event.Calling, Event.Forwarded,
                              Event.Reason, Event.Origin, Time);
}

void TTolvaMonitorCallbackCall::CallEnded(int32_t PortNumber) {
    const TDateTime Time = Now();
    if (TCustomPortItem* Port = PortOfNumber(PortNumber))
        FMonitor->PostCallEnded(Port, Time);
}

} // namespace tessaline
