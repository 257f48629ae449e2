// TTolvaPortItem: the port's sinks and its current texts from its component.
#include "server/TolvaPortItem.h"

#include "server/ServerComponents.h"
#include "server/TolvaMonitorCallbacks.h"
#include "server/TolvaPortMonitor.h"

#include <exception>

namespace tessaline {

TTolvaPortItem::~TTolvaPortItem() {
    // A port removed from a live monitor gives up its share of the call sink;
    // a monitor that is going has made the port forget it already.
    if (FUsesCallSink)
        if (TTolvaPortMonitor* Owner = Monitor())
            try {
                Owner->UseCallSink(false);
            } catch (const std::exception&) {
            }
    ForgetSinks();
}

TTolvaPortMonitor* TTolvaPortItem::Monitor() const {
    return dynamic_cast<TTolvaPortMonitor*>(GetMonitor());
}

void TTolvaPortItem::ForgetSinks() {
    TPortLockGuard Guard(*this);
    DisconnectSink(FApplicationSink);
    DisconnectSink(FDisplaySink);
    DisconnectSink(FStateSink);
    FUsesCallSink = false;
}

void TTolvaPortItem::SetPortComponent(std::shared_ptr<TPortComponent> Component) {
    TPortLockGuard Guard(*this);
    FPortComponent = std::move(Component);
}

std::shared_ptr<TPortComponent> TTolvaPortItem::PortComponent() {
    TPortLockGuard Guard(*this);
    return FPortComponent;
}

void TTolvaPortItem::ConnectSink(std::unique_ptr<TTolvaMonitorCallbackBase>& Sink,
                                 TPortMessageKind Kind) {
    TTolvaPortMonitor* const Owner = Monitor();
    if (!Owner || !FPortComponent)
        return;
    DisconnectSink(Sink); // a kind switched on twice keeps one subscription
    std::unique_ptr<TTolvaMonitorCallbackBase> NewSink;
    switch (Kind) {
    case pmkApplication:
        NewSink = std::make_unique<TTolvaMonitorCallbackApplication>(FPortComponent);
        break;
    case pmkDisplay:
        NewSink = std::make_unique<TTolvaMonitorCallbackDisplay>(FPortComponent);
        break;
    case pmkConversation:
        NewSink = std::make_unique<TTolvaMonitorCallbackState>(FPortComponent);
        break;
    case pmkCall:
        return;
    }
    NewSink->Connect(Owner, this); // raises: the port keeps no sink for the kind
    Sink = std::move(NewSink);
}

void TTolvaPortItem::DisconnectSink(std::unique_ptr<TTolvaMonitorCallbackBase>& Sink) {
    if (!Sink)
        return;
    try {
        Sink->Disconnect();
    } catch (const std::exception&) {
        // The server went away with the subscription; nothing to cancel.
    }
    Sink.reset();
}

void TTolvaPortItem::ReadText(TPortMessageKind Kind) {
    if (!FPortComponent)
        return;
    switch (Kind) {
    case pmkApplication:
        LastApplicationText = FPortComponent->ApplicationText();
        break;
    case pmkDisplay:
        if (TTolvaPortMonitor* Owner = Monitor())
            LastDisplayText = Owner->DecodeDisplayText(FPortComponent->DisplayText());
        break;
    case pmkConversation:
        LastConversationText = FPortComponent->StateText();
        break;
    case pmkCall:
        break;
    }
}

void TTolvaPortItem::ApplyMessageKind(TPortMessageKind Kind, bool On) {
    TCustomPortItem::ApplyMessageKind(Kind, On);
    TPortLockGuard Guard(*this);
    try {
        if (Kind == pmkCall) {
            TTolvaPortMonitor* const Owner = Monitor();
            if (!Owner || On == FUsesCallSink)
                return;
            Owner->UseCallSink(On);
            FUsesCallSink = On;
            return;
        }
        std::unique_ptr<TTolvaMonitorCallbackBase>& Sink = Kind == pmkApplication ? FApplicationSink
                                                           : Kind == pmkDisplay   ? FDisplaySink
                                                                                  : FStateSink;
        if (!On) {
            DisconnectSink(Sink);
            return;
        }
        ConnectSink(Sink, Kind);
        ReadText(Kind);
    } catch (const std::exception&) {
        // The port receives no events of this kind; the server says nothing.
    }
}

void TTolvaPortItem::Stopped() {
    TPortLockGuard Guard(*this);
    SetMessageKinds({});
    TCustomPortItem::Stopped();
}

void TTolvaPortItem::Refresh() {
    TPortLockGuard Guard(*this);
    TCustomPortItem::Refresh();
    LastApplicationText.clear();
    LastDisplayText.clear();
    LastConversationText.clear();
    if (!GetEnabled())
        return;
    for (const TPortMessageKind Kind : {pmkApplication, pmkDisplay, pmkConversation}) {
        try {
            ReadText(Kind);
        } catch (const std::exception&) {
            // The text stays empty until the port's next event.
        }
    }
}

} // namespace tessaline
