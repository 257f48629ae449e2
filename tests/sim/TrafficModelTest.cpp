// The simulated traffic: reproducible from its seed, at its rate, with texts
// the port item's parsers read, and calls that follow one another on a port.
#include "sim/TrafficModel.h"

#include "core/PortItemBase.h"
#include "core/PortTextParsers.h"
#include "platform/DisplayReference.h"
#include "platform/NumberText.h"
#include "sim/TrafficCall.h"
#include "sim/TrafficDisplayStrings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace tessaline;
using namespace std::chrono_literals;

namespace {

// Every model in this file gets these prompt files, and each prompt name must be one of them.
const std::vector<std::string> PromptPaths{
    "/srv/tolva/Prompts/ENU/Greeting.wav",
    "/srv/tolva/Prompts/ENU/Goodbye.wav",
    "/srv/tolva/Prompts/ENU/Menu/Main Menu.wav",
};

// The start time is fixed, so event times can be compared across runs; only the port count, rate
// and seed change.
TTrafficSettings Settings(int32_t Ports, double Rate, uint64_t Seed) {
    TTrafficSettings S;
    S.PortCount = Ports;
    S.EventsPerSecond = Rate;
    S.Seed = Seed;
    S.PromptPaths = PromptPaths;
    S.StartTime = EncodeDateTime({2026, 12, 12, 20, 0, 0, 0});
    return S;
}

// Everything an event says, in one text, to compare runs.
std::string Describe(const TTrafficEvent& E) {
    // Joins every field of the event with spaces, so two events give the same line only if all
    // their fields match.
    const auto& V = E.Event;
    return NumberToText(static_cast<int64_t>(E.At.count())) + " " + NumberToText(E.PortIndex) +
           " " + PortMessageKindShortName(V.Kind) + " " + V.Text + " " + NumberToText(V.Trunk) +
           " " + V.DialedNumber + " " + V.CallingNumber + " " + V.ForwardedNumber + " " +
           NumberToText(V.Reason) + " " + NumberToText(V.Origin) + (V.CallEnded ? " end" : "") +
           " " + NumberToText(V.Time);
}

// The events up to End, the clock advanced by Step at a time.
std::vector<std::string> Traffic(TTrafficModel& Model, std::chrono::microseconds Step,
                                 std::chrono::microseconds End) {
    std::vector<std::string> Lines;
    // Each NextEvents call returns the events up to UpTo that earlier calls did not return. With a
    // 1700ms step and a 60s end, the calls are at 1.7s, 3.4s, … 59.5s, then min(61.2s, 60s) = 60s,
    // and the loop ends.
    for (auto UpTo = Step;; UpTo += Step) {
        for (const auto& E : Model.NextEvents(std::min(UpTo, End)))
            Lines.push_back(Describe(E));
        if (UpTo >= End)
            return Lines;
    }
}

TEST(TrafficModel, SameSeedGivesTheSameTrafficHoweverTheClockAdvances) {
    // Whole takes the minute in one call and Steps takes it in 36. The same seed must give the
    // same lines, and seed 8 must give different ones.
    TTrafficModel Whole(Settings(6, 20, 7)), Steps(Settings(6, 20, 7)),
        OtherSeed(Settings(6, 20, 8));
    const auto Expected = Traffic(Whole, 60s, 60s);
    // 60 seconds at 20 events a second gives about 1200 events.
    ASSERT_GT(Expected.size(), 1000u);
    EXPECT_EQ(Traffic(Steps, 1700ms, 60s), Expected);
    EXPECT_NE(Traffic(OtherSeed, 60s, 60s), Expected);
}

TEST(TrafficModel, RateHoldsOverASimulatedMinute) {
    struct Case {
        int32_t Ports;
        double Rate;
        uint64_t Seed;
    };
    for (const Case C : {Case{1, 2, 1}, Case{8, 5, 2}, Case{30, 50, 3}, Case{200, 400, 4}}) {
        SCOPED_TRACE(testing::Message() << C.Ports << " ports, " << C.Rate << "/s");
        TTrafficModel Model(Settings(C.Ports, C.Rate, C.Seed));
        const auto Events = Model.NextEvents(60s);
        // A Poisson count: mean 60 * rate, standard deviation its square root.
        const double Mean = 60 * C.Rate;
        // With 4 standard deviations plus one, 2/s (mean 120) allows about ±44.8, and 400/s (mean
        // 24000) allows about ±620.7.
        EXPECT_NEAR(static_cast<double>(Events.size()), Mean, 4 * std::sqrt(Mean) + 1);
        for (size_t I = 0; I < Events.size(); ++I) {
            EXPECT_LE(Events[I].At, 60s);
            if (I > 0) {
                // Strictly increasing, so no two events share a moment, and all of them fall
                // within the 60 seconds asked for.
                ASSERT_LT(Events[I - 1].At, Events[I].At);
            }
        }
    }
}

// The highest %n in a display string: the parameters a reference to it carries.
size_t ParameterCount(const std::string& Text) {
    // Keeps the largest digit that follows a '%': "%1 to %2" gives 2. Only one digit is read, and
    // a '%' in the last position is not looked at.
    size_t Count = 0;
    for (size_t I = 0; I + 1 < Text.size(); ++I)
        if (Text[I] == '%')
            Count = std::max<size_t>(Count, static_cast<size_t>(Text[I + 1] - '0'));
    return Count;
}

TEST(TrafficModel, TextsParseAsTheirKindMeans) {
    std::map<int, std::string> Strings;
    for (const auto& S : TrafficDisplayStrings())
        Strings[S.Number] = S.Text;
    // The port item is used only for its text parsers.
    TCustomPortItem Port;
    TTrafficModel Model(Settings(8, 50, 11));
    std::map<std::string, int> Seen;
    // Ten simulated minutes at 50 events a second is about 30000 events, enough for each kind to
    // appear more than 10 times.
    for (const auto& E : Model.NextEvents(600s)) {
        const auto& V = E.Event;
        SCOPED_TRACE(V.Text);
        std::string Name, Detail;
        // Call events carry no text. "Idle" is checked before the conversation branches, and it
        // may come with any kind except application.
        if (V.Kind == pmkCall) {
            EXPECT_EQ(V.Text, "");
        } else if (V.Text == "Idle") {
            EXPECT_NE(V.Kind, pmkApplication);
        } else if (V.Kind == pmkConversation && V.Text.starts_with("State - ")) {
            EXPECT_TRUE(Port.ParseState(V, Name, Detail));
            EXPECT_NE(Name, "");
            ++Seen["state"];
        } else if (V.Kind == pmkConversation && V.Text.starts_with("Prompt Name - ")) {
            EXPECT_TRUE(Port.ParsePrompt(V, Name));
            EXPECT_NE(std::find(PromptPaths.begin(), PromptPaths.end(), Name), PromptPaths.end());
            ++Seen["prompt"];
        } else if (V.Kind == pmkConversation) {
            EXPECT_TRUE(V.Text.starts_with("$Stream - "));
            EXPECT_TRUE(Port.ParseStream(V, Name));
            EXPECT_NE(Name, "");
            ++Seen["stream"];
        } else if (V.Kind == pmkDisplay) {
            // A reference to a string of the module, with every parameter it uses.
            const auto Reference = ParseDisplayReference(V.Text);
            ASSERT_TRUE(Reference);
            EXPECT_EQ(Reference->Module, TrafficDisplayModule);
            ASSERT_TRUE(Strings.contains(Reference->Number));
            const std::string Shown =
                SubstituteParameters(Strings[Reference->Number], Reference->Parameters);
            // No '%' is left after substitution, and the parameter count equals the highest %n, so
            // the reference supplies every parameter its string uses.
            EXPECT_EQ(Shown.find('%'), std::string::npos) << Shown;
            EXPECT_EQ(Reference->Parameters.size(), ParameterCount(Strings[Reference->Number]));
            ++Seen["display"];
        } else {
            EXPECT_EQ(V.Kind, pmkApplication);
            EXPECT_FALSE(V.Text.empty());
            ++Seen["application"];
        }
    }
    for (const char* What : {"state", "prompt", "stream", "display", "application"})
        EXPECT_GT(Seen[What], 10) << What;
}

TEST(TrafficModel, CallsFollowOneAnotherOnEachPort) {
    // Between comes before a port's first call, InCall after a call start, and AfterEnd after its
    // end. AfterEnd is checked the same way as Between.
    enum TPhase { Between, InCall, AfterEnd };
    constexpr int32_t Ports = 12;
    TTrafficModel Model(Settings(Ports, 30, 5));
    std::vector<TPhase> Phase(Ports, Between);
    std::vector<int> Calls(Ports, 0), IdleTexts(Ports, 0);
    // Busy counts the ports in a call. LeastBusy and MostBusy record its extremes after each
    // event.
    int Busy = 0, LeastBusy = Ports, MostBusy = 0;
    for (const auto& E : Model.NextEvents(1800s)) {
        const auto& V = E.Event;
        auto& P = Phase[static_cast<size_t>(E.PortIndex)];
        SCOPED_TRACE(testing::Message() << Describe(E));
        if (V.Kind == pmkCall && !V.CallEnded) {
            ASSERT_NE(P, InCall) << "a second call on a busy port";
            P = InCall;
            ++Calls[static_cast<size_t>(E.PortIndex)];
            ++Busy;
            EXPECT_GE(V.Trunk, 1);
            EXPECT_LE(V.Trunk, TrafficTrunkCount);
            EXPECT_EQ(V.DialedNumber, TrafficPilotNumber);
            EXPECT_TRUE(V.Origin == toInternal || V.Origin == toExternal);
            EXPECT_GE(V.Reason, trDirect);
            EXPECT_LE(V.Reason, trUnconditional);
            // ForwardedNumber is empty exactly when Reason is trDirect.
            EXPECT_EQ(V.ForwardedNumber.empty(), V.Reason == trDirect);
            // The calling number may be empty only for an external origin.
            EXPECT_TRUE(!V.CallingNumber.empty() || V.Origin == toExternal);
        } else if (V.Kind == pmkCall) {
            ASSERT_EQ(P, InCall) << "a call end outside a call";
            // A call end carries Trunk 0 and no calling number.
            EXPECT_EQ(V.Trunk, 0);
            EXPECT_EQ(V.CallingNumber, "");
            P = AfterEnd;
            --Busy;
        } else if (P == InCall) {
            EXPECT_NE(V.Text, "Idle");
        } else {
            // Outside a call, the only allowed text is "Idle".
            ASSERT_EQ(V.Text, "Idle") << "only Idle between calls";
            ++IdleTexts[static_cast<size_t>(E.PortIndex)];
        }
        LeastBusy = std::min(LeastBusy, Busy);
        MostBusy = std::max(MostBusy, Busy);
    }
    for (int32_t I = 0; I < Ports; ++I) {
        SCOPED_TRACE(TrafficPortName(I));
        EXPECT_GT(Calls[static_cast<size_t>(I)], 5);
        // Each gap between two calls on a port carries at least two Idle texts: 6 calls make 5
        // gaps and need 10 or more.
        EXPECT_GE(IdleTexts[static_cast<size_t>(I)], 2 * (Calls[static_cast<size_t>(I)] - 1));
    }
    // Ports rest between calls: the number of calls in progress rises and falls.
    EXPECT_LT(LeastBusy + 4, MostBusy);
}

TEST(TrafficModel, PortNamesAndBadSettings) {
    // Port names count from 1: index 0 is "Port 1".
    EXPECT_EQ(TrafficPortName(0), "Port 1");
    EXPECT_EQ(TrafficPortName(11), "Port 12");
    // Zero ports or a zero rate make the constructor throw.
    EXPECT_THROW(TTrafficModel(Settings(0, 5, 1)), Exception);
    EXPECT_THROW(TTrafficModel(Settings(4, 0, 1)), Exception);
    // Without prompt files no prompt lines are written.
    auto NoPrompts = Settings(4, 50, 1);
    // With the prompt list cleared, no event text may contain "Prompt Name - ".
    NoPrompts.PromptPaths.clear();
    TTrafficModel Model(NoPrompts);
    for (const auto& E : Model.NextEvents(60s))
        EXPECT_EQ(E.Event.Text.find("Prompt Name - "), std::string::npos);
}

} // namespace
