// TTolvaPortItem: one voice port of the local server watched through the
// server's callbacks. Switching one of its message kinds on subscribes a sink
// at the port's component (the call kind shares the monitor's one call sink)
// and reads the port's current text of that kind at once, so a new window
// shows the port's state before its next event.
//
// The kind hooks only note what the port wants and leave the bus calls to the
// monitor's source commands: with pedSynchronized delivery those run off the
// main thread (one waiting per port, bringing its subscriptions in line with
// what it wants when it runs), and the texts read come back to the main
// thread; otherwise at once on the caller's thread.
//
// Threads: the wanted kinds and the component under PortLock; the sinks under
// the port's sink lock, held while they are switched (bus calls), never by
// the main thread while a command may run; Refresh on the owner's thread; the
// sinks' events only post to the monitor. Errors while subscribing,
// unsubscribing or reading a text leave the port without events of that kind
// and fail the command (one status message per burst, through the monitor).
#pragma once

#include "core/PortItemBase.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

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
    // the port is enabled (through the port's source command, as the kinds).
    void Refresh() override;

    // The port's component from the Arbiter; the previous one is dropped.
    void SetPortComponent(std::shared_ptr<TPortComponent> Component);
    std::shared_ptr<TPortComponent> PortComponent();

    // The monitor is going: the subscriptions are cancelled and the port stops
    // counting on the monitor's call sink, which the monitor releases itself.
    // Only once no source command of the monitor runs.
    void ForgetSinks();

    // The current texts read while the subscriptions were brought in line,
    // by kind (application, display, conversation); none for a kind not read.
    struct TReadTexts {
        std::optional<std::string> Texts[3];
    };
    // Subscribes and cancels until the port's subscriptions are what its
    // kinds want, reading the text of each kind switched on since the last
    // time (all three after a Refresh) into Read; raises naming the first
    // failure after trying them all.
    void SyncSinks(TReadTexts& Read);
    // Stores what SyncSinks read into the last texts (the owner's thread).
    void StoreTexts(const TReadTexts& Read);

private:
    using TSinkPtr = std::unique_ptr<TTolvaMonitorCallbackBase>;
    // Hands SyncSinks to the monitor's source commands, the texts it reads
    // back to the owner's thread.
    void PostSync();
    // Under the sink lock.
    TSinkPtr& SinkOf(TPortMessageKind Kind);
    void ConnectSink(TSinkPtr& Sink, TPortMessageKind Kind,
                     const std::shared_ptr<TPortComponent>& Component);
    void DisconnectSink(TSinkPtr& Sink);
    std::string ReadText(TPortMessageKind Kind, TPortComponent& Component);
    TTolvaPortMonitor* Monitor() const;

    // Under PortLock: the component, the kinds the hooks want, and the ones
    // switched on whose text is still to be read.
    std::shared_ptr<TPortComponent> FPortComponent;
    TPortMessageKinds FWanted;
    TPortMessageKinds FReread;
    bool FReadAll = false; // a Refresh is to read all three texts

    std::mutex FSinkLock; // guards the sinks and the two below
    TSinkPtr FApplicationSink;
    TSinkPtr FDisplaySink;
    TSinkPtr FStateSink;
    // The component the text sinks are subscribed at.
    std::shared_ptr<TPortComponent> FSinkComponent;
    // Whether this port counts among the users of its monitor's call sink,
    // and of which of the sink's lives (a restart of the monitor releases it).
    bool FUsesCallSink = false;
    uint64_t FCallSinkLife = 0;
};

} // namespace tessaline
