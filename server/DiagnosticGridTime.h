// The value that signals the server's log manager to re-read the trace masks:
// "Diagnostic Grid Time Set", a date-time written as the 8 bytes of a
// little-endian double. The log manager compares it with the time it last
// read the masks, so it must be the current time as the server keeps it: local
// time shifted by the zone's bias in whole hours (UTC for whole-hour zones; a
// half-hour zone keeps its odd half hour, as the server expects).
// Pure functions, any thread; LocalTimeZoneBias reads the process's zone.
#pragma once

#include "platform/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

// Minutes to add to local time to get UTC (negative east of Greenwich),
// daylight saving included when it is in force now; 0 when the zone cannot be
// read.
int32_t LocalTimeZoneBias();

// LocalNow plus (BiasMinutes / 60) hours, the division truncating toward zero:
// a bias of -330 minutes gives 5 hours behind LocalNow.
TDateTime DiagnosticGridTime(TDateTime LocalNow, int32_t BiasMinutes);

// The 8 bytes of Value, least significant first.
std::string DiagnosticGridTimeBytes(TDateTime Value);
// The date-time of 8 such bytes; nothing for another length.
std::optional<TDateTime> DecodeDiagnosticGridTime(std::string_view Bytes);

} // namespace tessaline
