// The trace log's line and file name.
#include "core/PortTraceLine.h"

namespace tessaline {

std::string PortTraceLine(const std::string& PortName, const TPortMonitorEvent& Event) {
    // Joined by hand rather than through Format: a text may hold NUL bytes,
    // and every byte of it belongs in the log.
    const std::string_view Text = Event.Kind == pmkCall ? std::string_view() : Event.Text;
    std::string Line;
    Line.reserve(PortName.size() + Text.size() + 40);
    Line += '"';
    Line += PortName;
    Line += "\",\"";
    Line += FormatDateTime("yyyy/mm/dd", Event.Time);
    Line += "\",\"";
    Line += FormatDateTime("hh:nn:ss", Event.Time);
    Line += "\",\"";
    Line += PortMessageKindShortName(Event.Kind);
    Line += "\",\"";
    Line += Text;
    Line += "\"\r\n";
    return Line;
}

std::string PortTraceLineWithSystem(const std::string& SystemName, const std::string& PortName,
                                    const TPortMonitorEvent& Event) {
    return '"' + SystemName + "\"," + PortTraceLine(PortName, Event);
}

std::string PortTraceLogFileName(const std::string& Folder, TDateTime Created) {
    std::string Name = Folder;
    if (!Name.empty() && Name.back() != '/')
        Name += '/';
    return Name + "TSL_" + FormatDateTime("yyyymmdd_hhnnss", Created) + ".csv";
}

} // namespace tessaline
