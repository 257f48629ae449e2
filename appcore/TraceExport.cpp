/*
 * Turns a trace window's lines and the calls table into export text and writes it out.
 * TraceLinesAsEvents maps window lines to port events using one snapshot of the port's calls;
 * TraceExportText and CallsExportText then write those events or calls as CSV or JSON Lines, with
 * the format taken from the file name by ExportFormatOfFileName. Every CSV field goes through
 * AppendCsvField, which handles quoting and formula guarding and passes the bytes through
 * AppendUtf8. WriteExportFile writes the finished text in one step.
 */
#include "appcore/TraceExport.h"

#include "appcore/CallsTable.h"
#include "core/PortTraceLineJson.h"
#include "platform/AsciiText.h"
#include "platform/AtomicFile.h"
#include "platform/DateTime.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace tessaline {

namespace {

// Used for trace times and for call start and end, so both exports show times the same way, with
// milliseconds.
constexpr const char* TimeFormat = "yyyy-mm-dd'T'hh:nn:ss.zzz";

// All three endings give JSON Lines, including ".json", even though the content is one object per
// line rather than one array.
constexpr std::array<std::string_view, 3> JsonEndings{".jsonl", ".ndjson", ".json"};

// Copies each well-formed UTF-8 sequence unchanged; a byte that starts no such sequence is taken
// as Latin-1 and written as its two-byte UTF-8 form, so no input byte is dropped.
void AppendUtf8(std::string& Out, std::string_view Bytes) {
    size_t I = 0;
    while (I < Bytes.size()) {
        const size_t Length = WellFormedUtf8Length(Bytes.substr(I));
        if (Length > 0) {
            Out.append(Bytes.substr(I, Length));
            I += Length;
            continue;
        }
        // For example, a lone byte 0xE9 becomes 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) =
        // 0xA9.
        const auto Byte = static_cast<unsigned char>(Bytes[I++]); // Latin-1
        Out += static_cast<char>(0xC0 | (Byte >> 6));
        Out += static_cast<char>(0x80 | (Byte & 0x3F));
    }
}

// Uses the call's own stored offset, so a call reads in the local time in which it was recorded,
// whatever zone the export runs in.
std::string LocalTimeText(int64_t UtcMs, int32_t OffsetMinutes) {
    return FormatDateTime(TimeFormat, UtcMsToLocalDateTime(UtcMs, OffsetMinutes));
}

// Accepts one optional sign, then digits, then optionally "." and more digits. "-5" passes because
// a missing fraction counts as "0", while "-1." (empty fraction), "+" (empty whole part) and
// "1.2.3" (fraction holds a ".") fail.
bool IsPlainNumber(std::string_view Text) {
    if (!Text.empty() && (Text[0] == '+' || Text[0] == '-'))
        Text.remove_prefix(1);
    const size_t Point = Text.find('.');
    const std::string_view Whole = Text.substr(0, Point);
    const std::string_view Fraction =
        Point == std::string_view::npos ? std::string_view("0") : Text.substr(Point + 1);
    const auto Digits = [](std::string_view Part) {
        return !Part.empty() &&
               std::all_of(Part.begin(), Part.end(), [](char C) { return C >= '0' && C <= '9'; });
    };
    return Digits(Whole) && Digits(Fraction);
}

// What spreadsheet programs start a formula with when they open a CSV file;
// a number's sign only reads as one when more than the number follows.
bool RunsAsFormula(std::string_view Field) {
    if (Field.empty())
        return false;
    switch (Field[0]) {
    case '=':
    case '@':
    case '\t':
    case '\r':
        return true;
    // "+4930123456" and "-1.5" stay as plain text, while "-A1" or "+1+2" are treated as formulas.
    case '+':
    case '-':
        return !IsPlainNumber(Field);
    default:
        return false;
    }
}

// CRLF ends every record, the header included, as RFC 4180 specifies.
void AppendCsvLineEnd(std::string& Out) {
    Out += "\r\n";
}

// This order must match the field order in AppendTraceCsvLine; the two must change together.
constexpr std::array<const char*, 11> TraceColumns{
    "Time",   "Port",         "Kind",          "Text",
    "Trunk",  "DialedNumber", "CallingNumber", "ForwardedNumber",
    "Reason", "Origin",       "CallEnded"};

// This order must match AppendCallCsvLine and the field names written by AppendCallJsonLine.
constexpr std::array<const char*, 14> CallColumns{
    "System",          "Port",  "Start",  "End",    "DurationMs", "CallingNumber", "DialedNumber",
    "ForwardedNumber", "Trunk", "Reason", "Origin", "LastState",  "PromptsPlayed", "HowEnded"};

template <size_t N>
void AppendCsvHeader(std::string& Out, const std::array<const char*, N>& Names) {
    for (size_t I = 0; I < N; ++I) {
        if (I > 0)
            Out += ',';
        // Names are written raw rather than through AppendCsvField; they are fixed and hold no
        // comma or quote.
        Out += Names[I];
    }
    AppendCsvLineEnd(Out);
}

void AppendTraceCsvLine(std::string& Out, const TExportEvent& Line) {
    const TPortMonitorEvent& Event = Line.Event;
    AppendCsvField(Out, FormatDateTime(TimeFormat, Event.Time));
    Out += ',';
    AppendCsvField(Out, Line.Port);
    Out += ',';
    AppendCsvField(Out, PortMessageKindShortName(Event.Kind));
    Out += ',';
    // A message event fills Text and then 7 empty fields; a call event leaves Text empty and fills
    // the other 7, so every row has 11 fields.
    if (Event.Kind != pmkCall) {
        AppendCsvField(Out, Event.Text);
        Out += ",,,,,,,";
    } else {
        Out += ',';
        AppendCsvField(Out, NumberToText(Event.Trunk));
        Out += ',';
        AppendCsvField(Out, Event.DialedNumber);
        Out += ',';
        AppendCsvField(Out, Event.CallingNumber);
        Out += ',';
        AppendCsvField(Out, Event.ForwardedNumber);
        Out += ',';
        AppendCsvField(Out, NumberToText(Event.Reason));
        Out += ',';
        AppendCsvField(Out, NumberToText(Event.Origin));
        // Written raw because true and false never need quoting.
        Out += Event.CallEnded ? ",true" : ",false";
    }
    AppendCsvLineEnd(Out);
}

void AppendCallCsvLine(std::string& Out, const THistoryCall& Call, int64_t NowUtcMs) {
    AppendCsvField(Out, Call.System);
    Out += ',';
    AppendCsvField(Out, Call.Port);
    Out += ',';
    AppendCsvField(Out, LocalTimeText(Call.StartUtcMs, Call.OffsetMinutes));
    Out += ',';
    AppendCsvField(Out, LocalTimeText(Call.EndUtcMs, Call.OffsetMinutes));
    Out += ',';
    // Uses NowUtcMs so that a call still open shows how long it has lasted so far.
    AppendCsvField(Out, NumberToText(CallDurationMs(Call, NowUtcMs)));
    for (const std::string* Number :
         {&Call.CallingNumber, &Call.DialedNumber, &Call.ForwardedNumber}) {
        Out += ',';
        AppendCsvField(Out, *Number);
    }
    for (const int32_t Value : {Call.Trunk, Call.Reason, Call.Origin}) {
        Out += ',';
        AppendCsvField(Out, NumberToText(Value));
    }
    Out += ',';
    AppendCsvField(Out, Call.LastState);
    Out += ',';
    AppendCsvField(Out, NumberToText(Call.PromptsPlayed));
    Out += ',';
    AppendCsvField(Out, HistoryCallEndName(Call.HowEnded));
    AppendCsvLineEnd(Out);
}

// No "{" is written here, so the first name, the one passed true, must open the object; the "}\n"
// at the end closes it. Numbers go out bare, and texts go through AppendJsonString.
void AppendCallJsonLine(std::string& Out, const THistoryCall& Call, int64_t NowUtcMs) {
    AppendJsonName(Out, "System", true);
    AppendJsonString(Out, Call.System);
    AppendJsonName(Out, "Port");
    AppendJsonString(Out, Call.Port);
    AppendJsonName(Out, "Start");
    AppendJsonString(Out, LocalTimeText(Call.StartUtcMs, Call.OffsetMinutes));
    AppendJsonName(Out, "End");
    AppendJsonString(Out, LocalTimeText(Call.EndUtcMs, Call.OffsetMinutes));
    AppendJsonName(Out, "DurationMs");
    Out += NumberToText(CallDurationMs(Call, NowUtcMs));
    AppendJsonName(Out, "CallingNumber");
    AppendJsonString(Out, Call.CallingNumber);
    AppendJsonName(Out, "DialedNumber");
    AppendJsonString(Out, Call.DialedNumber);
    AppendJsonName(Out, "ForwardedNumber");
    AppendJsonString(Out, Call.ForwardedNumber);
    AppendJsonName(Out, "Trunk");
    Out += NumberToText(Call.Trunk);
    AppendJsonName(Out, "Reason");
    Out += NumberToText(Call.Reason);
    AppendJsonName(Out, "Origin");
    Out += NumberToText(Call.Origin);
    AppendJsonName(Out, "LastState");
    AppendJsonString(Out, Call.LastState);
    AppendJsonName(Out, "PromptsPlayed");
    Out += NumberToText(Call.PromptsPlayed);
    AppendJsonName(Out, "HowEnded");
    AppendJsonString(Out, HistoryCallEndName(Call.HowEnded));
    Out += "}\n";
}

} // namespace

TExportFormat ExportFormatOfFileName(std::string_view FileName) {
    // Lowercased, so "X.JSONL" counts as JSON Lines; a name with no ending, or any other ending,
    // gives CSV.
    const std::string Name = AsciiLowerText(FileName);
    for (const std::string_view Ending : JsonEndings)
        if (Name.ends_with(Ending))
            return TExportFormat::JsonLines;
    return TExportFormat::Csv;
}

std::string ExportFileNameWithEnding(std::string_view Name, TExportFormat Chosen) {
    // The typed ending wins over the chosen format: "a.json" stays as it is even when CSV was
    // chosen. "calls" becomes "calls.csv", and "calls.txt" becomes "calls.txt.csv".
    if (ExportFormatOfFileName(Name) == TExportFormat::JsonLines ||
        AsciiLowerText(Name).ends_with(".csv"))
        return std::string(Name);
    return std::string(Name) + (Chosen == TExportFormat::JsonLines ? ".jsonl" : ".csv");
}

void AppendCsvField(std::string& Out, std::string_view Bytes) {
    const bool Formula = RunsAsFormula(Bytes);
    // Formula fields are always quoted, so the added apostrophe stays inside the field.
    const bool Quoted = Formula || Bytes.find_first_of(",\"\r\n") != std::string_view::npos;
    if (!Quoted) {
        AppendUtf8(Out, Bytes);
        return;
    }
    Out += '"';
    if (Formula)
        Out += '\'';
    // Each quote is copied together with the text before it, then written again, which doubles it.
    // For example, a"b becomes "a""b".
    size_t Start = 0;
    for (size_t Quote = Bytes.find('"'); Quote != std::string_view::npos;
         Quote = Bytes.find('"', Start)) {
        AppendUtf8(Out, Bytes.substr(Start, Quote + 1 - Start));
        Out += '"';
        Start = Quote + 1;
    }
    AppendUtf8(Out, Bytes.substr(Start));
    Out += '"';
}

std::string TraceExportText(TExportFormat Format, const std::vector<TExportEvent>& Events) {
    std::string Out;
    // JSON Lines has no header; each event produces one line from PortTraceJsonLine. CSV always
    // starts with the header row, even when there are no events.
    if (Format == TExportFormat::JsonLines) {
        for (const TExportEvent& Line : Events)
            Out += PortTraceJsonLine(Line.Port, Line.Event);
        return Out;
    }
    AppendCsvHeader(Out, TraceColumns);
    for (const TExportEvent& Line : Events)
        AppendTraceCsvLine(Out, Line);
    return Out;
}

std::vector<TExportEvent> TraceLinesAsEvents(const std::string& System, const std::string& Port,
                                             const std::vector<const TDataLineObj*>& Lines,
                                             const TCallsTable& Calls) {
    // The port's calls by their start, as the table holds them at one
    // moment (it changes on other threads meanwhile).
    const std::vector<THistoryCall> PortCalls = Calls.PortCalls(System, Port);
    // Keyed by start time in ms; if two calls share a start time, the later one in PortCalls wins.
    // The pointers stay valid because PortCalls is not changed after this.
    std::unordered_map<int64_t, const THistoryCall*> CallsByStart;
    for (const THistoryCall& Call : PortCalls)
        CallsByStart[Call.StartUtcMs] = &Call;
    std::vector<TExportEvent> Events;
    // The line just before in the list, whether or not it was kept.
    const TDataLineObj* Previous = nullptr;
    for (const TDataLineObj* Line : Lines) {
        TExportEvent Out{Port, {}};
        TPortMonitorEvent& Event = Out.Event;
        Event.Time = Line->Time;
        Event.Text = Line->Message;
        bool Keep = true;
        switch (Line->LineKind) {
        case dlkApplication:
            Event.Kind = pmkApplication;
            break;
        case dlkDisplay:
            Event.Kind = pmkDisplay;
            break;
        case dlkConversation:
            Event.Kind = pmkConversation;
            break;
        case dlkPromptText:
            Event.Kind = pmkConversation;
            // Drops a text line that directly follows its own event line, recognised by the same
            // message and time. A text line that stands alone, or that follows another text line,
            // is kept as a conversation event.
            Keep = !(Previous && Previous->LineKind != dlkPromptText &&
                     Previous->Message == Line->Message && Previous->Time == Line->Time);
            break;
        case dlkCallHeader: {
            // The header's local time, converted to UTC ms, must equal some call's start exactly;
            // a header with no such call produces no event.
            const auto Found = CallsByStart.find(LocalDateTimeToUtcMs(Line->Time));
            Keep = Found != CallsByStart.end();
            if (Keep) {
                const THistoryCall& Call = *Found->second;
                Event.Kind = pmkCall;
                // Cleared because the call fields carry the call's data; the header's message text
                // is not exported.
                Event.Text.clear();
                Event.Trunk = Call.Trunk;
                Event.DialedNumber = Call.DialedNumber;
                Event.CallingNumber = Call.CallingNumber;
                Event.ForwardedNumber = Call.ForwardedNumber;
                Event.Reason = Call.Reason;
                Event.Origin = Call.Origin;
            }
            break;
        }
        default:
            // Server-stopped, server-restarted and lost-event lines, and any other kind, produce
            // no event.
            Keep = false;
            break;
        }
        // Updated even for a dropped line, so the check above always looks at the line directly
        // before.
        Previous = Line;
        if (Keep)
            Events.push_back(std::move(Out));
    }
    return Events;
}

int64_t CallDurationMs(const THistoryCall& Call, int64_t NowUtcMs) {
    // An open call ends at the later of its recorded end and NowUtcMs; a negative length is
    // clamped to 0. With start 1000 and end 4000, an open call at now 6000 lasts 5000, an ended
    // one lasts 3000.
    const int64_t End =
        Call.HowEnded == THistoryCallEnd::Open ? std::max(Call.EndUtcMs, NowUtcMs) : Call.EndUtcMs;
    return std::max<int64_t>(End - Call.StartUtcMs, 0);
}

std::string CallsExportText(TExportFormat Format, const std::vector<THistoryCall>& Calls,
                            int64_t NowUtcMs) {
    std::string Out;
    if (Format == TExportFormat::Csv)
        AppendCsvHeader(Out, CallColumns);
    for (const THistoryCall& Call : Calls) {
        if (Format == TExportFormat::Csv)
            AppendCallCsvLine(Out, Call, NowUtcMs);
        else
            AppendCallJsonLine(Out, Call, NowUtcMs);
    }
    return Out;
}

void WriteExportFile(const std::string& FileName, const std::string& Text) {
    // 0600 is octal: read and write for the owner only.
    WriteFileAtomically(FileName, Text, 0600);
}

} // namespace tessaline
