// A port event as one line of JSON (JSON Lines): what the headless trace
// command writes for programs to read. Qt-free.
#pragma once

#include "core/PortMonitorEvent.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaline {

// One object and "\n". Fields under the event's own names: "Time" (local
// time, ISO 8601 with milliseconds: "2026-12-12T20:15:03.127"), "Port",
// "Kind" (the short name: "Appl", "Disp", "Conv", "Call") and "Text" (empty
// for call events, as in the log); a call event adds "Trunk", "DialedNumber", "CallingNumber",
// "ForwardedNumber", "Reason", "Origin" (numbers as JSON numbers) and "CallEnded" (true/false).
std::string PortTraceJsonLine(const std::string& PortName, const TPortMonitorEvent& Event);

// Appends Bytes as a quoted JSON string. Port texts are 8-bit bytes, JSON is
// UTF-8: a well-formed UTF-8 sequence is kept, and every byte that is not part
// of one is read as Latin-1 (the character with the byte's value), as the user
// interface shows such bytes; so no byte is lost and the output is always
// valid UTF-8. Quotes and backslashes are escaped, and so are the control
// characters (U+0000-U+001F as \b \f \n \r \t or \u00xx, U+007F-U+009F as
// \u00xx) so that a line stays one line and shows what the server sent.
void AppendJsonString(std::string& Out, std::string_view Bytes);

// Appends the name part of an object's field, `,"Name":`; the first field
// opens the object instead: `{"Name":`.
void AppendJsonName(std::string& Out, const char* Name, bool First = false);

// Length of the well-formed UTF-8 sequence at the start of Bytes; 0 when its
// first byte begins none (overlong forms, surrogates and code points above
// U+10FFFF are not well-formed).
size_t WellFormedUtf8Length(std::string_view Bytes);

} // namespace tessaline
