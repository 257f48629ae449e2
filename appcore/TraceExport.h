// Export of trace lines and calls to a file a spreadsheet or a program
// reads: CSV (RFC 4180, with a header row) or JSON Lines. Trace lines carry
// the fields the headless trace command writes; calls carry the calls view's
// columns. Port texts are 8-bit bytes and the files are UTF-8: well-formed
// UTF-8 is kept, any other byte is read as Latin-1, so no byte is lost.
// Qt-free.
#pragma once

#include "appcore/TraceLine.h"
#include "core/PortMonitorEvent.h"
#include "history/HistoryRecord.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

enum class TExportFormat : uint8_t { Csv, JsonLines };

// JSON Lines for a name ending in ".jsonl", ".ndjson" or ".json" (letter case
// ignored), CSV otherwise.
TExportFormat ExportFormatOfFileName(std::string_view FileName);

// One port event of the named port.
struct TExportEvent {
    std::string Port;
    TPortMonitorEvent Event;
};

// The events in order. CSV columns: Time, Port, Kind, Text, Trunk,
// DialedNumber, CallingNumber, ForwardedNumber, Reason, Origin, CallEnded;
// the last seven are empty for a message event.
std::string TraceExportText(TExportFormat Format, const std::vector<TExportEvent>& Events);

class TCallsTable;

// The port events behind a trace window's lines (given in tree order) of the
// named system's port. A message line is its event; a prompt's text line that
// repeats the line before it is left out, and one that took the place of its
// line ("ReplaceText") is that conversation event. A new call's header is its
// call event, with the numbers the calls table holds for the call that began
// on the port at that time. The header of an empty window, a header whose
// call the table no longer holds and the server and lost-event lines stand
// for no event and are left out.
std::vector<TExportEvent> TraceLinesAsEvents(const std::string& System, const std::string& Port,
                                             const std::vector<const TDataLineObj*>& Lines,
                                             const TCallsTable& Calls);

// How long the call lasted, or lasts so far when it is still open at NowUtcMs.
int64_t CallDurationMs(const THistoryCall& Call, int64_t NowUtcMs);

// The calls in order, with System, Port, Start, End (local time, ISO 8601
// with milliseconds), DurationMs, CallingNumber, DialedNumber,
// ForwardedNumber, Trunk, Reason, Origin, LastState, PromptsPlayed and
// HowEnded ("open", "ended", "next call", "interrupted").
std::string CallsExportText(TExportFormat Format, const std::vector<THistoryCall>& Calls,
                            int64_t NowUtcMs);

// The name an export is written to: Name as it is when it ends in one of the
// endings ExportFormatOfFileName knows, otherwise with the chosen format's
// ending (".csv" or ".jsonl") added. The save dialog asks about replacing
// this name, never the one typed before it was completed.
std::string ExportFileNameWithEnding(std::string_view Name, TExportFormat Chosen);

// One CSV field, the one writer of every field of every CSV export: quoted
// when it holds a comma, a quote or a line break (quotes doubled), its bytes
// as UTF-8. A field a spreadsheet would run as a formula (one beginning with
// "=", "+", "-", "@", a tab or a carriage return) gets a leading "'" and is
// quoted, as spreadsheet programs advise, so it shows as the text it is; a
// plain number ("+4930123456", "-5", "-1.5": digits with an optional sign
// and an optional "." fraction) is kept as it is.
void AppendCsvField(std::string& Out, std::string_view Bytes);

// Writes Text to FileName in one step (the old file stays whole when it
// fails). Exports hold callers' numbers: a new file is readable by its owner
// only (0600); a replaced one keeps the narrower of its own mode and 0600.
// Raises Exception naming the file and the reason.
void WriteExportFile(const std::string& FileName, const std::string& Text);

} // namespace tessaline
