// One call on one port of the simulated server.
#include "sim/TrafficCall.h"

#include "platform/NumberText.h"
#include "sim/TrafficDisplayStrings.h"

namespace tessaline {

namespace {

// Builds the call's events in order.
class TCallWriter {
public:
    // Both the random source and the prompt paths are borrowed and must outlive the writer; the
    // events are kept in the order they are written.
    TCallWriter(TTrafficRandom& Random, const std::vector<std::string>& PromptPaths)
        : FRandom(Random), FPromptPaths(PromptPaths) {}

    void Message(TPortMessageKind Kind, std::string Text) {
        TPortMonitorEvent Event;
        Event.Kind = Kind;
        Event.Text = std::move(Text);
        FEvents.push_back(std::move(Event));
    }
    void Application(std::string Text) { Message(pmkApplication, std::move(Text)); }
    void Display(TTrafficDisplay Number, const std::vector<std::string>& Parameters = {}) {
        Message(pmkDisplay, TrafficDisplayReference(Number, Parameters));
    }
    void State(const std::string& Name, const std::string& Detail = "") {
        // The detail follows a "!" only when there is one: State("Goodbye") gives "State -
        // Goodbye".
        Message(pmkConversation, "State - " + Name + (Detail.empty() ? "" : "!" + Detail));
    }
    void Stream(const std::string& Name) { Message(pmkConversation, "$Stream - " + Name); }
    // One to Most prompts of the prompt folder.
    void Prompts(int Most) {
        // An empty folder gives no prompt lines and makes no random draw, so the draws that follow
        // change.
        if (FPromptPaths.empty())
            return;
        for (int I = FRandom.Between(1, Most); I > 0; --I)
            Message(pmkConversation, "Prompt Name - " + FRandom.Pick(FPromptPaths));
    }
    void CallEvent(TPortMonitorEvent Event) {
        Event.Kind = pmkCall;
        FEvents.push_back(std::move(Event));
    }

    TTrafficRandom& Random() { return FRandom; }
    // Moves the events out; it is called once, when the call is finished.
    std::vector<TPortMonitorEvent> Take() { return std::move(FEvents); }

private:
    TTrafficRandom& FRandom;
    const std::vector<std::string>& FPromptPaths;
    std::vector<TPortMonitorEvent> FEvents;
};

std::string Extension(TTrafficRandom& Random) {
    return NumberToText(Random.Between(2001, 2299));
}

std::string OutsideNumber(TTrafficRandom& Random) {
    // A leading "0" and then nine digits from the range given.
    return "0" + NumberToText(Random.Between(200000000, 999999999));
}

// A caller forwarded from Mailbox leaves a message.
void LeaveMessage(TCallWriter& Call, const std::string& Mailbox) {
    Call.State("Greeting", "Mailbox " + Mailbox);
    Call.Display(tdGreeting, {Mailbox});
    Call.Prompts(2);
    Call.State("Record", "Message");
    Call.Display(tdRecording, {Mailbox});
    Call.Stream("Beep");
    // The recorded length is a random value from 3 to 90, written as " s".
    Call.Application("Message recorded for mailbox " + Mailbox + " (" +
                     NumberToText(Call.Random().Between(3, 90)) + " s)");
    Call.Prompts(1);
}

// An internal caller listens to the messages of their own mailbox.
void ListenToMessages(TCallWriter& Call, const std::string& Mailbox) {
    Call.State("Login", "Mailbox " + Mailbox);
    Call.Prompts(1);
    Call.Application("Mailbox " + Mailbox + " logged in");
    Call.State("Main Menu", "Waiting for digits");
    Call.Display(tdMainMenu);
    // Each message's display carries its own number and the total, for example "2" of "3".
    const int32_t Count = Call.Random().Between(1, 3);
    const std::string CountText = NumberToText(Count);
    for (int32_t Number = 1; Number <= Count; ++Number) {
        const std::string NumberText = NumberToText(Number);
        Call.State("Playback", "Message " + NumberText);
        Call.Display(tdPlayback, {NumberText, CountText});
        Call.Prompts(1);
        Call.Stream("Mailbox " + Mailbox + " Message " + NumberText);
    }
}

// An outside caller reaches the attendant and is transferred.
void Attendant(TCallWriter& Call) {
    Call.State("Attendant", "Main Menu");
    Call.Stream("Welcome");
    Call.Prompts(3);
    const std::string Target = Extension(Call.Random());
    Call.State("Transfer", Target);
    Call.Display(tdTransferring, {Target});
    Call.Application("Call transferred to " + Target);
}

} // namespace

std::vector<TPortMonitorEvent> TrafficCall(TTrafficRandom& Random,
                                           const std::vector<std::string>& PromptPaths) {
    TCallWriter Call(Random, PromptPaths);
    TPortMonitorEvent NewCall;
    // The trunk and the reason below are chosen at random. The order of the draws fixes which
    // events a seed gives, so moving any call to Random changes every call that follows.
    NewCall.Trunk = Random.Between(1, TrafficTrunkCount);
    NewCall.DialedNumber = TrafficPilotNumber;
    // Values under 5 make a forwarded call, values 5 to 7 an internal direct call, and 8 and above
    // an external direct call.
    const uint64_t Kind = Random.Below(10);
    if (Kind < 5) { // forwarded, from inside or outside
        NewCall.Origin = Random.Chance(0.5) ? toInternal : toExternal;
        NewCall.CallingNumber =
            NewCall.Origin == toInternal ? Extension(Random) : OutsideNumber(Random);
        NewCall.ForwardedNumber = Extension(Random);
        NewCall.Reason = Random.Between(trBusy, trUnconditional);
    } else if (Kind < 8) {
        NewCall.Origin = toInternal;
        NewCall.CallingNumber = Extension(Random);
        NewCall.Reason = trDirect;
    } else {
        NewCall.Origin = toExternal;
        // One external caller in five has no number, and the answering display then shows
        // "unknown".
        NewCall.CallingNumber = Random.Chance(0.2) ? "" : OutsideNumber(Random);
        NewCall.Reason = trDirect;
    }
    // Copied before NewCall is moved into the writer, because the rest of the call still needs
    // these values.
    const std::string Caller = NewCall.CallingNumber;
    const std::string Mailbox = NewCall.ForwardedNumber;
    const int32_t Trunk = NewCall.Trunk;
    Call.CallEvent(std::move(NewCall));
    Call.Display(tdAnswering, {Caller.empty() ? "unknown" : Caller});
    Call.Application("Call answered on trunk " + NumberToText(Trunk));
    if (Kind < 5)
        LeaveMessage(Call, Mailbox);
    else if (Kind < 8)
        ListenToMessages(Call, Caller);
    else
        Attendant(Call);
    Call.State("Goodbye");
    Call.Display(tdDisconnecting);
    // The call-end event carries no numbers. After it, the display and the conversation both go
    // back to "Idle", which closes every call.
    TPortMonitorEvent Ended;
    Ended.CallEnded = true;
    Call.CallEvent(std::move(Ended));
    Call.Message(pmkDisplay, "Idle");
    Call.Message(pmkConversation, "Idle");
    return Call.Take();
}

} // namespace tessaline
