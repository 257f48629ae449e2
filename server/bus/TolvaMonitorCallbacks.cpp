// The callback monitor's sinks: subscribing, and turning events into port events.
#include "server/bus/TolvaMonitorCallbacks.h"

#include "platform/DateTime.h"
#include "server/bus/ServerComponents.h"
#include "server/bus/TolvaPortMonitor.h"

#include <utility>

namespace tessaline {

// Only forgets the cookie; the derived Disconnects copy it first, so the sink is
// unsubscribed-in-record even when the source then refuses.
void TTolvaMonitorCallbackBase::Disconnect() {
    FCookie = 0;
}

void TTolvaMonitorCallbackBase::Connect(TTolvaPortMonitor* AMonitor, TCustomPortItem* APort) {
    FMonitor = AMonitor;
    FPort = APort;
}

TTolvaMonitorCallbackText::TTolvaMonitorCallbackText(std::shared_ptr<TPortComponent> Source,
                                                     TPortEventInterface Interface,
                                                     TPortMessageKind Kind)
    : FSource(std::move(Source)), FInterface(Interface), FKind(Kind) {}

void TTolvaMonitorCallbackText::Disconnect() {
    // Read before the base clears FCookie, so a raising Unsubscribe still leaves the cookie at 0
    // and a later Disconnect makes no second call.
    const uint32_t Cookie = FCookie;
    TTolvaMonitorCallbackBase::Disconnect();
    // Zero means never subscribed or already cancelled, so there is nothing to ask the source.
    if (Cookie != 0)
        FSource->Unsubscribe(Cookie);
}

void TTolvaMonitorCallbackText::Connect(TTolvaPortMonitor* AMonitor, TCustomPortItem* APort) {
    TTolvaMonitorCallbackBase::Connect(AMonitor, APort);
    // Monitor and port are stored first because an event may arrive before Subscribe returns; if
    // Subscribe raises, FCookie is not assigned.
    FCookie = FSource->Subscribe(FInterface, [this](const std::string& Text) { TextEvent(Text); });
}

void TTolvaMonitorCallbackText::TextEvent(const std::string& Text) {
    TPortMonitorEvent Event;
    Event.Kind = FKind;
    Event.Time = Now();
    Event.Port = FPort;
    // Only display messages carry references that need the monitor's decoder; state and
    // application texts are posted as they came.
    Event.Text = FKind == pmkDisplay ? FMonitor->DecodeDisplayText(Text) : Text;
    FMonitor->PostEvent(std::move(Event));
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
    Handlers.OnCallStarted = [this](const TCallStartedEvent& Event) { CallStarted(Event); };
    Handlers.OnCallEnded = [this](int32_t PortNumber) { CallEnded(PortNumber); };
    FCookie = FSource->SubscribeCalls(std::move(Handlers));
}

TCustomPortItem* TTolvaMonitorCallbackCall::PortOfNumber(int32_t PortNumber) {
    try {
        // The Arbiter counts ports from 1 and the monitor indexes from 0, so port number 3 is
        // GetPort(2), the port EnumeratePorts named "3".
        return FMonitor->GetPort(PortNumber - 1);
    } catch (const std::exception&) {
        return nullptr; // a port the monitor does not have: nothing is posted
    }
}

void TTolvaMonitorCallbackCall::CallStarted(const TCallStartedEvent& Call) {
    TPortMonitorEvent Event;
    Event.Kind = pmkCall;
    Event.Time = Now();
    // Resolved before the call fields are copied, so an event for an unknown port costs no further
    // work.
    Event.Port = PortOfNumber(Call.PortNumber);
    if (!Event.Port)
        return;
    Event.Trunk = Call.Trunk;
    Event.DialedNumber = Call.Dialed;
    Event.CallingNumber = Call.Calling;
    Event.ForwardedNumber = Call.Forwarded;
    Event.Reason = Call.Reason;
    Event.Origin = Call.Origin;
    FMonitor->PostEvent(std::move(Event));
}

void TTolvaMonitorCallbackCall::CallEnded(int32_t PortNumber) {
    TPortMonitorEvent Event;
    Event.Kind = pmkCall;
    // The end event carries only the port number, so the flag alone tells the monitor's consumers
    // that the call is over.
    Event.CallEnded = true;
    Event.Time = Now();
    Event.Port = PortOfNumber(PortNumber);
    if (Event.Port)
        FMonitor->PostEvent(std::move(Event));
}

} // namespace tessaline
