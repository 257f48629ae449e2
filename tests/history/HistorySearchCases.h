// A small recorded history and the searches over it, the same for every
// engine: each engine's tests write it with Fill and check every search option
// with CheckSearchCases.
#pragma once

#include "history/HistoryStore.h"
#include "support/HistoryEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tessaline::test {

// 2026-12-12 14:00:00 UTC.
constexpr int64_t BaseUtcMs = 1797084000000;
constexpr int64_t Minute = 60000;

inline THistoryCall CallOf(const THistoryEvent& Start, int64_t Id, int64_t EndUtcMs,
                           THistoryCallEnd HowEnded) {
    THistoryCall C;
    C.Id = Id;
    C.System = Start.System;
    C.Port = Start.Port;
    C.StartUtcMs = Start.UtcMs;
    C.EndUtcMs = EndUtcMs;
    C.OffsetMinutes = Start.OffsetMinutes;
    C.Trunk = Start.Trunk;
    C.DialedNumber = Start.DialedNumber;
    C.CallingNumber = Start.CallingNumber;
    C.ForwardedNumber = Start.ForwardedNumber;
    C.Reason = Start.Reason;
    C.Origin = Start.Origin;
    C.LastState = "Menu";
    C.PromptsPlayed = 1;
    C.HowEnded = HowEnded;
    return C;
}

// Events are named by their texts ("a1" ...); call events by "call:" + the
// calling number. Two calls: 2001 -> 5000 on alpha/Port 1 (ended), and
// 2002 -> 5001 forwarded from 7000 on beta/Port 2 (still open).
inline void Fill(THistoryStore& Store) {
    std::vector<THistoryEvent> Events;
    auto Add = [&](THistoryEvent E, int64_t CallId = 0) {
        E.CallId = CallId;
        Events.push_back(std::move(E));
    };
    Add(HistoryEvent("alpha", "Port 1", BaseUtcMs, pmkApplication, "a1 Idle"));
    Add(NewCallEvent("alpha", "Port 1", BaseUtcMs + 1 * Minute, "2001", "5000", ""), 11);
    Add(HistoryEvent("alpha", "Port 1", BaseUtcMs + 2 * Minute, pmkApplication,
                     "a2 State - Menu!main"),
        11);
    Add(HistoryEvent("alpha", "Port 1", BaseUtcMs + 3 * Minute, pmkDisplay, "a3 Welcome caller"),
        11);
    Add(HistoryEvent("alpha", "Port 2", BaseUtcMs + 4 * Minute, pmkConversation,
                     "a4 Prompt Name - /p/welcome.wav"));
    Events.back().PromptText = "Welcome to the voice mail";
    THistoryEvent End = HistoryEvent("alpha", "Port 1", BaseUtcMs + 5 * Minute, pmkCall, "");
    End.CallEnded = true;
    Add(End, 11);
    Add(NewCallEvent("beta", "Port 2", BaseUtcMs + 60 * Minute, "2002", "5001", "7000"), 12);
    Add(HistoryEvent("beta", "Port 2", BaseUtcMs + 61 * Minute, pmkApplication,
                     "b1 Caller left a MESSAGE"),
        12);
    Add(HistoryEvent("beta", "Port 3", BaseUtcMs + 62 * Minute, pmkApplication, "b2 message"));
    std::vector<THistoryCall> Calls{
        CallOf(Events[1], 11, BaseUtcMs + 5 * Minute, THistoryCallEnd::Ended),
        CallOf(Events[6], 12, BaseUtcMs + 61 * Minute, THistoryCallEnd::Open)};
    // Split in two writes, the second updating an open call to its newer summary.
    Store.Write({Events.begin(), Events.begin() + 5}, {Calls[0]});
    Calls[0].PromptsPlayed = 2;
    Store.Write({Events.begin() + 5, Events.end()}, Calls);
}

inline std::string NameOf(const THistoryEvent& E) {
    if (E.Kind == pmkCall)
        return E.CallEnded ? "end" : "call:" + E.CallingNumber;
    return E.Text.substr(0, 2);
}

inline void CheckSearchCases(THistoryStore& Store) {
    struct TCase {
        const char* Name;
        THistoryCriteria Criteria;
        std::vector<std::string> Expected; // events by name, or calls by calling number
    };
    auto Criteria = [](auto&& Fn) {
        THistoryCriteria C;
        Fn(C);
        return C;
    };
    const std::vector<TCase> Cases{
        {"everything", {}, {"a1", "call:2001", "a2", "a3", "a4", "end", "call:2002", "b1", "b2"}},
        {"since",
         Criteria([](auto& C) { C.SinceUtcMs = BaseUtcMs + 5 * Minute; }),
         {"end", "call:2002", "b1", "b2"}},
        {"until",
         Criteria([](auto& C) { C.UntilUtcMs = BaseUtcMs + 2 * Minute; }),
         {"a1", "call:2001"}},
        {"an hour on a port",
         Criteria([](auto& C) {
             C.SinceUtcMs = BaseUtcMs;
             C.UntilUtcMs = BaseUtcMs + 60 * Minute;
             C.Ports = {"Port 2"};
         }),
         {"a4"}},
        {"system", Criteria([](auto& C) { C.System = "beta"; }), {"call:2002", "b1", "b2"}},
        {"ports",
         Criteria([](auto& C) {
             C.Ports = {"Port 2", "Port 3"};
         }),
         {"a4", "call:2002", "b1", "b2"}},
        {"kinds",
         Criteria([](auto& C) {
             C.Kinds = {pmkDisplay, pmkConversation};
         }),
         {"a3", "a4"}},
        {"no kinds", Criteria([](auto& C) { C.Kinds = {}; }), {}},
        {"calling number",
         Criteria([](auto& C) { C.Number = "2001"; }),
         {"call:2001", "a2", "a3", "end"}},
        {"dialled number", Criteria([](auto& C) { C.Number = "5001"; }), {"call:2002", "b1"}},
        {"forwarded number", Criteria([](auto& C) { C.Number = "7000"; }), {"call:2002", "b1"}},
        {"part of a number", Criteria([](auto& C) { C.Number = "200"; }), {}},
        {"one word, any case", Criteria([](auto& C) { C.Text = "message"; }), {"b1", "b2"}},
        {"every word", Criteria([](auto& C) { C.Text = "caller message"; }), {"b1"}},
        {"prompt text", Criteria([](auto& C) { C.Text = "voice"; }), {"a4"}},
        {"operator characters are words", Criteria([](auto& C) { C.Text = "\"OR* (NOT"; }), {}},
        {"text and port",
         Criteria([](auto& C) {
             C.Text = "message";
             C.Ports = {"Port 3"};
         }),
         {"b2"}},
        {"calls", Criteria([](auto& C) { C.Calls = true; }), {"2001", "2002"}},
        {"calls by number",
         Criteria([](auto& C) {
             C.Calls = true;
             C.Number = "7000";
         }),
         {"2002"}},
        {"calls by text",
         Criteria([](auto& C) {
             C.Calls = true;
             C.Text = "welcome";
         }),
         {"2001"}},
        {"calls by port and time",
         Criteria([](auto& C) {
             C.Calls = true;
             C.Ports = {"Port 1"};
             C.SinceUtcMs = BaseUtcMs;
             C.UntilUtcMs = BaseUtcMs + Minute * 2;
         }),
         {"2001"}},
        {"calls by system",
         Criteria([](auto& C) {
             C.Calls = true;
             C.System = "beta";
         }),
         {"2002"}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const THistoryPage Page = Store.Search(Case.Criteria);
        std::vector<std::string> Got;
        for (const auto& Row : Page.Events)
            Got.push_back(NameOf(Row.Event));
        for (const auto& Row : Page.Calls)
            Got.push_back(Row.Call.CallingNumber);
        EXPECT_EQ(Got, Case.Expected);
        EXPECT_FALSE(Page.Next.has_value());
    }

    // The stored summary of the call written twice is the newer one.
    THistoryCriteria Calls;
    Calls.Calls = true;
    Calls.Number = "2001";
    const auto Call = Store.Search(Calls).Calls.at(0).Call;
    EXPECT_EQ(Call.PromptsPlayed, 2);
    EXPECT_EQ(Call.HowEnded, THistoryCallEnd::Ended);
    EXPECT_EQ(Call.DurationMs(), 4 * Minute);
    EXPECT_EQ(Call.LastState, "Menu");
    EXPECT_EQ(Call.DialedNumber, "5000");
    EXPECT_EQ(Call.Trunk, 3);

    // Pages of three, each after the last row of the one before, give
    // everything once, in order.
    THistoryCriteria Paged;
    Paged.Count = 3;
    std::vector<std::string> All;
    for (int Guard = 0; Guard < 10; ++Guard) {
        const THistoryPage Page = Store.Search(Paged);
        for (const auto& Row : Page.Events)
            All.push_back(NameOf(Row.Event));
        if (!Page.Next)
            break;
        Paged.After = Page.Next;
    }
    EXPECT_EQ(All, (std::vector<std::string>{"a1", "call:2001", "a2", "a3", "a4", "end",
                                             "call:2002", "b1", "b2"}));
}

// Bytes that are not UTF-8, NULs, quotes, line breaks and the extremes of the
// numbers come back unchanged in every field, and search values are bytes too.
inline void CheckBytesComeBack(THistoryStore& Store) {
    THistoryEvent E = NewCallEvent(std::string("sys\0\xFF\"", 5), "Port,\r\n7", BaseUtcMs,
                                   "20\xE9"
                                   "1",
                                   std::string("5\0"
                                               "0",
                                               3),
                                   "\\N\t");
    E.Text = "";
    E.Trunk = -5;
    E.Reason = 2147483647;
    E.Origin = -2147483647 - 1;
    E.CallId = 0x7FFFFFFFFFFFFFF0;
    THistoryEvent Text = HistoryEvent(E.System, E.Port, BaseUtcMs + 1, pmkDisplay,
                                      std::string("caf\xE9 \x01\x7F\0end", 11));
    Text.PromptText = "\xC3\xA9t\xC3\xA9";
    Text.OffsetMinutes = -570;
    Store.Write({E, Text}, {});
    const auto Rows = Store.Search({}).Events;
    ASSERT_EQ(Rows.size(), 2u);
    for (size_t I = 0; I < 2; ++I) {
        const THistoryEvent& Want = I == 0 ? E : Text;
        const THistoryEvent& Got = Rows[I].Event;
        SCOPED_TRACE(I);
        EXPECT_EQ(Got.System, Want.System);
        EXPECT_EQ(Got.Port, Want.Port);
        EXPECT_EQ(Got.UtcMs, Want.UtcMs);
        EXPECT_EQ(Got.OffsetMinutes, Want.OffsetMinutes);
        EXPECT_EQ(Got.Kind, Want.Kind);
        EXPECT_EQ(Got.Text, Want.Text);
        EXPECT_EQ(Got.PromptText, Want.PromptText);
        EXPECT_EQ(Got.Trunk, Want.Kind == pmkCall ? Want.Trunk : 0);
        EXPECT_EQ(Got.DialedNumber, Want.DialedNumber);
        EXPECT_EQ(Got.CallingNumber, Want.CallingNumber);
        EXPECT_EQ(Got.ForwardedNumber, Want.ForwardedNumber);
        EXPECT_EQ(Got.Reason, Want.Kind == pmkCall ? Want.Reason : 0);
        EXPECT_EQ(Got.Origin, Want.Kind == pmkCall ? Want.Origin : 0);
        EXPECT_EQ(Got.CallEnded, Want.CallEnded);
        EXPECT_EQ(Got.CallId, Want.CallId);
    }
    // The search values are bytes too.
    THistoryCriteria BySystem;
    BySystem.System = E.System;
    BySystem.Ports = {E.Port};
    EXPECT_EQ(Store.Search(BySystem).Events.size(), 2u);
}

} // namespace tessaline::test
