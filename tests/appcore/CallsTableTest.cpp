/*
 * Tests the calls table, which folds the per-port events of several systems into one row per call,
 * and TCallsShownRows, the copy a view keeps in step with it. Events enter through AddEvent, or
 * through the record-sink calls RecordEvent and RecordSystemStopped. A view drains a batch with
 * TakeChanges and applies it: removed runs last first, then changed rows, then added rows. The
 * tests cover how calls start and end, the row bound and how it is shared among systems, each
 * system's current time, recording from several threads while a view reads, text cutting, and the
 * filter.
 */
#include "appcore/CallsTable.h"

#include "core/PortItemBase.h"
#include "core/PortMonitorEvent.h"
#include "support/HistoryEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tessaline {
namespace {

// Shared base instant; events are placed at whole-millisecond offsets from it, so starts, ends and
// durations compare exactly.
constexpr int64_t T0 = 1'765'000'000'000; // some instant, in UTC milliseconds

using test::CallEndEvent;
using test::NewCallEvent;

// Builds a non-call event. The default kind is conversation, which is where the table reads the
// "State - " and "Prompt Name - " texts.
THistoryEvent Message(const std::string& System, const std::string& Port, int64_t At,
                      const std::string& Text, TPortMessageKind Kind = pmkConversation) {
    return test::HistoryEvent(System, Port, At, Kind, Text);
}

// Lists the rows as "system/port" in row order, to check which calls remain and in what order.
std::vector<std::string> Ports(const TCallsTable& Table) {
    std::vector<std::string> Names;
    for (size_t I = 0; I < Table.Count(); ++I)
        Names.push_back(Table.Row(I).System + "/" + Table.Row(I).Port);
    return Names;
}

TEST(CallsTableTest, ACallCarriesEveryFieldFromItsStartToItsEnd) {
    TCallsTable Table;
    // A display event on a port with no call starts no row.
    Table.AddEvent(Message("A", "Port 1", T0 - 500, "Idle", pmkDisplay)); // before any call
    EXPECT_EQ(Table.Count(), 0u);
    Table.AddEvent(NewCallEvent("A", "Port 1", T0, "555-1234", "200", "300"));
    // LastState takes the text after "State - " of the latest state message, so "Greeting!Main" is
    // replaced by "Menu" below.
    Table.AddEvent(Message("A", "Port 1", T0 + 100, "State - Greeting!Main"));
    // Each "Prompt Name - " message counts as one prompt played: two here, so PromptsPlayed is 2.
    Table.AddEvent(Message("A", "Port 1", T0 + 200, "Prompt Name - /p/hello.wav"));
    Table.AddEvent(Message("A", "Port 1", T0 + 300, "Prompt Name - /p/menu.wav"));
    Table.AddEvent(Message("A", "Port 1", T0 + 400, "State - Menu"));
    ASSERT_EQ(Table.Count(), 1u);
    {
        const THistoryCall& Call = Table.Row(0);
        EXPECT_EQ(Call.HowEnded, THistoryCallEnd::Open);
        // While the call is open, its end follows its latest event (T0 + 400), not any call end.
        EXPECT_EQ(Call.EndUtcMs, T0 + 400);
        EXPECT_EQ(Call.LastState, "Menu");
    }
    Table.AddEvent(CallEndEvent("A", "Port 1", T0 + 9000));
    // An event after the call end is not added to that call and starts no new row.
    Table.AddEvent(Message("A", "Port 1", T0 + 9500, "Idle", pmkDisplay)); // after it: no call
    ASSERT_EQ(Table.Count(), 1u);
    const THistoryCall& Call = Table.Row(0);
    EXPECT_EQ(Call.System, "A");
    EXPECT_EQ(Call.Port, "Port 1");
    EXPECT_EQ(Call.StartUtcMs, T0);
    EXPECT_EQ(Call.EndUtcMs, T0 + 9000);
    // Duration is end minus start: T0 + 9000 − T0 = 9000 ms.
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
    // IndexOf gives the row position of an Id, here 0 for the only row.
    EXPECT_EQ(Table.IndexOf(Call.Id), 0);
}

TEST(CallsTableTest, RowsKeepTheOrderCallsBeganInAcrossSystemsAndPorts) {
    TCallsTable Table;
    Table.AddEvent(NewCallEvent("A", "Port 2", T0));
    Table.AddEvent(NewCallEvent("B", "Port 2", T0 + 1)); // same port name, other system
    Table.AddEvent(NewCallEvent("A", "Port 1", T0 + 2));
    // A new call on a port whose call is still open closes that call as NextCall. Port names are
    // kept apart per system, so B/Port 2 stays Open.
    Table.AddEvent(NewCallEvent("A", "Port 2", T0 + 3)); // the first call ends by this one
    EXPECT_EQ(Ports(Table),
              (std::vector<std::string>{"A/Port 2", "B/Port 2", "A/Port 1", "A/Port 2"}));
    EXPECT_EQ(Table.Row(0).HowEnded, THistoryCallEnd::NextCall);
    EXPECT_EQ(Table.Row(1).HowEnded, THistoryCallEnd::Open);
}

TEST(CallsTableTest, BoundDropsTheOldestCallsAndIgnoresTheirLaterEvents) {
    // With a bound of 3, five calls drop the two oldest, Port 0 and Port 1, and DroppedCount
    // becomes 2.
    TCallsTable Table(3);
    for (int I = 0; I < 5; ++I)
        Table.AddEvent(NewCallEvent("A", "Port " + std::to_string(I), T0 + I));
    EXPECT_EQ(Ports(Table), (std::vector<std::string>{"A/Port 2", "A/Port 3", "A/Port 4"}));
    EXPECT_EQ(Table.DroppedCount(), 2u);
    // A dropped call that ends does not come back.
    Table.AddEvent(CallEndEvent("A", "Port 0", T0 + 10));
    // The end event of the dropped Port 0 call is ignored and does not add a row.
    EXPECT_EQ(Table.Count(), 3u);
    // Lowering the bound drops rows at once down to the new bound: two more go, so DroppedCount is
    // 2 + 2 = 4.
    Table.SetMaxCalls(1);
    EXPECT_EQ(Ports(Table), (std::vector<std::string>{"A/Port 4"}));
    EXPECT_EQ(Table.DroppedCount(), 4u);
    Table.SetMaxCalls(0); // counts as one
    EXPECT_EQ(Table.MaxCalls(), 1u);
    // A table built without a bound holds up to 10000 calls.
    EXPECT_EQ(TCallsTable().MaxCalls(), 10000u);
}

TEST(CallsTableTest, AStoppedSystemsCallsEndAsInterruptedAndItsNextEventsBeginAfresh) {
    TCallsTable Table;
    Table.AddEvent(NewCallEvent("A", "Port 1", T0));
    Table.AddEvent(NewCallEvent("B", "Port 1", T0));
    Table.AddEvent(NewCallEvent("A", "Port 2", T0));
    Table.AddEvent(CallEndEvent("A", "Port 2", T0 + 5));
    // Stopping A marks its open Port 1 call Interrupted and leaves its Port 2 call Ended, because
    // that call had already ended. B's call stays open, and A's entry in SystemTimes is forgotten.
    Table.RecordSystemStopped("A");
    EXPECT_EQ(Table.Row(0).HowEnded, THistoryCallEnd::Interrupted);
    EXPECT_EQ(Table.Row(1).HowEnded, THistoryCallEnd::Open);
    EXPECT_EQ(Table.Row(2).HowEnded, THistoryCallEnd::Ended);
    EXPECT_FALSE(Table.SystemTimes().contains("A"));
    // Later events of the interrupted call do not reopen or change it.
    Table.AddEvent(Message("A", "Port 1", T0 + 50, "State - Late"));
    Table.AddEvent(NewCallEvent("A", "Port 1", T0 + 60));
    EXPECT_EQ(Table.Row(0).HowEnded, THistoryCallEnd::Interrupted);
    EXPECT_EQ(Table.Row(0).LastState, "");
    // The interrupted call keeps what it had at the stop: the state message after it does not set
    // LastState, and its end stays at T0.
    EXPECT_EQ(Table.Row(0).EndUtcMs, T0);
    // The call begun after the stop is a fresh row 3, and it stays open when B is stopped.
    EXPECT_EQ(Table.Row(3).HowEnded, THistoryCallEnd::Open);
    Table.RecordSystemStopped("B");
    EXPECT_EQ(Table.Row(1).HowEnded, THistoryCallEnd::Interrupted);
    EXPECT_EQ(Table.Row(3).HowEnded, THistoryCallEnd::Open);
}

TEST(CallsTableTest, RecordedEventsReachTheTableUnderTheirSystemsName) {
    TCallsTable Table;
    TCustomPortItem Port;
    Port.SetPortName("Port 7");
    TPortMonitorEvent Event;
    Event.Kind = pmkCall;
    Event.Port = &Port;
    Event.Time = 46000.5; // some local date-time
    Event.CallingNumber = "42";
    // The call goes through the TShellRecordSink interface. The system name is passed apart from
    // the event and becomes the row's System, while the port name comes from the event's port
    // item.
    TShellRecordSink& Sink = Table;
    Sink.RecordEvent("Local", Event, "prompt text");
    ASSERT_EQ(Table.Count(), 1u);
    EXPECT_EQ(Table.Row(0).System, "Local");
    EXPECT_EQ(Table.Row(0).Port, "Port 7");
    EXPECT_EQ(Table.Row(0).CallingNumber, "42");
    // The event's time is a local TDateTime, and the row's start is that time converted to UTC
    // milliseconds.
    EXPECT_EQ(Table.Row(0).StartUtcMs, LocalDateTimeToUtcMs(46000.5));
    Sink.RecordSystemStopped("Local");
    EXPECT_EQ(Table.Row(0).HowEnded, THistoryCallEnd::Interrupted);
    EXPECT_EQ(Table.Row(5).Id, 0); // out of range: an empty call
}

// The keys of the rows a view shows, and their calling numbers.
std::vector<std::string> Callers(const TCallsShownRows& Shown) {
    std::vector<std::string> Numbers;
    for (size_t I = 0; I < Shown.Count(); ++I)
        Numbers.push_back(Shown.Row(I)->CallingNumber);
    return Numbers;
}

// Applies a batch of changes as a model does; the runs removed, last first.
std::vector<std::pair<size_t, size_t>> Apply(TCallsShownRows& Shown, TCallsTableChanges Changes) {
    // All runs are worked out from the removed keys before anything is removed, then removed from
    // the last run back, so earlier positions stay valid. Changes and appends follow, in the order
    // a model signals them.
    const auto Runs = Shown.RemovedRuns(Changes.Removed);
    for (const auto& [First, Last] : Runs)
        Shown.Remove(First, Last);
    Shown.Change(Changes.Changed);
    Shown.Append(Changes.Added);
    return Runs;
}

TEST(CallsTableTest, ChangesTellTheViewWhatLeftChangedAndJoined) {
    TCallsTable Table(4);
    TCallsShownRows Shown;
    EXPECT_FALSE(Table.HasChanges());
    Table.AddEvent(NewCallEvent("A", "Port 1", T0, "1"));
    Table.AddEvent(NewCallEvent("A", "Port 2", T0, "2"));
    Table.AddEvent(NewCallEvent("A", "Port 3", T0, "3"));
    // The first batch holds only the three new rows. Taking it clears HasChanges, so the next
    // batch starts empty.
    auto Changes = Table.TakeChanges();
    EXPECT_TRUE(Changes.Removed.empty());
    EXPECT_EQ(Changes.Added.size(), 3u);
    EXPECT_TRUE(Changes.Changed.empty()); // new rows come as added, not changed
    EXPECT_FALSE(Table.HasChanges());
    Apply(Shown, std::move(Changes));

    Table.AddEvent(Message("A", "Port 3", T0 + 1, "State - X"));
    Table.AddEvent(Message("A", "Port 2", T0 + 1, "State - Y"));
    Table.AddEvent(NewCallEvent("A", "Port 4", T0 + 2, "4"));
    // With a bound of 4, this fifth call pushes out the oldest row, Port 1's.
    Table.AddEvent(NewCallEvent("A", "Port 5", T0 + 3, "5")); // Port 1's call leaves
    EXPECT_TRUE(Table.HasChanges());
    // Until the view looks, it keeps the rows it had.
    EXPECT_EQ(Callers(Shown), (std::vector<std::string>{"1", "2", "3"}));
    // A shown row past the end is nullptr, while Table.Row past the end gives an empty call.
    EXPECT_EQ(Shown.Row(3), nullptr);
    Changes = Table.TakeChanges();
    EXPECT_EQ(Changes.Removed.size(), 1u);
    EXPECT_EQ(Changes.Added.size(), 2u);
    ASSERT_EQ(Changes.Changed.size(), 2u);
    EXPECT_EQ(Changes.Changed[0].Call.LastState, "Y"); // in key order: Port 2, then Port 3
    EXPECT_EQ(Changes.Changed[1].Call.LastState, "X");
    // Port 1's row was at position 0, so one run {0, 0} is removed. The two added rows then go at
    // the end, giving 2, 3, 4, 5.
    EXPECT_EQ(Apply(Shown, std::move(Changes)), (std::vector<std::pair<size_t, size_t>>{{0, 0}}));
    EXPECT_EQ(Callers(Shown), (std::vector<std::string>{"2", "3", "4", "5"}));
    EXPECT_EQ(Shown.Row(0)->LastState, "Y");

    // A row that joined and left between two looks is never told; more
    // calls than the bound between two looks: every known row is gone.
    for (int I = 0; I < 6; ++I)
        Table.AddEvent(
            NewCallEvent("A", "Port " + std::to_string(I), T0 + 10 + I, "b" + std::to_string(I)));
    // The state change goes to b5, the new call on Port 5, not to an earlier call on that port.
    Table.AddEvent(Message("A", "Port 5", T0 + 20, "State - Z"));
    Changes = Table.TakeChanges();
    // Six new calls against a bound of 4 push out all four rows the view held, and only the
    // survivors b2 to b5 come as added. b0 and b1 joined and left between two looks, so they
    // appear nowhere. b5's new state Z rides on its added row rather than on a change entry.
    EXPECT_EQ(Changes.Removed.size(), 4u);
    EXPECT_EQ(Changes.Added.size(), 4u);
    EXPECT_TRUE(Changes.Changed.empty());
    EXPECT_EQ(Apply(Shown, std::move(Changes)), (std::vector<std::pair<size_t, size_t>>{{0, 3}}));
    EXPECT_EQ(Callers(Shown), (std::vector<std::string>{"b2", "b3", "b4", "b5"}));
    EXPECT_EQ(Shown.Row(3)->LastState, "Z");
    EXPECT_EQ(Table.Count(), 4u);
}

TEST(CallsTableTest, TheBoundIsSharedFairlyABusySystemGivesUpItsOwnOldestCalls) {
    TCallsTable Table(10);
    TCallsShownRows Shown;
    // The quiet system's calls are the oldest; the busy one makes 20 more,
    // with the view looking now and then.
    for (int I = 0; I < 3; ++I)
        Table.AddEvent(
            NewCallEvent("Quiet", "Port " + std::to_string(I), T0 + I, "q" + std::to_string(I)));
    for (int I = 0; I < 20; ++I) {
        Table.AddEvent(NewCallEvent("Busy", "Port 1", T0 + 100 + I, "b" + std::to_string(I)));
        // The view takes a batch after every third busy call, so removals are seen in the middle
        // of the run as well as at its end.
        if (I % 3 == 0)
            Apply(Shown, Table.TakeChanges());
    }
    Apply(Shown, Table.TakeChanges());
    // With a bound of 10, Quiet keeps its three calls and Busy keeps its newest seven. Of 23
    // calls, 13 are dropped, all of them Busy's.
    const std::vector<std::string> Kept{"q0",  "q1",  "q2",  "b13", "b14",
                                        "b15", "b16", "b17", "b18", "b19"};
    EXPECT_EQ(Callers(Shown), Kept);
    EXPECT_EQ(Table.Count(), 10u);
    EXPECT_EQ(Table.DroppedCount(), 13u);
    std::vector<std::string> InTable;
    for (const THistoryCall& Call : Table.Rows())
        InTable.push_back(Call.CallingNumber);
    EXPECT_EQ(InTable, Kept);
    // Every busy call that left was its oldest: the one before b13 ended by
    // the next call and left; the quiet calls are open and kept.
    EXPECT_EQ(Table.Row(3).HowEnded, THistoryCallEnd::NextCall);
    EXPECT_EQ(Table.Row(0).HowEnded, THistoryCallEnd::Open);

    // Smaller: the busiest gives up calls until the systems hold as many;
    // of equals, the one whose oldest call is older.
    Table.SetMaxCalls(4);
    // Told as runs of neighbours, the last first, so each run's positions hold.
    EXPECT_EQ(Apply(Shown, Table.TakeChanges()),
              (std::vector<std::pair<size_t, size_t>>{{3, 7}, {0, 0}}));
    // Going from 3 quiet and 7 busy rows to a bound of 4: Busy drops b13 to b16 until both hold 3.
    // On the tie Quiet drops q0, whose oldest call is older, and then Busy, now the larger, drops
    // b17. The removed positions are 0 and 3 to 7.
    EXPECT_EQ(Callers(Shown), (std::vector<std::string>{"q1", "q2", "b18", "b19"}));
    // A new call takes the oldest call of whichever system holds the most,
    // its own system's included.
    Table.AddEvent(NewCallEvent("Quiet", "Port 9", T0 + 200, "q9"));
    Apply(Shown, Table.TakeChanges());
    // After q9 Quiet holds 3 and Busy 2, so Quiet's oldest, q1, goes. After b20 Busy holds 3, so
    // b18 goes.
    EXPECT_EQ(Callers(Shown), (std::vector<std::string>{"q2", "b18", "b19", "q9"}));
    Table.AddEvent(NewCallEvent("Busy", "Port 2", T0 + 201, "b20"));
    Apply(Shown, Table.TakeChanges());
    EXPECT_EQ(Callers(Shown), (std::vector<std::string>{"q2", "b19", "q9", "b20"}));
}

TEST(CallsTableTest, ASystemsTimeIsItsLatestEventsCountedOnWhileItKeepsUp) {
    // The table reads this hand-moved steady clock in nanoseconds. The second AddEvent argument is
    // the steady instant at which the monitor took the event.
    std::atomic<int64_t> Steady{1'000'000'000'000};
    TCallsTable Table(100, [&] { return Steady.load(); });
    constexpr int64_t Ms = 1'000'000; // in nanoseconds
    const int64_t S0 = Steady;
    // Keeping up: the event came in when the monitor took it.
    Table.AddEvent(NewCallEvent("Prompt", "Port 1", T0), S0);
    // Lagging: a sub-second call's events reach the table five minutes late.
    Steady = S0 + 300'000 * Ms;
    // Late's event was taken at S0 but is added 300 s of steady time later, so it arrives lagging.
    Table.AddEvent(NewCallEvent("Late", "Port 1", T0), S0);
    auto Times = Table.SystemTimes();
    // Prompt kept up, so its time counts on from its latest event by the steady time since: T0 +
    // 300000 ms after 300 s.
    EXPECT_EQ(Times.at("Prompt"), T0 + 300'000); // idle since: its call goes on
    EXPECT_EQ(Times.at("Late"), T0);             // never the delivery's delay
    Steady = S0 + 310'000 * Ms;
    Times = Table.SystemTimes();
    EXPECT_EQ(Times.at("Prompt"), T0 + 310'000);
    EXPECT_EQ(Times.at("Late"), T0); // events still queued say where its calls are
    // Late's end event was taken 400 ms after its start, so the duration comes from event times
    // (400 ms) and not from when the events arrived.
    Table.AddEvent(CallEndEvent("Late", "Port 1", T0 + 400), S0 + 400 * Ms);
    const THistoryCall Late = Table.Row(1);
    EXPECT_EQ(Late.HowEnded, THistoryCallEnd::Ended);
    EXPECT_EQ(Late.DurationMs(), 400);
    // Caught up again: the time counts on from the latest event.
    Table.AddEvent(Message("Late", "Port 2", T0 + 10'000, "Idle", pmkDisplay), Steady);
    Steady = Steady + 2'000 * Ms;
    EXPECT_EQ(Table.SystemTimes().at("Late"), T0 + 12'000);
    // An event of unknown arrival counts as on time.
    Table.AddEvent(Message("Other", "Port 1", T0, "Idle", pmkDisplay));
    Steady = Steady + 1'500 * Ms;
    EXPECT_EQ(Table.SystemTimes().at("Other"), T0 + 1'500);
}

TEST(CallsTableTest, SystemsRecordAtOnceOnTheirOwnThreadsWhileTheViewLooks) {
    constexpr int Systems = 4;
    // Four systems of 1000 calls each against a bound of 100, so the bound is crossed many times
    // while the view reads.
    constexpr int CallsEach = 1000;
    constexpr size_t Bound = 100;
    TCallsTable Table(Bound);
    std::vector<std::unique_ptr<TCustomPortItem>> Ports;
    for (int S = 0; S < Systems; ++S) {
        Ports.push_back(std::make_unique<TCustomPortItem>());
        // Every system uses the same port name, so rows are told apart by system alone.
        Ports.back()->SetPortName("Port 1");
    }
    std::atomic<int> Running{Systems};
    std::vector<std::thread> Threads;
    for (int S = 0; S < Systems; ++S) {
        Threads.emplace_back([&, S] {
            const std::string System = "S" + std::to_string(S);
            TPortMonitorEvent Event;
            Event.Port = Ports[size_t(S)].get();
            for (int I = 0; I < CallsEach; ++I) {
                // TDateTime counts days, so I / 86400.0 puts calls one second apart. The end comes
                // half a second after the start, which makes every duration 500 ms.
                const TDateTime At = 46000.0 + I / 86400.0;
                Event.Kind = pmkCall;
                Event.CallEnded = false;
                Event.Time = At;
                Event.CallingNumber = std::to_string(I);
                Table.RecordEvent(System, Event, {});
                Event.Kind = pmkConversation;
                Event.Text = "State - Menu";
                Table.RecordEvent(System, Event, {});
                Event.Kind = pmkCall;
                Event.CallEnded = true;
                Event.Time = At + 0.5 / 86400.0;
                Table.RecordEvent(System, Event, {});
            }
            // Each system stops only after all its calls have ended, so every kept row is Ended,
            // not Interrupted.
            Table.RecordSystemStopped(System);
            --Running;
        });
    }
    // The view's thread looks all the while.
    TCallsShownRows Shown;
    // The view drains batches and reads times and count concurrently with the writers until all of
    // them have stopped.
    while (Running > 0) {
        Apply(Shown, Table.TakeChanges());
        (void)Table.SystemTimes();
        (void)Table.Count();
    }
    for (std::thread& Thread : Threads)
        Thread.join();
    // A final batch after the joins brings Shown fully in step with the table.
    Apply(Shown, Table.TakeChanges());

    const std::vector<THistoryCall> Rows = Table.Rows();
    ASSERT_EQ(Rows.size(), Bound);
    ASSERT_EQ(Shown.Count(), Bound);
    std::map<std::string, std::vector<int>> Kept;
    for (size_t I = 0; I < Rows.size(); ++I) {
        // The shown rows must match the table's rows one to one and in order, by Id.
        EXPECT_EQ(Shown.Row(I)->Id, Rows[I].Id);
        EXPECT_EQ(Shown.Row(I)->HowEnded, THistoryCallEnd::Ended);
        EXPECT_EQ(Rows[I].HowEnded, THistoryCallEnd::Ended);
        EXPECT_EQ(Rows[I].DurationMs(), 500);
        Kept[Rows[I].System].push_back(std::stoi(Rows[I].CallingNumber));
    }
    // 4 × 1000 calls minus the 100 kept gives 3900 dropped.
    EXPECT_EQ(Table.DroppedCount(), Systems * CallsEach - Bound);
    // Each system keeps its newest calls, and about its share of the room.
    ASSERT_EQ(Kept.size(), size_t(Systems));
    for (const auto& [System, Numbers] : Kept) {
        SCOPED_TRACE(System);
        // Each system keeps at least 24 rows (100 / 4 − 1), and its kept calls are its newest, in
        // order. For example, 25 kept must be 975 to 999.
        EXPECT_GE(Numbers.size(), Bound / Systems - 1);
        for (size_t I = 0; I < Numbers.size(); ++I)
            EXPECT_EQ(Numbers[I], CallsEach - int(Numbers.size()) + int(I));
    }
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
        // Each text may exceed MaxCallTextSize only by room for the note it gets, and that note
        // contains "bytes cut)".
        EXPECT_LE(Text->size(), TCallsTable::MaxCallTextSize + 32);
        EXPECT_NE(Text->find("bytes cut)"), std::string::npos);
    }
    // Cutting keeps the beginning of the text.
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
    // The filter fields are, in order, number, system, port and only-active, and an empty field
    // matches anything. The text fields match any part of the value, ignoring case, so "port 1"
    // matches "Port 12". The number is tried against all three numbers. Only-active rejects ended
    // calls.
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
        // The same call is reused for every case, so only HowEnded changes; it is set each time so
        // the only-active cases see open or ended as listed.
        Call.HowEnded = Case.Ended ? THistoryCallEnd::Ended : THistoryCallEnd::Open;
        EXPECT_EQ(Case.Filter.Matches(Call), Case.Expected);
    }
}

} // namespace
} // namespace tessaline
