/*
 * Tests the date and time value: encoding calendar parts into a double whose integer part counts
 * days from 1899-12-30 and whose fraction, without its sign, is the time of day, decoding it back
 * with rounding to the nearest millisecond, formatting it with pattern tokens, and converting to
 * and from the system clock in a fixed local zone. Values outside the calendar are expected to
 * decode and format as the base date.
 */
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

namespace tessaline {
namespace {

// The fixed-width text lets whole dates compare as one string and shows every field when a case
// fails.
std::string Show(const TDateTimeParts& P) {
    char Text[64];
    std::snprintf(Text, sizeof Text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", P.Year, P.Month, P.Day,
                  P.Hour, P.Minute, P.Second, P.Millisecond);
    return Text;
}

// Values are compared exactly only where the double is exact; for the other cases only the round
// trip is checked. Before the base day the integer part is the day and the fraction the time:
// -1.25 is 1899-12-29 06:00, and -2.75 is 1899-12-28 18:00.
TEST(DateTimeTest, EncodeAndDecodeRoundTrip) {
    struct TCase {
        TDateTimeParts Parts;
        std::optional<double> Value; // where the value is exact
    };
    const TCase Cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0},     {{1899, 12, 30, 18, 0, 0, 0}, 0.75},
        {{1899, 12, 29, 6, 0, 0, 0}, -1.25},   {{1899, 12, 28, 18, 0, 0, 0}, -2.75},
        {{1900, 1, 1, 0, 0, 0, 0}, 2.0},       {{1970, 1, 1, 0, 0, 0, 0}, 25569.0},
        {{2000, 2, 29, 12, 0, 0, 0}, 36585.5}, {{1600, 2, 29, 18, 0, 0, 0}, -109512.75},
        {{1, 1, 1, 0, 0, 0, 0}, -693593.0},    {{2026, 3, 7, 9, 5, 4, 45}, {}},
        {{2026, 12, 31, 23, 59, 59, 999}, {}}, {{1850, 7, 1, 23, 59, 59, 999}, {}},
        {{9999, 12, 31, 23, 59, 59, 999}, {}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(Show(C.Parts));
        const TDateTime Value = EncodeDateTime(C.Parts);
        if (C.Value) {
            EXPECT_EQ(Value, *C.Value);
        }
        EXPECT_EQ(Show(DecodeDateTime(Value)), Show(C.Parts));
    }
}

TEST(DateTimeTest, DecodeRoundsToTheNearestMillisecond) {
    // One step of Ms is a millisecond, so 86399999.6 * Ms is 0.4 ms short of a whole day and
    // rounds to the next midnight, while 86399999.4 * Ms stays at 23:59:59.999.
    constexpr double Ms = 1.0 / MSecsPerDay;
    struct TCase {
        const char* Name;
        double Value;
        const char* Parts;
    };
    const TCase Cases[] = {
        {"just under a millisecond boundary", 46088 + 86399999.4 * Ms, "2026-03-07 23:59:59.999"},
        {"rounds up to the next day", 46088 + 86399999.6 * Ms, "2026-03-08 00:00:00.000"},
        {"rounds up within the day", 46088 + 45296789.7 * Ms, "2026-03-07 12:34:56.790"},
        // Before 1899-12-30 the integer part is the day; its next day is
        // one nearer to zero.
        {"negative day rounds up to the next day", -1 - 86399999.6 * Ms, "1899-12-30 00:00:00.000"},
        {"earlier negative day", -109512 - 86399999.6 * Ms, "1600-03-01 00:00:00.000"},
        {"base day rounds up to the next day", -86399999.6 * Ms, "1899-12-31 00:00:00.000"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(Show(DecodeDateTime(C.Value)), C.Parts);
    }
}

// NaN, both infinities, values far past the calendar, the day after 9999-12-31 (2958466) and the
// day before 0001-01-01 (-693594) all decode and format as the base date rather than failing.
TEST(DateTimeTest, ValuesOutsideTheCalendarDecodeAsTheBaseDate) {
    const double Cases[] = {std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            1e300,
                            -1e300,
                            9.3e18,
                            2958466.0,
                            -693594.0};
    for (const double Value : Cases) {
        SCOPED_TRACE(Value);
        EXPECT_EQ(Show(DecodeDateTime(Value)), "1899-12-30 00:00:00.000");
        EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn:ss", Value), "1899/12/30 00:00:00");
    }
}

// Quoted text in single or double quotes is copied without its quotes, and an unclosed quote runs
// to the end; single letters give unpadded numbers; m right after an hour is the minute; z and zz
// both give the whole millisecond count; and tokens ignore letter case.
TEST(DateTimeTest, FormatsTheProgramsFormsAndQuotedText) {
    const TDateTime Value = EncodeDateTime({2026, 3, 7, 9, 5, 4, 45});
    struct TCase {
        const char* Format;
        const char* Text;
    };
    const TCase Cases[] = {
        {"hh:nn:ss.zzz", "09:05:04.045"},
        {"hh:nn:ss", "09:05:04"},
        {"yyyy/mm/dd", "2026/03/07"},
        {"yyyymmdd_hhnnss", "20260307_090504"},
        {"'Log of' yyyy", "Log of 2026"},
        {"\"at\" h:n:s", "at 9:5:4"},
        {"'hh:nn' hh", "hh:nn 09"},
        {"'open", "open"},
        {"d/m/yy", "7/3/26"},
        {"hh:mm", "09:05"},             // m after an hour is the minute
        {"hh:nn dd/mm", "09:05 07/03"}, // ... but not after another token
        {"z", "45"},
        {"zz", "45"},
        {"HH:NN:SS", "09:05:04"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Format);
        EXPECT_EQ(FormatDateTime(C.Format, Value), C.Text);
    }
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn:ss.zzz", 0.0), "1899/12/30 00:00:00.000");
    // 1600-02-29 exists because 1600 is a century year divisible by 400.
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn", -109512.75), "1600/02/29 18:00");
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd", -693593.0), "0001/01/01");
}

// Conversions to and from the system clock use the local zone, so each case
// fixes one (POSIX zone strings need no zone database).
class SystemTimeTest : public testing::TestWithParam<const char*> {
protected:
    // TZ is saved so TearDown can put the process's zone back; tzset makes the C library read TZ
    // again after each change.
    void SetUp() override {
        if (const char* Old = std::getenv("TZ"))
            FSaved = Old;
        setenv("TZ", GetParam(), 1);
        tzset();
    }
    void TearDown() override {
        if (FSaved)
            setenv("TZ", FSaved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> FSaved;
};

// Each time, including those before 1970 whose epoch count is negative, must come back to the same
// millisecond after a trip through TDateTime.
TEST_P(SystemTimeTest, RoundTripsToTheMillisecond) {
    using namespace std::chrono;
    const sys_time<milliseconds> Times[] = {
        sys_days{2026y / 12 / 12} + 13h + 14min + 15s + 678ms,
        sys_days{2026y / 3 / 7} + 23h + 59min + 59s + 999ms,
        sys_days{1970y / 1 / 1},
        sys_days{1969y / 12 / 31} + 23h + 59min + 59s + 999ms,
        sys_days{1960y / 6 / 15} + 1h + 2min + 3s + 4ms,
    };
    for (const auto& Time : Times) {
        SCOPED_TRACE(Time.time_since_epoch().count());
        const TDateTime Value = SystemTimeToDateTime(Time);
        EXPECT_EQ(time_point_cast<milliseconds>(DateTimeToSystemTime(Value)), Time);
    }
}

TEST_P(SystemTimeTest, GivesTheLocalDateAndTime) {
    using namespace std::chrono;
    const sys_time<milliseconds> Time = sys_days{1969y / 12 / 31} + 23h + 59min + 59s + 999ms;
    const std::string Zone = GetParam();
    // In IST-5:30, where the POSIX minus means east of UTC, the last millisecond of 1969 is
    // 05:29:59.999 the next day.
    const char* Expected = Zone == "UTC0" ? "1969-12-31 23:59:59.999" : "1970-01-01 05:29:59.999";
    EXPECT_EQ(Show(DecodeDateTime(SystemTimeToDateTime(Time))), Expected);

    // Now is placed between two clock readings converted the same way, so it must lie between them
    // in any zone.
    const TDateTime Before = SystemTimeToDateTime(system_clock::now());
    const TDateTime Current = Now();
    const TDateTime After = SystemTimeToDateTime(system_clock::now());
    EXPECT_LE(Before, Current);
    EXPECT_LE(Current, After);
}

INSTANTIATE_TEST_SUITE_P(Zones, SystemTimeTest, testing::Values("UTC0", "IST-5:30"),
                         [](const auto& Info) {
                             // Test names allow only letters, digits and underscores, so the zone
                             // strings with their minus and colon are replaced by readable names.
                             return std::string(Info.param[0] == 'U' ? "Utc" : "PlusFiveThirty");
                         });

} // namespace
} // namespace tessaline
