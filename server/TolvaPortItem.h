// TTolvaPortItem: one voice port of the local server watched through the
// server's callbacks. Switching one of its message kinds on subscribes a sink
// at the port's component (the call kind shares the monitor's one call sink)
// and reads the port's current text of that kind at once, so a new window
// shows the port's state before its next event.
//
// Threads: the kind hooks, Refresh and the component's replacement run under
// the port's PortLock on the owner's thread; the sinks' events only post to
// the monitor. Errors while subscribing, unsubscribing or reading a text are
// swallowed: the port then receives no events of that kind.
#pragma once

#include "core/PortItemBase.h"

#include <memory>

namespace tessaline {

class TPortComponent;
class TTolvaMonitorCallbackBase;
class TTolvaPortMonitor;

class TTolvaPortItem : public TCustomPortItem {
public:
    TTolvaPortItem() = default;
    // Cancels the port's own subscriptions (and its share of the call sink
    // while its monitor still holds it).
    ~TTolvaPortItem() override;

    void ApplyMessageKind(TPortMessageKind Kind, bool On) override;
    // Switches every kind off first, cancelling the subscriptions.
    void Stopped() override;
    // Empties the three texts and reads them again from the component while
    // the port is enabled.
    void Refresh() override;

    // The port's component from the Arbiter; the previous one is dropped.
    void SetPortComponent(std::shared_ptr<TPortComponent> Component);
    std::shared_ptr<TPortComponent> PortComponent();

    // The monitor is going: the subscriptions are cancelled and the port stops
    // counting on the monitor's call sink, which the monitor releases itself.
    void ForgetSinks();

private:
    // Under PortLock.
    void ConnectSink(std::unique_ptr<TTolvaMonitorCallbackBase>& Sink, TPortMessageKind Kind);
    void DisconnectSink(std::unique_ptr<TTolvaMonitorCallbackBase>& Sink);
    void ReadText(TPortMessageKind Kind);
    TTolvaPortMonitor* Monitor() const;

    std::shared_ptr<TPortComponent> FPortComponent;
    std::unique_ptr<TTolvaMonitorCallbackBase> FApplicationSink;
    std::unique_ptr<TTolvaMonitorCallbackBase> FDisplaySink;
    std::unique_ptr<TTolvaMonitorCallbackBase> FStateSink;
    // Whether this port counts among the users of its monitor's call sink.
    bool FUsesCallSink = false;
};

} // namespace tessaline
