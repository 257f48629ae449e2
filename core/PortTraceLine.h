// The trace log's line and file name: one comma-separated line per logged
// port event, and the name of a log file made from its creation time. Qt-free,
// so the application's log writer and the headless trace command write the
// same bytes.
#pragma once

#include "core/PortMonitorEvent.h"

#include <string>

namespace tessaline {

// "port","yyyy/mm/dd","hh:nn:ss","Kind","text" and CR LF. The port name and the
// text go in unchanged, quotes, commas and line breaks included (the log is
// read by people and by tools that take the last field up to the line end).
// Call events carry an empty text. The date and time separators are "/" and
// ":": the system has no separators of its own to take them from.
std::string PortTraceLine(const std::string& PortName, const TPortMonitorEvent& Event);
// The same line with the system's name as a first field ("system","port",...),
// for a log that holds ports of the same name from several systems. The text
// stays last, so readers that take it up to the line end still can.
std::string PortTraceLineWithSystem(const std::string& SystemName, const std::string& PortName,
                                    const TPortMonitorEvent& Event);

// Folder + "TSL_yyyymmdd_hhnnss.csv" for the creation time; a "/" is inserted
// when the folder does not end with one, so the file lies inside the folder.
// An empty folder gives the bare name (the current folder).
std::string PortTraceLogFileName(const std::string& Folder, TDateTime Created);

} // namespace tessaline
