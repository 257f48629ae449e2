#include "platform/DateTime.h"

#include "platform/AsciiText.h"
#include "platform/NumberText.h"

#include <cmath>
#include <ctime>
#include <mutex>

namespace tessaline {

namespace {

// 1899-12-30 counted from 1970-01-01.
constexpr int64_t EpochOffsetDays = -25569;
// 0001-01-01 and 9999-12-31, the range of the calendar.
constexpr double FirstDay = -693593;
constexpr double LastDay = 2958465;

int64_t DaysFromCivil(int Year, int Month, int Day) {
    using namespace std::chrono;
    const sys_days Days{year{Year} / month{static_cast<unsigned>(Month)} /
                        day{static_cast<unsigned>(Day)}};
    return Days.time_since_epoch().count() - EpochOffsetDays;
}

void CivilFromDays(int64_t Days, int& Year, int& Month, int& Day) {
    using namespace std::chrono;
    const year_month_day Ymd{sys_days{days{Days + EpochOffsetDays}}};
    Year = static_cast<int>(Ymd.year());
    Month = static_cast<int>(static_cast<unsigned>(Ymd.month()));
    Day = static_cast<int>(static_cast<unsigned>(Ymd.day()));
}

void AppendNumber(std::string& Out, long Value, int Width) {
    std::string Digits = NumberToText(int64_t{Value < 0 ? -Value : Value});
    if (Value < 0)
        Out += '-';
    if (static_cast<int>(Digits.size()) < Width)
        Out.append(static_cast<size_t>(Width) - Digits.size(), '0');
    Out += Digits;
}

} // namespace

TDateTime EncodeDateTime(const TDateTimeParts& P) {
    const double Days = static_cast<double>(DaysFromCivil(P.Year, P.Month, P.Day));
    const double Time = ((P.Hour * 60.0 + P.Minute) * 60.0 + P.Second) * 1000.0 + P.Millisecond;
    const double Fraction = Time / MSecsPerDay;
    return Days >= 0 ? Days + Fraction : Days - Fraction;
}

TDateTimeParts DecodeDateTime(TDateTime Value) {
    TDateTimeParts P;
    // Values arrive from packets and files: anything outside the calendar's
    // range decodes as the base date instead of overflowing the day count.
    if (!std::isfinite(Value) || Value <= FirstDay - 1 || Value >= LastDay + 1)
        return P;
    double DayPart = std::trunc(Value);
    int64_t Ms = std::llround(std::fabs(Value - DayPart) * MSecsPerDay);
    if (Ms >= static_cast<int64_t>(MSecsPerDay)) {
        // Rounding reached midnight of the next calendar day, which is one day
        // later also before 1899-12-30 (the day is the integer part there).
        Ms -= static_cast<int64_t>(MSecsPerDay);
        DayPart += 1;
    }
    CivilFromDays(static_cast<int64_t>(DayPart), P.Year, P.Month, P.Day);
    P.Millisecond = static_cast<int>(Ms % 1000);
    P.Second = static_cast<int>(Ms / 1000 % 60);
    P.Minute = static_cast<int>(Ms / 60000 % 60);
    P.Hour = static_cast<int>(Ms / 3600000);
    return P;
}

TDateTime SystemTimeToDateTime(std::chrono::system_clock::time_point Time) {
    using namespace std::chrono;
    const auto Ms = duration_cast<milliseconds>(Time.time_since_epoch()).count();
    const std::time_t Seconds = static_cast<std::time_t>(Ms >= 0 ? Ms / 1000 : (Ms - 999) / 1000);
    std::tm Local{};
    localtime_r(&Seconds, &Local);
    TDateTimeParts P;
    P.Year = Local.tm_year + 1900;
    P.Month = Local.tm_mon + 1;
    P.Day = Local.tm_mday;
    P.Hour = Local.tm_hour;
    P.Minute = Local.tm_min;
    P.Second = Local.tm_sec;
    P.Millisecond = static_cast<int>(Ms - static_cast<int64_t>(Seconds) * 1000);
    return EncodeDateTime(P);
}

std::chrono::system_clock::time_point DateTimeToSystemTime(TDateTime Value) {
    const TDateTimeParts P = DecodeDateTime(Value);
    std::tm Local{};
    Local.tm_year = P.Year - 1900;
    Local.tm_mon = P.Month - 1;
    Local.tm_mday = P.Day;
    Local.tm_hour = P.Hour;
    Local.tm_min = P.Minute;
    Local.tm_sec = P.Second;
    Local.tm_isdst = -1;
    std::time_t Seconds;
    {
        // mktime reads the zone again each time (tzset), freeing and copying
        // the C library's zone name; its own lock is invisible to the thread
        // checker, so the threads that record events take this one as well.
        static std::mutex ZoneLock;
        std::lock_guard Guard(ZoneLock);
        Seconds = std::mktime(&Local);
    }
    return std::chrono::system_clock::from_time_t(Seconds) +
           std::chrono::milliseconds(P.Millisecond);
}

TDateTime Now() {
    return SystemTimeToDateTime(std::chrono::system_clock::now());
}

std::string FormatDateTime(const std::string& Format, TDateTime Value) {
    const TDateTimeParts P = DecodeDateTime(Value);
    std::string Out;
    bool AfterHour = false;
    size_t I = 0;
    const auto Run = [&](char C) {
        size_t N = 0;
        while (I + N < Format.size() && AsciiLower(Format[I + N]) == C)
            ++N;
        return N;
    };
    while (I < Format.size()) {
        const char C = AsciiLower(Format[I]);
        if (C == '\'' || C == '"') {
            const size_t End = Format.find(Format[I], I + 1);
            const size_t Stop = End == std::string::npos ? Format.size() : End;
            Out.append(Format, I + 1, Stop - I - 1);
            I = Stop == Format.size() ? Stop : Stop + 1;
            continue;
        }
        size_t N = 0;
        switch (C) {
        case 'y':
            N = Run('y');
            if (N <= 2)
                AppendNumber(Out, P.Year % 100, 2);
            else
                AppendNumber(Out, P.Year, 4);
            break;
        case 'm':
            N = std::min<size_t>(Run('m'), 2);
            AppendNumber(Out, AfterHour ? P.Minute : P.Month, static_cast<int>(N));
            break;
        case 'd':
            N = std::min<size_t>(Run('d'), 2);
            AppendNumber(Out, P.Day, static_cast<int>(N));
            break;
        case 'h':
            N = std::min<size_t>(Run('h'), 2);
            AppendNumber(Out, P.Hour, static_cast<int>(N));
            break;
        case 'n':
            N = std::min<size_t>(Run('n'), 2);
            AppendNumber(Out, P.Minute, static_cast<int>(N));
            break;
        case 's':
            N = std::min<size_t>(Run('s'), 2);
            AppendNumber(Out, P.Second, static_cast<int>(N));
            break;
        case 'z':
            N = Run('z');
            AppendNumber(Out, P.Millisecond, N >= 3 ? 3 : 1);
            break;
        default:
            Out += Format[I];
            N = 1;
            break;
        }
        // "m" means minutes when the letter token before it (separators and
        // quoted text aside) was an hour, as in "hh:mm"; any other letter
        // ends that, so "hh:nn dd/mm" shows the month.
        if (IsAsciiLetter(C))
            AfterHour = C == 'h';
        I += N;
    }
    return Out;
}

} // namespace tessaline
