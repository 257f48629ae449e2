/*
 * Tests how history text times are parsed and converted between local time and UTC, and how
 * history events and calls are written as log and JSON lines. Each time test sets the C library's
 * zone through TZoneScope, and the scope puts the earlier zone back when it ends, so later tests
 * see the machine's zone again. Table-driven cases run under SCOPED_TRACE, so a failure names its
 * input. The line tests build records at a fixed instant with a 60 minute offset and compare them
 * with exact strings.
 */
#include "history/HistorySearch.h"

#include "core/PortTraceLine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

namespace tessaline {
namespace {

// Runs the test in a fixed time zone, restoring the machine's afterwards.
class TZoneScope {
public:
    // The old TZ value is copied into a string before setenv runs, because setenv may invalidate
    // the pointer getenv returned.
    explicit TZoneScope(const char* Zone) {
        const char* Old = std::getenv("TZ");
        FHad = Old != nullptr;
        if (Old)
            FOld = Old;
        setenv("TZ", Zone, 1);
        // tzset makes the C library read TZ again. Without it, conversions could go on using the
        // previous zone.
        tzset();
    }
    // If TZ had no value before, it is unset rather than set to an empty string. An empty TZ means
    // UTC, not the machine's zone.
    ~TZoneScope() {
        if (FHad)
            setenv("TZ", FOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool FHad = false;
    std::string FOld;
};

// 2026-12-12 14:03:05.250 UTC.
constexpr int64_t Instant = 1797084185250;

TEST(HistoryTimeTest, IsoTimesInTheLocalZoneOrWithTheirOwnOffset) {
    // A POSIX rule: standard time one hour east of UTC, with the sign written inverted. Summer
    // time runs from the last Sunday of March at 02:00 to the last Sunday of October at 03:00.
    TZoneScope Zone("CET-1CEST,M3.5.0,M10.5.0/3");
    struct TCase {
        const char* Text;
        std::optional<int64_t> Expected;
    };
    // A date with no time means local midnight. That is Instant minus 14:03:05.250 of UTC time of
    // day, minus one more hour for the +1 zone. An explicit Z or offset overrides the zone.
    // Single-digit minutes, two-digit fractions, offsets without minutes, trailing text and
    // two-digit years are rejected.
    const TCase Cases[] = {
        {"2026-12-12T15:03:05.250", Instant},
        {"2026-12-12 15:03:05.250", Instant},
        {"2026-12-12T15:03", Instant - 5250},
        {"2026-12-12", Instant - (14 * 3600 + 3 * 60 + 5) * 1000LL - 250 - 3600000},
        {"2026-12-12T14:03:05.250Z", Instant},
        {"2026-12-12T16:03:05.250+02:00", Instant},
        {"2026-12-12T12:03:05.250-0200", Instant},
        {"2026-07-01T12:00", 1782900000000}, // summer time: UTC+2
        {"2024-02-29", 1709161200000},
        {"2026-02-29", std::nullopt},
        {"2026-13-01", std::nullopt},
        {"2026-12-12T24:00", std::nullopt},
        {"2026-12-12T15:3", std::nullopt},
        {"2026-12-12T15:03:05.25", std::nullopt},
        {"2026-12-12T15:03+2", std::nullopt},
        {"2026-12-12T15:03Zx", std::nullopt},
        {"26-12-12", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        EXPECT_EQ(ParseHistoryTime(Case.Text), Case.Expected);
    }
}

TEST(HistoryTimeTest, LocalTimeAndUtcAgreeWithTheZoneAcrossItsChanges) {
    TZoneScope Zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // Winter +60, summer +120 minutes; the same instant comes back.
    for (const int64_t UtcMs : {Instant, int64_t{1782900000000}}) {
        SCOPED_TRACE(UtcMs);
        const TDateTime Local = SystemTimeToDateTime(
            std::chrono::system_clock::time_point(std::chrono::milliseconds(UtcMs)));
        // The round trip through local time must give back the same millisecond in both winter and
        // summer.
        EXPECT_EQ(LocalDateTimeToUtcMs(Local), UtcMs);
        const int32_t Offset = LocalOffsetMinutes(Local, UtcMs);
        EXPECT_EQ(Offset, UtcMs == Instant ? 60 : 120);
        // Rebuilding the local time from the UTC instant and the offset must agree with the direct
        // conversion, within a 1e-9 tolerance.
        EXPECT_NEAR(UtcMsToLocalDateTime(UtcMs, Offset), Local, 1e-9);
    }
}

// Every local minute of the six hours around each change of 2026 in Berlin
// (clocks forward at 02:00 on 29 March, back at 03:00 on 25 October) is the
// instant the C library's own conversion of that local time gives; in the
// repeated hour either of its two instants, the same for a whole quarter
// hour. A zone set in the middle is followed at once, and so is the return.
TEST(HistoryTimeTest, LocalTimesAroundTheZonesChangesAreTheCLibrarysInstants) {
    using namespace std::chrono;
    // A named zone is read from the system's zone database, unlike the POSIX rule used above.
    TZoneScope Zone("Europe/Berlin");
    const auto LibraryUtcMs = [](TDateTime Local) {
        return duration_cast<milliseconds>(DateTimeToSystemTime(Local).time_since_epoch()).count();
    };
    constexpr int64_t HourMs = 3'600'000;
    struct TCase {
        int Month, Day;
        int64_t WallMidnightMs; // the day's 00:00 as if it were UTC
        int RepeatedHour;       // local, -1: none
    };
    const TCase Cases[] = {{3, 29, 1'774'742'400'000, -1}, {10, 25, 1'792'886'400'000, 2}};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Month);
        std::optional<int64_t> QuarterOffset;
        for (int Minute = 0; Minute < 6 * 60; ++Minute) {
            SCOPED_TRACE(Minute);
            const TDateTime Local =
                EncodeDateTime({2026, Case.Month, Case.Day, Minute / 60, Minute % 60, 7, 250});
            // LocalMs is the wall-clock time taken as if it were UTC, so LocalMs minus Utc is the
            // zone's offset. For example, minute 0 on 29 March gives Utc equal to LocalMs minus
            // one hour.
            const int64_t LocalMs = Case.WallMidnightMs + Minute * 60'000LL + 7'250;
            const int64_t Utc = LocalDateTimeToUtcMs(Local);
            // Every local minute of the repeated hour has two instants. Any one is accepted, but
            // the offset chosen at each quarter hour must hold for the following minutes.
            if (Minute / 60 == Case.RepeatedHour) {
                EXPECT_TRUE(Utc == LocalMs - HourMs || Utc == LocalMs - 2 * HourMs);
                if (Minute % 15 == 0)
                    QuarterOffset = LocalMs - Utc;
                EXPECT_EQ(LocalMs - Utc, QuarterOffset);
                continue;
            }
            EXPECT_EQ(Utc, LibraryUtcMs(Local));
            // Before the change winter time (+1 h) in March and summer time
            // (+2 h) in October; after it, the other one. 02:xx in March does
            // not exist: the library reads it as winter time.
            const bool Before = Minute < (Case.Month == 3 ? 3 : 2) * 60;
            // In October, minutes before 120 are summer time. Minutes 120 to 179 are handled by
            // the repeated-hour branch, and from 180 on it is winter time.
            const bool Summer = (Case.Month == 3) != Before;
            EXPECT_EQ(LocalMs - Utc, (Summer ? 2 : 1) * HourMs);
        }
    }

    const TDateTime Summer = EncodeDateTime({2026, 7, 1, 12, 0, 0, 0});
    EXPECT_EQ(LocalDateTimeToUtcMs(Summer), 1'782'900'000'000);
    {
        // New York is UTC-4 in July, six hours behind Berlin's summer time. The same wall time is
        // therefore six hours later in UTC, and Berlin returns when this scope ends.
        TZoneScope Elsewhere("America/New_York");
        EXPECT_EQ(LocalDateTimeToUtcMs(Summer), 1'782'900'000'000 + 6 * HourMs);
    }
    EXPECT_EQ(LocalDateTimeToUtcMs(Summer), 1'782'900'000'000);
}

THistoryEvent SampleEvent() {
    THistoryEvent E;
    // The quotes check that JSON escapes them.
    E.System = "alpha \"1\"";
    E.Port = "Port 7";
    E.UtcMs = Instant;
    E.OffsetMinutes = 60;
    E.Kind = pmkConversation;
    E.Text = "Prompt Name - /p/a.wav";
    return E;
}

TEST(HistoryLinesTest, EventLinesAreTheTraceCommandsLinesWithSystemAndPrompt) {
    THistoryEvent E = SampleEvent();
    // The log line has quoted, comma-separated fields, a slashed date, whole seconds and CRLF. The
    // JSON line keeps milliseconds and ends with LF.
    EXPECT_EQ(HistoryEventLogLine(E),
              "\"Port 7\",\"2026/12/12\",\"15:03:05\",\"Conv\",\"Prompt Name - /p/a.wav\"\r\n");
    EXPECT_EQ(
        HistoryEventJsonLine(E),
        "{\"System\":\"alpha \\\"1\\\"\",\"Time\":\"2026-12-12T15:03:05.250\",\"Port\":\"Port "
        "7\",\"Kind\":\"Conv\",\"Text\":\"Prompt Name - /p/a.wav\"}\n");
    E.PromptText = "Hello";
    // A non-empty PromptText adds a sixth log field and a final JSON member.
    EXPECT_EQ(HistoryEventLogLine(E), "\"Port 7\",\"2026/12/12\",\"15:03:05\",\"Conv\",\"Prompt "
                                      "Name - /p/a.wav\",\"Hello\"\r\n");
    EXPECT_TRUE(HistoryEventJsonLine(E).ends_with(",\"PromptText\":\"Hello\"}\n"));

    THistoryEvent Call = SampleEvent();
    Call.Kind = pmkCall;
    Call.Text.clear();
    Call.Trunk = 9;
    Call.CallingNumber = "2001";
    // A call event must print exactly as the trace command would print the converted port event.
    EXPECT_EQ(HistoryEventLogLine(Call), PortTraceLine("Port 7", HistoryEventToPortEvent(Call)));
    EXPECT_NE(HistoryEventJsonLine(Call).find("\"Trunk\":9,"), std::string::npos);
}

TEST(HistoryLinesTest, CallLinesHoldTheSummary) {
    THistoryCall C;
    C.System = "alpha";
    C.Port = "Port 7";
    C.StartUtcMs = Instant;
    C.EndUtcMs = Instant + 95500;
    C.OffsetMinutes = 60;
    C.Trunk = 3;
    C.CallingNumber = "2001";
    C.DialedNumber = "5000";
    C.Reason = 2;
    C.Origin = 1;
    C.LastState = "Menu";
    C.PromptsPlayed = 4;
    C.HowEnded = THistoryCallEnd::Ended;
    // The 95500 ms duration is written as whole seconds ("95") in the log line and as 95.500 in
    // JSON. The empty forwarded number still takes its own field.
    EXPECT_EQ(HistoryCallLogLine(C),
              "\"alpha\",\"Port 7\",\"2026/12/12\",\"15:03:05\",\"2026/12/12\",\"15:04:40\",\"95\","
              "\"3\",\"2001\",\"5000\",\"\",\"2\",\"1\",\"Menu\",\"4\",\"ended\"\r\n");
    EXPECT_EQ(HistoryCallJsonLine(C),
              "{\"System\":\"alpha\",\"Port\":\"Port 7\",\"Start\":\"2026-12-12T15:03:05.250\","
              "\"End\":\"2026-12-12T15:04:40.750\",\"Duration\":95.500,\"Trunk\":3,"
              "\"CallingNumber\":\"2001\",\"DialedNumber\":\"5000\",\"ForwardedNumber\":\"\","
              "\"Reason\":2,\"Origin\":1,\"LastState\":\"Menu\",\"PromptsPlayed\":4,"
              "\"HowEnded\":\"ended\"}\n");
}

} // namespace
} // namespace tessaline
