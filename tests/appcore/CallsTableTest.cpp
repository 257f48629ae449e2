#include "appcore/CallsTable.h"

#include "appcore/PortSystem.h"
#include "core/PortMonitorEvent.h"
#include "support/HistoryEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaline {
namespace {

constexpr int64_t T0 = 1'765'000'000'000; // some instant, in UTC milliseconds

using test::CallEndEvent;
using test::NewCallEvent;

THistoryEvent Message(const std::string& System, const std::string& Port, int64_t At,
                      const std::string& Text, TPortMessageKind Kind = pmkConversation) {
    return test::HistoryEvent(System, Port, At, Kind, Text);
}

std::vector<std::string> Ports(const TCallsTable& Table) {
    std::vector<std::string> Names;
    for (size_t I = 0; I < Table.Count(); ++I)
        Names.push_back(Table.Row(I).System + "/" + Table.Row(I).Port);
    return Names;
}

TEST(CallsTableTest, ACallCarriesEveryFieldFromItsStartToItsEnd) {
    TCallsTable Table;
    Table.AddEvent(Message("A", "Port 1", T0 - 500, "Idle", pmkDisplay)); // before any call
    EXPECT_EQ(Table.Count(), 0u);
    Table.AddEvent(NewCallEvent("A", "Port 1", T0, "555-1234", "200", "300"));
    Table.AddEvent(Message("A", "Port 1", T0 + 100, "State - Greeting!Main"));
    Table.AddEvent(Message("A", "Port 1", T0 + 200, "Prompt Name - /p/hello.wav"));
    Table.AddEvent(Message("A", "Port 1", T0 + 300, "Prompt Name - /p/menu.wav"));
    Table.AddEvent(Message("A", "Port 1", T0 + 400, "State - Menu"));
    ASSERT_EQ(Table.Count(), 1u);
    {
        const THistoryCall& Call = Table.Row(0);
        EXPECT_EQ(Call.HowEnded, THistoryCallEnd::Open);
        EXPECT_EQ(Call.EndUtcMs, T0 + 400);
        EXPECT_EQ(Call.LastState, "Menu");
    }
    Table.AddEvent(CallEndEvent("A", "Port 1", T0 + 9000));
    Table.AddEvent(Message("A", "Port 1", T0 + 9500, "Idle", pmkDisplay)); // after it: no call
    ASSERT_EQ(Table.Count(), 1u);
    const THistoryCall& Call = Table.Row(0);
    EXPECT_EQ(Call.System, "A");
    EXPECT_EQ(Call.Port, "Port 1");
    EXPECT_EQ(Call.StartUtcMs, T0);
    EXPECT_EQ(Call.EndUtcMs, T0 + 9000);
    EXPECT_EQ(Call.DurationMs(), 9000);
    EXPECT_EQ(Call.OffsetMinutes, 60);
    EXPECT_EQ(Call.Trunk, 3);
    EXPECT_EQ(Call.CallingNumber, "555-1234");
    EXPECT_EQ(Call.DialedNumber, "200");
    EXPECT_EQ(Call.ForwardedNumber, "300");
    EXPECT_EQ(Call.Reason, 2);
    EXPECT_EQ(Call.Origin, 1);
    EXPECT_EQ(Call.LastState, "Menu");
    EXPECT_EQ(Call.PromptsPlayed, 2);
    EXPECT_EQ(Call.HowEnded, THistoryCallEnd::Ended);
    EXPECT_EQ(Table.IndexOf(Call.Id), 0);
}

TEST(CallsTableTest, RowsKeepTheOrderCallsBeganInAcrossSystemsAndPorts) {
    TCallsTable Table;
    Table.AddEvent(NewCallEvent("A", "Port 2", T0));
    Table.AddEvent(NewCallEvent("B", "Port 2", T0 + 1)); // same port name, other system
    Table.AddEvent(NewCallEvent("A", "Port 1", T0 + 2));
    Table.AddEvent(NewCallEvent("A", "Port 2", T0 + 3)); // the first call ends by this one
    EXPECT_EQ(Ports(Table),
              (std::vector<std::string>{"A/Port 2", "B/Port 2", "A/Port 1", "A/Port 2"}));
    EXPECT_EQ(Table.Row(0).HowEnded, THistoryCallEnd::NextCall);
    EXPECT_EQ(Table.Row(1).HowEnded, THistoryCallEnd::Open);
}

TEST(CallsTableTest, BoundDropsTheOldestCallsAndIgnoresTheirLaterEvents) {
    TCallsTable Table(3);
    for (int I = 0; I < 5; ++I)
        Table.AddEvent(NewCallEvent("A", "Port " + std::to_string(I), T0 + I));
    EXPECT_EQ(Ports(Table), (std::vector<std::string>{"A/Port 2", "A/Port 3", "A/Port 4"}));
    EXPECT_EQ(Table.DroppedCount(), 2u);
    // A dropped call that ends does not come back.
    Table.AddEvent(CallEndEvent("A", "Port 0", T0 + 10));
    EXPECT_EQ(Table.Count(), 3u);
    Table.SetMaxCalls(1);
    EXPECT_EQ(Ports(Table), (std::vector<std::string>{"A/Port 4"}));
    EXPECT_EQ(Table.DroppedCount(), 4u);
    Table.SetMaxCalls(0); // counts as one
    EXPECT_EQ(Table.MaxCalls(), 1u);
    EXPECT_EQ(TCallsTable().MaxCalls(), 10000u);
}

TEST(CallsTableTest, AStoppedOrForgottenSystemsCallsEndAsInterrupted) {
    TCallsTable Table;
    TPortSystem SystemA;
    SystemA.Name = "A";
    Table.AddEvent(NewCallEvent("A", "Port 1", T0));
    Table.AddEvent(NewCallEvent("B", "Port 1", T0));
    Table.AddEvent(NewCallEvent("A", "Port 2", T0));
    Table.AddEvent(CallEndEvent("A", "Port 2", T0 + 5));
    Table.SystemStopped(SystemA);
    EXPECT_EQ(Table.Row(0).HowEnded, THistoryCallEnd::Interrupted);
    EXPECT_EQ(Table.Row(1).HowEnded, THistoryCallEnd::Open);
    EXPECT_EQ(Table.Row(2).HowEnded, THistoryCallEnd::Ended);
    // Later events of the interrupted call do not reopen or change it.
    Table.AddEvent(Message("A", "Port 1", T0 + 50, "State - Late"));
    Table.AddEvent(NewCallEvent("A", "Port 1", T0 + 60));
    EXPECT_EQ(Table.Row(0).HowEnded, THistoryCallEnd::Interrupted);
    EXPECT_EQ(Table.Row(0).LastState, "");
    EXPECT_EQ(Table.Row(3).HowEnded, THistoryCallEnd::Open);
    SystemA.Name = "B";
    Table.SystemForgotten(SystemA);
    EXPECT_EQ(Table.Row(1).HowEnded, THistoryCallEnd::Interrupted);
}

TEST(CallsTableTest, PortEventsOfTheShellReachTheTableUnderTheirSystemsName) {
    TCallsTable Table;
    TPortSystem System;
    System.Name = "Local";
    TPort Port;
    Port.System = &System;
    TPortMonitorEvent Event;
    Event.Kind = pmkCall;
    Event.Time = 46000.5; // some local date-time
    Event.CallingNumber = "42";
    Table.PortEvent(Port, Event); // no port item: an empty port name
    ASSERT_EQ(Table.Count(), 1u);
    EXPECT_EQ(Table.Row(0).System, "Local");
    EXPECT_EQ(Table.Row(0).CallingNumber, "42");
}

TEST(CallsTableTest, ChangesTellTheViewWhatLeftChangedAndJoined) {
    TCallsTable Table(4);
    EXPECT_FALSE(Table.HasChanges());
    Table.AddEvent(NewCallEvent("A", "Port 1", T0));
    Table.AddEvent(NewCallEvent("A", "Port 2", T0));
    Table.AddEvent(NewCallEvent("A", "Port 3", T0));
    auto Changes = Table.TakeChanges();
    EXPECT_EQ(Changes.Removed, 0u);
    EXPECT_EQ(Changes.Added, 3u);
    EXPECT_FALSE(Changes.AnyChanged); // new rows come as added, not changed
    EXPECT_FALSE(Table.HasChanges());

    Table.AddEvent(Message("A", "Port 3", T0 + 1, "State - X"));
    Table.AddEvent(Message("A", "Port 2", T0 + 1, "State - Y"));
    Table.AddEvent(NewCallEvent("A", "Port 4", T0 + 2));
    Table.AddEvent(NewCallEvent("A", "Port 5", T0 + 3)); // Port 1's call leaves
    EXPECT_TRUE(Table.HasChanges());
    // Until the view looks, its rows stay where they were; the one gone reads as none.
    ASSERT_EQ(Table.ShownCount(), 3u);
    EXPECT_EQ(Table.ShownRow(0), nullptr);
    ASSERT_NE(Table.ShownRow(1), nullptr);
    EXPECT_EQ(Table.ShownRow(1)->Port, "Port 2");
    EXPECT_EQ(Table.ShownRow(3), nullptr);
    Changes = Table.TakeChanges();
    EXPECT_EQ(Changes.Removed, 1u);
    EXPECT_EQ(Changes.Added, 2u);
    ASSERT_TRUE(Changes.AnyChanged);
    EXPECT_EQ(Changes.FirstChanged, 0u); // Port 2, after the removal
    EXPECT_EQ(Changes.LastChanged, 1u);  // Port 3

    // More calls than the bound between two looks: every known row is gone.
    for (int I = 0; I < 6; ++I)
        Table.AddEvent(NewCallEvent("B", "Port " + std::to_string(I), T0 + 10 + I));
    Table.AddEvent(Message("B", "Port 5", T0 + 20, "State - Z"));
    Changes = Table.TakeChanges();
    EXPECT_EQ(Changes.Removed, 4u);
    EXPECT_EQ(Changes.Added, 4u);
    EXPECT_FALSE(Changes.AnyChanged);
    EXPECT_EQ(Table.Count(), 4u);
}

TEST(CallsTableTest, ARowKeepsItsTextsBoundedWhateverTheServerSends) {
    TCallsTable Table;
    const std::string Long(10000, '7');
    Table.AddEvent(NewCallEvent("A", "Port 1", T0, Long, Long, Long));
    Table.AddEvent(Message("A", "Port 1", T0 + 100, "State - " + std::string(10000, 'S')));
    ASSERT_EQ(Table.Count(), 1u);
    const THistoryCall& Call = Table.Row(0);
    for (const std::string* Text :
         {&Call.CallingNumber, &Call.DialedNumber, &Call.ForwardedNumber, &Call.LastState}) {
        EXPECT_LE(Text->size(), TCallsTable::MaxCallTextSize + 32);
        EXPECT_NE(Text->find("bytes cut)"), std::string::npos);
    }
    EXPECT_EQ(Call.CallingNumber.substr(0, 10), "7777777777");
}

TEST(CallsTableTest, FilterMatchesNumbersSystemAndPortLetterCaseIgnored) {
    THistoryCall Call;
    Call.System = "Branch Office";
    Call.Port = "Port 12";
    Call.CallingNumber = "555-1234";
    Call.DialedNumber = "200";
    Call.ForwardedNumber = "777";
    struct TCase {
        const char* Name;
        TCallsFilter Filter;
        bool Ended;
        bool Expected;
    };
    const TCase Cases[] = {
        {"empty filter", {}, true, true},
        {"calling number part", {"1234", "", "", false}, true, true},
        {"dialled number", {"200", "", "", false}, true, true},
        {"forwarded number", {"77", "", "", false}, true, true},
        {"no such number", {"999", "", "", false}, true, false},
        {"system, other case", {"", "branch", "", false}, true, true},
        {"other system", {"", "Head", "", false}, true, false},
        {"port part", {"", "", "port 1", false}, true, true},
        {"other port", {"", "", "Port 3", false}, true, false},
        {"only active, open", {"", "", "", true}, false, true},
        {"only active, ended", {"", "", "", true}, true, false},
        {"all at once", {"555", "office", "12", true}, false, true},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Call.HowEnded = Case.Ended ? THistoryCallEnd::Ended : THistoryCallEnd::Open;
        EXPECT_EQ(Case.Filter.Matches(Call), Case.Expected);
    }
}

} // namespace
} // namespace tessaline
