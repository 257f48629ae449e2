// The event sinks of the callback monitor: each subscribes at one of the
// server's components for one event interface and turns what arrives into
// port events of its monitor. Three text sinks per port (conversation state,
// application and display messages) and one call sink for all ports.
//
// Threads: Connect and Disconnect run where the port's source commands run
// (the monitor's command thread with synchronised delivery; under the port's
// sink lock for the text sinks); the events arrive on the bus connection's thread
// and only post to the monitor (its queue lock), decode display references
// (the decoder's lock) or look a port up (the monitor's StateLock). Disconnect
// returns only when no event of the sink runs any more, so the sink, its port
// and its monitor may go right after it.
#pragma once

#include "core/PortMonitorEvent.h"
#include "server/bus/ServerComponentTypes.h"

#include <cstdint>
#include <memory>

namespace tessaline {

class TArbiter;
class TCustomPortItem;
class TPortComponent;
class TTolvaPortMonitor;

class TTolvaMonitorCallbackBase {
public:
    TTolvaMonitorCallbackBase() = default;
    virtual ~TTolvaMonitorCallbackBase() = default;
    TTolvaMonitorCallbackBase(const TTolvaMonitorCallbackBase&) = delete;
    TTolvaMonitorCallbackBase& operator=(const TTolvaMonitorCallbackBase&) = delete;

    // Cancels the subscription (raises EServerComponentError when the source
    // refuses; the cookie is forgotten either way).
    virtual void Disconnect();
    // Stores the monitor and port, then subscribes at the source; raises when
    // the source refuses, and then holds no subscription.
    virtual void Connect(TTolvaPortMonitor* AMonitor, TCustomPortItem* APort);

    uint32_t Cookie() const { return FCookie; }

protected:
    uint32_t FCookie = 0;
    TTolvaPortMonitor* FMonitor = nullptr; // not owned
    TCustomPortItem* FPort = nullptr;      // not owned; none for the call sink
};

// One text event interface of a port's component.
class TTolvaMonitorCallbackText : public TTolvaMonitorCallbackBase {
public:
    void Disconnect() override;
    void Connect(TTolvaPortMonitor* AMonitor, TCustomPortItem* APort) override;

protected:
    // Source: the port's component, kept alive while subscribed there.
    TTolvaMonitorCallbackText(std::shared_ptr<TPortComponent> Source, TPortEventInterface Interface,
                              TPortMessageKind Kind);

private:
    void TextEvent(const std::string& Text);

    const std::shared_ptr<TPortComponent> FSource;
    const TPortEventInterface FInterface;
    const TPortMessageKind FKind;
};

class TTolvaMonitorCallbackState final : public TTolvaMonitorCallbackText {
public:
    explicit TTolvaMonitorCallbackState(std::shared_ptr<TPortComponent> Source)
        : TTolvaMonitorCallbackText(std::move(Source), peiState, pmkConversation) {}
};

class TTolvaMonitorCallbackApplication final : public TTolvaMonitorCallbackText {
public:
    explicit TTolvaMonitorCallbackApplication(std::shared_ptr<TPortComponent> Source)
        : TTolvaMonitorCallbackText(std::move(Source), peiApplication, pmkApplication) {}
};

// Display references are decoded into the server's texts before posting.
class TTolvaMonitorCallbackDisplay final : public TTolvaMonitorCallbackText {
public:
    explicit TTolvaMonitorCallbackDisplay(std::shared_ptr<TPortComponent> Source)
        : TTolvaMonitorCallbackText(std::move(Source), peiDisplay, pmkDisplay) {}
};

// The Arbiter's call events of all ports. Port numbers count from 1 and name
// the monitor's ports in enumeration order; an event for a number the monitor
// does not have is ignored.
class TTolvaMonitorCallbackCall final : public TTolvaMonitorCallbackBase {
public:
    explicit TTolvaMonitorCallbackCall(std::shared_ptr<TArbiter> Source);

    void Disconnect() override;
    void Connect(TTolvaPortMonitor* AMonitor, TCustomPortItem* APort) override;

private:
    void CallEnded(int32_t PortNumber);
    void CallStarted(const TCallStartedEvent& Event);
    // The port named by PortNumber, or null.
    TCustomPortItem* PortOfNumber(int32_t PortNumber);

    const std::shared_ptr<TArbiter> FSource;
};

} // namespace tessaline
