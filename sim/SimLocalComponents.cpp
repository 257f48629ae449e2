// The simulated local server's components on the bus.
#include "sim/SimLocalComponents.h"

#include "platform/DebugOutput.h"
#include "platform/FormatString.h"
#include "sim/SimLocalRegistry.h"

namespace tessaline {

// tsStarting gives 33. tsUnknown and any value not listed fall through to 0, which the host does
// not count as stopped.
int32_t SimStatusCode(TTolvaState State) {
    switch (State) {
    case tsRunning:
        return 32;
    case tsStarting:
        return 33;
    case tsStopped:
        return 64;
    case tsStopping:
        return 65;
    case tsUnknown:
        break;
    }
    return 0;
}

TSimLocalComponents::TSimLocalComponents(int32_t PortCount, TServerComponentsHooks Hooks,
                                         TArbiterLack Lack)
    : FHost(std::make_unique<TServerComponentsHost>(PortCount, std::move(Hooks), Lack)) {
    // Every port starts with "Idle" in all three texts, so a client that asks before the first
    // event gets an answer. These setters send no events.
    for (int32_t Number = 1; Number <= PortCount; ++Number) {
        FHost->SetApplicationText(Number, "Idle");
        FHost->SetDisplayText(Number, "Idle");
        FHost->SetStateText(Number, "Idle");
    }
}

void TSimLocalComponents::SetState(TTolvaState State) {
    FHost->SetStatus(SimStatusCode(State));
}

void TSimLocalComponents::PortEvent(int32_t PortIndex, const TPortMonitorEvent& Event,
                                    bool PromptNames) {
    // The traffic numbers ports from 0 and the bus numbers them from 1, so index 0 is port 1.
    const int32_t Number = PortIndex + 1;
    try {
        switch (Event.Kind) {
        case pmkApplication:
            // The stored text is set before the event is sent, so a client that asks in reply to
            // the event reads the new text.
            FHost->SetApplicationText(Number, Event.Text);
            FHost->EmitText(Number, peiApplication, Event.Text);
            break;
        case pmkDisplay:
            FHost->SetDisplayText(Number, Event.Text);
            FHost->EmitText(Number, peiDisplay, Event.Text);
            break;
        case pmkConversation:
            // While prompt names are off, such a text is neither stored nor sent, and the port
            // keeps its previous state text.
            if (!PromptNames && IsPromptNameText(Event.Text))
                break;
            FHost->SetStateText(Number, Event.Text);
            FHost->EmitText(Number, peiState, Event.Text);
            break;
        case pmkCall:
            // An end carries only the port number. A start copies the call's fields into the
            // host's event, using the 1-based number.
            if (Event.CallEnded) {
                FHost->EmitCallEnded(Number);
            } else {
                TCallStartedEvent Started;
                Started.Trunk = Event.Trunk;
                Started.PortNumber = Number;
                Started.Dialed = Event.DialedNumber;
                Started.Calling = Event.CallingNumber;
                Started.Forwarded = Event.ForwardedNumber;
                Started.Reason = Event.Reason;
                Started.Origin = Event.Origin;
                FHost->EmitCallStarted(Started);
            }
            break;
        }
    } catch (const std::exception& E) {
        // A bus that went away loses the events; the feed and the tool server go on.
        OutputDebugLine(Format("server components: %s", E.what()));
    }
}

} // namespace tessaline
