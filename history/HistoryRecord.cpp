/*
 * Converts port events to history rows and back, and local date-times to UTC milliseconds plus an
 * offset. LocalDateTimeToUtcMs converts the start of the event's local quarter hour through
 * DateTimeToSystemTime and caches the resulting offset per thread, reusing it while the quarter
 * and the zone marks set by tzset stay the same. HistoryEventFromPortEvent stores the UTC instant
 * with the local offset in minutes, and UtcMsToLocalDateTime adds that offset back to rebuild
 * local time.
 */
#include "history/HistoryRecord.h"

#include "core/PortItemBase.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace tessaline {

namespace {

// 1970-01-01 as a date-time.
constexpr double UnixEpochDays = 25569.0;

// Reads the local date-time as if it were UTC: days past 25569 times MSecsPerDay, rounded, so
// 25570.5 gives 129600000.
int64_t LocalMsSinceUnixEpoch(TDateTime Local) {
    return std::llround((Local - UnixEpochDays) * MSecsPerDay);
}

// The zone's offset changes only at whole quarter hours of local time, so one
// conversion per local quarter hour serves every event in it; the cache is per
// thread, so nothing is shared. It starts again when the zone changes, as the
// C library's localtime_r sees it: at tzset() (which mktime calls too), whose
// names and offsets are compared here rather than reading TZ per event.
struct TZoneMark {
    // The defaulted == compares these by address, not by text, together with the two numbers.
    const char* Standard = nullptr;
    const char* Daylight = nullptr;
    long WestSeconds = 0;
    int HasDaylight = 0;
    bool operator==(const TZoneMark&) const = default;
};

TZoneMark CurrentZoneMark() {
    return {tzname[0], tzname[1], timezone, daylight};
}

struct TOffsetCache {
    // No real quarter equals INT64_MIN, so each thread's first conversion always runs.
    int64_t QuarterHour = INT64_MIN;
    int64_t OffsetMs = 0;
    TZoneMark Zone;
};
thread_local TOffsetCache OffsetCache;

} // namespace

const char* HistoryCallEndName(THistoryCallEnd End) {
    switch (End) {
    case THistoryCallEnd::Open:
        return "open";
    case THistoryCallEnd::Ended:
        return "ended";
    case THistoryCallEnd::NextCall:
        return "next call";
    case THistoryCallEnd::Interrupted:
        return "interrupted";
    }
    // Reached only for values outside the enumerators.
    return "";
}

int64_t LocalDateTimeToUtcMs(TDateTime Local) {
    // NaN and infinities map to 0.
    if (!std::isfinite(Local))
        return 0;
    const int64_t LocalMs = LocalMsSinceUnixEpoch(Local);
    constexpr int64_t QuarterMs = 15 * 60 * 1000;
    const int64_t Quarter =
        LocalMs >= 0 ? LocalMs / QuarterMs : (LocalMs - QuarterMs + 1) / QuarterMs;
    if (Quarter != OffsetCache.QuarterHour || !(CurrentZoneMark() == OffsetCache.Zone)) {
        const TDateTime QuarterStart =
            UnixEpochDays + static_cast<double>(Quarter * QuarterMs) / MSecsPerDay;
        const auto Utc = DateTimeToSystemTime(QuarterStart);
        const int64_t UtcMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Utc.time_since_epoch()).count();
        OffsetCache.QuarterHour = Quarter;
        // The offset is the local quarter start minus its UTC instant: at UTC+2 a local quarter
        // starting 12:00 is 10:00 UTC, giving 7200000, which the return subtracts for every time
        // in that quarter.
        OffsetCache.OffsetMs = Quarter * QuarterMs - UtcMs;
        OffsetCache.Zone = CurrentZoneMark(); // as the conversion left it
    }
    return LocalMs - OffsetCache.OffsetMs;
}

TDateTime UtcMsToLocalDateTime(int64_t UtcMs, int32_t OffsetMinutes) {
    // No zone lookup: the stored offset alone rebuilds local time, e.g. UtcMs 0 with +60 minutes
    // gives 25569 + 1/24.
    const int64_t LocalMs = UtcMs + static_cast<int64_t>(OffsetMinutes) * 60000;
    return UnixEpochDays + static_cast<double>(LocalMs) / MSecsPerDay;
}

int32_t LocalOffsetMinutes(TDateTime Local, int64_t UtcMs) {
    const int64_t DiffMs = LocalMsSinceUnixEpoch(Local) - UtcMs;
    // Rounded to whole minutes: a difference of 5400400 ms gives 90.
    return static_cast<int32_t>(std::llround(static_cast<double>(DiffMs) / 60000.0));
}

THistoryEvent HistoryEventFromPortEvent(const std::string& System, const TPortMonitorEvent& Event,
                                        const std::string& PromptText) {
    THistoryEvent Record;
    Record.System = System;
    if (Event.Port)
        Record.Port = Event.Port->GetPortName();
    Record.UtcMs = LocalDateTimeToUtcMs(Event.Time);
    // Derived from the UTC value just computed, so it is the cached offset in whole minutes.
    Record.OffsetMinutes = LocalOffsetMinutes(Event.Time, Record.UtcMs);
    // Kinds outside the known range are stored as application events.
    Record.Kind = Event.Kind < PortMessageKindCount ? Event.Kind : pmkApplication;
    Record.Text = Event.Text;
    Record.PromptText = PromptText;
    Record.Trunk = Event.Trunk;
    Record.DialedNumber = Event.DialedNumber;
    Record.CallingNumber = Event.CallingNumber;
    Record.ForwardedNumber = Event.ForwardedNumber;
    Record.Reason = Event.Reason;
    Record.Origin = Event.Origin;
    Record.CallEnded = Event.CallEnded;
    return Record;
}

TPortMonitorEvent HistoryEventToPortEvent(const THistoryEvent& Event) {
    TPortMonitorEvent Port;
    Port.Kind = Event.Kind;
    Port.Text = Event.Text;
    Port.Time = UtcMsToLocalDateTime(Event.UtcMs, Event.OffsetMinutes);
    Port.Trunk = Event.Trunk;
    Port.DialedNumber = Event.DialedNumber;
    Port.CallingNumber = Event.CallingNumber;
    Port.ForwardedNumber = Event.ForwardedNumber;
    Port.Reason = Event.Reason;
    Port.Origin = Event.Origin;
    Port.CallEnded = Event.CallEnded;
    return Port;
}

size_t HistoryEventBytes(const THistoryEvent& Event) {
    // Counts the struct plus string lengths, not string capacities.
    return sizeof(THistoryEvent) + Event.System.size() + Event.Port.size() + Event.Text.size() +
           Event.PromptText.size() + Event.DialedNumber.size() + Event.CallingNumber.size() +
           Event.ForwardedNumber.size();
}

} // namespace tessaline
