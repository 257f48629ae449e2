// Where an opened call of the calls view is looked for, without a window:
// the history's own record of the call, and why neither the live window nor
// the history shows it.
#include "appcore/CallOpenRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaline {
namespace {

// Shared base instant; the cases offset it by whole milliseconds, so start and end comparisons are
// exact.
constexpr int64_t T0 = 1'765'000'000'000; // some instant, in UTC milliseconds

// Builds a history call with only the fields the matching rules read; all other fields keep their
// defaults.
THistoryCall CallOf(int64_t Id, const std::string& System, const std::string& Port, int64_t Start,
                    int64_t End) {
    THistoryCall Call;
    Call.Id = Id;
    Call.System = System;
    Call.Port = Port;
    Call.StartUtcMs = Start;
    Call.EndUtcMs = End;
    return Call;
}

TEST(CallOpenRulesTest, TheHistorysRecordIsTheCallOfTheSamePortThatBeganAtTheSameInstant) {
    // The calls table numbers its calls apart from the recorder.
    const THistoryCall Listed = CallOf(7, "A", "Port 1", T0, T0 + 5000);
    // Each candidate differs from the listed call in exactly one of system, port or start instant,
    // except 103. It matches all three, even though its Id differs from the row's 7 and it ended
    // earlier.
    const std::vector<THistoryCall> Found = {
        CallOf(100, "B", "Port 1", T0, T0 + 9000),     // another system
        CallOf(101, "A", "Port 2", T0, T0 + 9000),     // another port
        CallOf(102, "A", "Port 1", T0 + 1, T0 + 9000), // began later
        CallOf(103, "A", "Port 1", T0, T0 + 3000),     // its record, written earlier
    };
    // The match is made on system, port and start instant, never on Id.
    const std::optional<THistoryCall> Stored = MatchHistoryCall(Found, Listed);
    ASSERT_TRUE(Stored.has_value());
    // The record found is 103, but its end is moved to the listed row's later end, T0 + 5000
    // instead of T0 + 3000.
    EXPECT_EQ(Stored->Id, 103);
    // Events of the open call written after its record are read too.
    EXPECT_EQ(Stored->EndUtcMs, T0 + 5000);
    // A record that went on longer than the row keeps its own end.
    const std::optional<THistoryCall> Longer =
        MatchHistoryCall({CallOf(104, "A", "Port 1", T0, T0 + 8000)}, Listed);
    ASSERT_TRUE(Longer.has_value());
    // Here the record's own end is later (T0 + 8000 against T0 + 5000), so the result's end is the
    // later of the two ends.
    EXPECT_EQ(Longer->EndUtcMs, T0 + 8000);

    // Without 103, each of the first three candidates misses one key, so there is no match. An
    // empty list gives none as well.
    EXPECT_FALSE(MatchHistoryCall({Found.begin(), Found.begin() + 3}, Listed).has_value());
    EXPECT_FALSE(MatchHistoryCall({}, Listed).has_value());

    // The search is narrowed to the listed call's system, its one port, and the one-millisecond
    // window from T0 to T0 + 1, which only a call beginning at T0 falls into.
    const THistoryCriteria Criteria = HistoryCallCriteria(Listed);
    EXPECT_EQ(Criteria.System, "A");
    EXPECT_EQ(Criteria.Ports, std::vector<std::string>{"Port 1"});
    EXPECT_EQ(Criteria.SinceUtcMs, T0);
    EXPECT_EQ(Criteria.UntilUtcMs, T0 + 1);
}

TEST(CallOpenRulesTest, AMissingCallIsToldWhyFromTheRecordersStateWhenAsked) {
    using S = THistoryRecorderState;
    using R = TCallHistoryMissReason;
    // One row per combination of the recording setting, the recorder's state and queue length, and
    // the search error, with the reason and detail expected.
    struct TCase {
        const char* Name;
        bool Recording;
        S State;
        uint64_t Queued;
        std::string Error;
        R Reason;
        std::string Detail;
    };
    // The cases show that recording off gives RecordingOff with no detail, even if the search
    // failed. While recording with nothing queued, a search error gives Unreadable with the error
    // as detail. Retrying or Off give NotWritten. Opening, or any queued event, gives
    // NotStoredYet. Otherwise the result is NotHeld.
    const TCase Cases[] = {
        {"off by choice, nothing in the default file", false, S::Stopped, 0, "", R::RecordingOff,
         ""},
        {"off by choice, the default file unreadable", false, S::Stopped, 0, "no such table",
         R::RecordingOff, ""},
        {"the search failed", true, S::Recording, 0, "database is locked", R::Unreadable,
         "database is locked"},
        {"the database is away", true, S::Retrying, 12, "", R::NotWritten, "lost"},
        {"the recorder failed for good", true, S::Off, 0, "", R::NotWritten, "lost"},
        {"the store is still being opened", true, S::Opening, 3, "", R::NotStoredYet, ""},
        {"events were waiting to be written", true, S::Recording, 1, "", R::NotStoredYet, ""},
        {"everything was written", true, S::Recording, 0, "", R::NotHeld, ""},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        THistoryRecorderStatus Status;
        Status.State = Case.State;
        Status.Queued = Case.Queued;
        // LastError is "lost" in every case, so a Detail of "lost" marks just the reasons that
        // report the recorder's own error.
        Status.LastError = "lost";
        const TCallHistoryMiss Miss = CallHistoryMiss(Case.Recording, Status, Case.Error);
        EXPECT_EQ(Miss.Reason, Case.Reason);
        EXPECT_EQ(Miss.Detail, Case.Detail);
    }
}

TEST(CallOpenRulesTest, TheTextSaysWhatTheLiveWindowAndTheHistoryLack) {
    using L = TLiveCallTrace;
    using R = TCallHistoryMissReason;
    const THistoryCall Call = CallOf(7, "Main", "Port 2", T0, T0 + 5000);
    struct TCase {
        L Live;
        TCallHistoryMiss Miss;
        std::string Text;
    };
    // Each text joins one sentence about the live window (WindowLacksCall, NoWindow or PortGone)
    // with one about the history. The port name, and for PortGone the system name, come from the
    // call. The detail follows "read:" for Unreadable and sits in parentheses for NotWritten.
    const TCase Cases[] = {
        {L::WindowLacksCall,
         {R::NotHeld, ""},
         "The trace window of Port 2 no longer holds the call. The call history does not hold "
         "it either."},
        {L::NoWindow,
         {R::RecordingOff, ""},
         "No trace window of Port 2 holds the call. The call history does not hold it either: "
         "recording is off."},
        {L::PortGone,
         {R::NotStoredYet, ""},
         "The port Port 2 of Main is no longer open. The call history has not stored it yet: "
         "open it again in a moment."},
        {L::NoWindow,
         {R::Unreadable, "disk I/O error"},
         "No trace window of Port 2 holds the call. The call history cannot be read: disk I/O "
         "error"},
        {L::NoWindow,
         {R::NotWritten, "lost"},
         "No trace window of Port 2 holds the call. The call history does not hold it either: "
         "it cannot be written now (lost)."},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        // The call's Id and times do not appear in any expected text; only its system and port are
        // used.
        EXPECT_EQ(CallNotShownText(Case.Live, Case.Miss, Call), Case.Text);
    }
}

} // namespace
} // namespace tessaline
