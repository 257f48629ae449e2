#include "history/HistorySearch.h"

#include "core/PortTraceLine.h"
#include "core/PortTraceLineJson.h"

#include <cctype>
#include <charconv>

namespace tessaline {

namespace {

// Reads exactly Width digits at Pos.
bool ReadDigits(const std::string& Text, size_t& Pos, size_t Width, int& Value) {
    if (Pos + Width > Text.size())
        return false;
    Value = 0;
    for (size_t I = 0; I < Width; ++I) {
        const char C = Text[Pos + I];
        if (C < '0' || C > '9')
            return false;
        Value = Value * 10 + (C - '0');
    }
    Pos += Width;
    return true;
}

bool ReadChar(const std::string& Text, size_t& Pos, char C) {
    if (Pos < Text.size() && Text[Pos] == C) {
        ++Pos;
        return true;
    }
    return false;
}

int DaysInMonth(int Year, int Month) {
    static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool Leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
    return Month == 2 && Leap ? 29 : Days[Month - 1];
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t Y, unsigned M, unsigned D) {
    Y -= M <= 2;
    const int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
    const unsigned Yoe = static_cast<unsigned>(Y - Era * 400);
    const unsigned Doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
    const unsigned Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
    return Era * 146097 + static_cast<int64_t>(Doe) - 719468;
}

std::string LocalIso(int64_t UtcMs, int32_t OffsetMinutes) {
    return FormatDateTime("yyyy-mm-dd'T'hh:nn:ss.zzz", UtcMsToLocalDateTime(UtcMs, OffsetMinutes));
}

void AddField(std::string& Line, const std::string& Value) {
    if (!Line.empty())
        Line += ',';
    Line += '"';
    Line += Value;
    Line += '"';
}

void AddJson(std::string& Line, const char* Name, const std::string& Value) {
    Line += Line.size() > 1 ? ",\"" : "\"";
    Line += Name;
    Line += "\":";
    AppendJsonString(Line, Value);
}

void AddJsonNumber(std::string& Line, const char* Name, int64_t Value) {
    Line += Line.size() > 1 ? ",\"" : "\"";
    Line += Name;
    Line += "\":";
    Line += std::to_string(Value);
}

} // namespace

std::optional<int64_t> ParseHistoryTime(const std::string& Text) {
    size_t Pos = 0;
    TDateTimeParts P;
    if (!ReadDigits(Text, Pos, 4, P.Year) || !ReadChar(Text, Pos, '-') ||
        !ReadDigits(Text, Pos, 2, P.Month) || !ReadChar(Text, Pos, '-') ||
        !ReadDigits(Text, Pos, 2, P.Day))
        return std::nullopt;
    // The machine's clock counts nanoseconds in 64 bits: years beyond its
    // reach (1678-2261) would overflow on the way through the time zone.
    if (P.Year < 1900 || P.Year > 2199 || P.Month < 1 || P.Month > 12 || P.Day < 1 ||
        P.Day > DaysInMonth(P.Year, P.Month))
        return std::nullopt;
    if (ReadChar(Text, Pos, 'T') || ReadChar(Text, Pos, ' ')) {
        if (!ReadDigits(Text, Pos, 2, P.Hour) || !ReadChar(Text, Pos, ':') ||
            !ReadDigits(Text, Pos, 2, P.Minute))
            return std::nullopt;
        if (ReadChar(Text, Pos, ':')) {
            if (!ReadDigits(Text, Pos, 2, P.Second))
                return std::nullopt;
            if (ReadChar(Text, Pos, '.')) {
                if (!ReadDigits(Text, Pos, 3, P.Millisecond))
                    return std::nullopt;
            }
        }
        if (P.Hour > 23 || P.Minute > 59 || P.Second > 59)
            return std::nullopt;
    }
    const int64_t LocalMs =
        DaysFromCivil(P.Year, static_cast<unsigned>(P.Month), static_cast<unsigned>(P.Day)) *
            86400000 +
        ((P.Hour * 60LL + P.Minute) * 60 + P.Second) * 1000 + P.Millisecond;
    if (Pos == Text.size())
        return LocalDateTimeToUtcMs(EncodeDateTime(P));
    if (ReadChar(Text, Pos, 'Z'))
        return Pos == Text.size() ? std::optional<int64_t>(LocalMs) : std::nullopt;
    const bool Minus = Text[Pos] == '-';
    if (!ReadChar(Text, Pos, '+') && !ReadChar(Text, Pos, '-'))
        return std::nullopt;
    int Hours = 0, Minutes = 0;
    if (!ReadDigits(Text, Pos, 2, Hours))
        return std::nullopt;
    ReadChar(Text, Pos, ':');
    if (!ReadDigits(Text, Pos, 2, Minutes) || Pos != Text.size() || Hours > 23 || Minutes > 59)
        return std::nullopt;
    const int64_t OffsetMs = (Hours * 60LL + Minutes) * 60000;
    return Minus ? LocalMs + OffsetMs : LocalMs - OffsetMs;
}

std::string HistoryEventLogLine(const THistoryEvent& Event) {
    std::string Line = PortTraceLine(Event.Port, HistoryEventToPortEvent(Event));
    if (!Event.PromptText.empty())
        Line.insert(Line.size() - 2, ",\"" + Event.PromptText + "\"");
    return Line;
}

std::string HistoryEventJsonLine(const THistoryEvent& Event) {
    std::string Line = PortTraceJsonLine(Event.Port, HistoryEventToPortEvent(Event));
    // The line is "{...}\n": the system leads, the prompt text follows.
    std::string System = "\"System\":";
    AppendJsonString(System, Event.System);
    System += ',';
    Line.insert(1, System);
    if (!Event.PromptText.empty()) {
        std::string Member = ",\"PromptText\":";
        AppendJsonString(Member, Event.PromptText);
        Line.insert(Line.size() - 2, Member);
    }
    return Line;
}

std::string HistoryCallLogLine(const THistoryCall& Call) {
    const TDateTime Start = UtcMsToLocalDateTime(Call.StartUtcMs, Call.OffsetMinutes);
    const TDateTime End = UtcMsToLocalDateTime(Call.EndUtcMs, Call.OffsetMinutes);
    std::string Line;
    AddField(Line, Call.System);
    AddField(Line, Call.Port);
    AddField(Line, FormatDateTime("yyyy/mm/dd", Start));
    AddField(Line, FormatDateTime("hh:nn:ss", Start));
    AddField(Line, FormatDateTime("yyyy/mm/dd", End));
    AddField(Line, FormatDateTime("hh:nn:ss", End));
    AddField(Line, std::to_string(Call.DurationMs() / 1000));
    AddField(Line, std::to_string(Call.Trunk));
    AddField(Line, Call.CallingNumber);
    AddField(Line, Call.DialedNumber);
    AddField(Line, Call.ForwardedNumber);
    AddField(Line, std::to_string(Call.Reason));
    AddField(Line, std::to_string(Call.Origin));
    AddField(Line, Call.LastState);
    AddField(Line, std::to_string(Call.PromptsPlayed));
    AddField(Line, HistoryCallEndName(Call.HowEnded));
    Line += "\r\n";
    return Line;
}

std::string HistoryCallJsonLine(const THistoryCall& Call) {
    std::string Line = "{";
    AddJson(Line, "System", Call.System);
    AddJson(Line, "Port", Call.Port);
    AddJson(Line, "Start", LocalIso(Call.StartUtcMs, Call.OffsetMinutes));
    AddJson(Line, "End", LocalIso(Call.EndUtcMs, Call.OffsetMinutes));
    Line += ",\"Duration\":";
    // Seconds with milliseconds, written without the locale.
    const int64_t Ms = Call.DurationMs();
    Line += std::to_string(Ms / 1000);
    const int64_t Frac = (Ms < 0 ? -Ms : Ms) % 1000;
    Line += '.';
    Line += static_cast<char>('0' + Frac / 100);
    Line += static_cast<char>('0' + Frac / 10 % 10);
    Line += static_cast<char>('0' + Frac % 10);
    AddJsonNumber(Line, "Trunk", Call.Trunk);
    AddJson(Line, "CallingNumber", Call.CallingNumber);
    AddJson(Line, "DialedNumber", Call.DialedNumber);
    AddJson(Line, "ForwardedNumber", Call.ForwardedNumber);
    AddJsonNumber(Line, "Reason", Call.Reason);
    AddJsonNumber(Line, "Origin", Call.Origin);
    AddJson(Line, "LastState", Call.LastState);
    AddJsonNumber(Line, "PromptsPlayed", Call.PromptsPlayed);
    AddJson(Line, "HowEnded", HistoryCallEndName(Call.HowEnded));
    Line += "}\n";
    return Line;
}

} // namespace tessaline
