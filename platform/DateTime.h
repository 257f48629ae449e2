// The date-time type: a double counting days since 1899-12-30, its fraction the
// local time of day. Converts to and from the system clock and formats.
// For days before 1899-12-30 the integer part is the (negative) day and the
// magnitude of the fraction is the time of day, so -1.25 is 1899-12-29 06:00.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tessaline {

using TDateTime = double;

struct TDateTimeParts {
    int Year = 1899, Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

constexpr double MSecsPerDay = 86400000.0;

TDateTime EncodeDateTime(const TDateTimeParts& Parts);
// Splits to the nearest millisecond. A value outside 0001-01-01..9999-12-31 or
// not a number decodes as 1899-12-30 00:00 (the default parts).
TDateTimeParts DecodeDateTime(TDateTime Value);

// The current local date-time.
TDateTime Now();
TDateTime SystemTimeToDateTime(std::chrono::system_clock::time_point Time);
std::chrono::system_clock::time_point DateTimeToSystemTime(TDateTime Value);

// Formats with the tokens yyyy, yy, m, mm (minutes when the letter token before
// them is an hour), d, dd, h, hh, n, nn, s, ss, z, zzz; text in single or double
// quotes and every other character is copied as it stands. "yyyymmdd_hhnnss",
// "yyyy/mm/dd", "hh:nn:ss" and "hh:nn:ss.zzz" are the forms the program uses.
std::string FormatDateTime(const std::string& Format, TDateTime Value);

} // namespace tessaline
