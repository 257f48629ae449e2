// TTolvaPortItem: the port's sinks and its current texts from its component.
#include "server/bus/TolvaPortItem.h"

#include "server/bus/ServerComponents.h"
#include "server/bus/TolvaMonitorCallbacks.h"
#include "server/bus/TolvaPortMonitor.h"

#include <exception>

namespace tessaline {

namespace {

constexpr TPortMessageKind TextKinds[] = {pmkApplication, pmkDisplay, pmkConversation};

} // namespace

TTolvaPortItem::~TTolvaPortItem() {
    // A port removed from a live monitor gives up its share of the call sink;
    // a monitor that is going has made the port forget it already.
    bool Shares = false;
    {
        std::lock_guard Sinks(FSinkLock);
        Shares = FUsesCallSink;
    }
    if (Shares)
        if (TTolvaPortMonitor* Owner = Monitor())
            try {
                if (FCallSinkLife == Owner->CallSinkLife())
                    Owner->UseCallSink(false);
            } catch (const std::exception&) {
            }
    ForgetSinks();
}

TTolvaPortMonitor* TTolvaPortItem::Monitor() const {
    return dynamic_cast<TTolvaPortMonitor*>(GetMonitor());
}

void TTolvaPortItem::ForgetSinks() {
    std::lock_guard Sinks(FSinkLock);
    for (const TPortMessageKind Kind : TextKinds)
        DisconnectSink(SinkOf(Kind));
    FSinkComponent.reset();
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

TTolvaPortItem::TSinkPtr& TTolvaPortItem::SinkOf(TPortMessageKind Kind) {
    return Kind == pmkApplication ? FApplicationSink
           : Kind == pmkDisplay   ? FDisplaySink
                                  : FStateSink;
}

void TTolvaPortItem::ConnectSink(TSinkPtr& Sink, TPortMessageKind Kind,
                                 const std::shared_ptr<TPortComponent>& Component) {
    TTolvaPortMonitor* const Owner = Monitor();
    if (!Owner)
        return;
    DisconnectSink(Sink); // a kind switched on twice keeps one subscription
    TSinkPtr NewSink;
    switch (Kind) {
    case pmkApplication:
        NewSink = std::make_unique<TTolvaMonitorCallbackApplication>(Component);
        break;
    case pmkDisplay:
        NewSink = std::make_unique<TTolvaMonitorCallbackDisplay>(Component);
        break;
    case pmkConversation:
        NewSink = std::make_unique<TTolvaMonitorCallbackState>(Component);
        break;
    case pmkCall:
        return;
    }
    NewSink->Connect(Owner, this); // raises: the port keeps no sink for the kind
    Sink = std::move(NewSink);
}

void TTolvaPortItem::DisconnectSink(TSinkPtr& Sink) {
    if (!Sink)
        return;
    try {
        Sink->Disconnect();
    } catch (const std::exception&) {
        // The server went away with the subscription; nothing to cancel.
    }
    Sink.reset();
}

std::string TTolvaPortItem::ReadText(TPortMessageKind Kind, TPortComponent& Component) {
    switch (Kind) {
    case pmkApplication:
        return Component.ApplicationText();
    case pmkDisplay:
        if (TTolvaPortMonitor* Owner = Monitor())
            return Owner->DecodeDisplayText(Component.DisplayText());
        return Component.DisplayText();
    case pmkConversation:
        return Component.StateText();
    case pmkCall:
        break;
    }
    return {};
}

void TTolvaPortItem::ApplyMessageKind(TPortMessageKind Kind, bool On) {
    TCustomPortItem::ApplyMessageKind(Kind, On);
    {
        TPortLockGuard Guard(*this);
        if (On) {
            FWanted.Include(Kind);
            FReread.Include(Kind);
        } else {
            FWanted.Exclude(Kind);
            FReread.Exclude(Kind);
        }
    }
    PostSync();
}

void TTolvaPortItem::PostSync() {
    TTolvaPortMonitor* const Owner = Monitor();
    if (!Owner)
        return;
    // The port is found again by name where the command runs: only the
    // monitor is sure to outlive it.
    const std::string Name = GetPortName();
    auto Read = std::make_shared<TReadTexts>();
    try {
        Owner->RunSourceCommand(
            PortCommandKey(Name),
            [Owner, Name, Read] {
                if (auto* Port = dynamic_cast<TTolvaPortItem*>(Owner->FindPort(Name)))
                    Port->SyncSinks(*Read);
            },
            [Owner, Name, Read](const std::string*, bool) {
                // What was read before a failure is the port's state all the same.
                if (auto* Port = dynamic_cast<TTolvaPortItem*>(Owner->FindPort(Name)))
                    Port->StoreTexts(*Read);
            });
    } catch (const std::exception&) {
        // Run at once and failed: the port receives no events of the kind
        // (the server says nothing); what was read stands.
        StoreTexts(*Read);
    }
}

void TTolvaPortItem::SyncSinks(TReadTexts& Read) {
    // PortLock is never taken under the sink lock: the owner's thread may
    // hold it while it waits for the sink lock.
    TPortMessageKinds Wanted;
    TPortMessageKinds Reread;
    std::shared_ptr<TPortComponent> Component;
    {
        TPortLockGuard Guard(*this);
        Wanted = FWanted;
        Reread = FReread;
        if (FReadAll)
            Reread = TPortMessageKinds{pmkApplication, pmkDisplay, pmkConversation};
        FReread = {};
        FReadAll = false;
        Component = FPortComponent;
    }
    std::lock_guard Sinks(FSinkLock);
    std::string Failure;
    const auto Note = [&Failure](const std::exception& Error) {
        if (Failure.empty())
            Failure = Error.what();
    };
    if (TTolvaPortMonitor* const Owner = Monitor()) {
        // A share counted in an earlier life of the call sink counts no more.
        const bool Shares = FUsesCallSink && FCallSinkLife == Owner->CallSinkLife();
        const bool WantsCalls = Wanted.Contains(pmkCall);
        if (Shares != WantsCalls) {
            try {
                FCallSinkLife = Owner->ShareCallSink(WantsCalls);
                FUsesCallSink = WantsCalls;
            } catch (const std::exception& Error) {
                FUsesCallSink = false;
                Note(Error);
            }
        }
    }
    // Sinks at a component the port no longer has (the server's ports were
    // enumerated again) serve nobody.
    if (FSinkComponent != Component) {
        for (const TPortMessageKind Kind : TextKinds)
            DisconnectSink(SinkOf(Kind));
        FSinkComponent = Component;
    }
    for (const TPortMessageKind Kind : TextKinds) {
        TSinkPtr& Sink = SinkOf(Kind);
        if (!Wanted.Contains(Kind) || !Component) {
            DisconnectSink(Sink);
            continue;
        }
        try {
            if (!Sink)
                ConnectSink(Sink, Kind, Component);
        } catch (const std::exception& Error) {
            Note(Error);
        }
    }
    // The texts asked for, subscribed or not (a Refresh reads all three).
    for (const TPortMessageKind Kind : TextKinds) {
        if (!Reread.Contains(Kind) || !Component)
            continue;
        try {
            Read.Texts[Kind] = ReadText(Kind, *Component);
        } catch (const std::exception& Error) {
            Note(Error);
        }
    }
    if (!Failure.empty())
        throw EPortMonitor(Failure);
}

void TTolvaPortItem::StoreTexts(const TReadTexts& Read) {
    if (Read.Texts[pmkApplication])
        LastApplicationText = *Read.Texts[pmkApplication];
    if (Read.Texts[pmkDisplay])
        LastDisplayText = *Read.Texts[pmkDisplay];
    if (Read.Texts[pmkConversation])
        LastConversationText = *Read.Texts[pmkConversation];
}

void TTolvaPortItem::Stopped() {
    TPortLockGuard Guard(*this);
    // A stopped port's texts stay empty until it starts again.
    FReadAll = false;
    SetMessageKinds({});
    TCustomPortItem::Stopped();
}

void TTolvaPortItem::Refresh() {
    {
        TPortLockGuard Guard(*this);
        TCustomPortItem::Refresh();
        LastApplicationText.clear();
        LastDisplayText.clear();
        LastConversationText.clear();
        if (!GetEnabled() || !FPortComponent)
            return;
        FReadAll = true;
    }
    PostSync();
}

} // namespace tessaline
