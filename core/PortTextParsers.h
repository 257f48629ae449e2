// The text rules behind the port item's parsers: trimming as the server's
// texts need it, the canonical form of a played prompt's file path, and the
// one reading of an event's text that every listener shares.
#pragma once

#include <string>
#include <string_view>

namespace tessaline {

class TCustomPortItem;
struct TPortEventTexts;
struct TPortMonitorEvent;

// Removes leading and trailing blanks and control characters (bytes up to 32).
std::string TrimText(std::string_view Text);

// The text without the first occurrence of Marker, trimmed. (Trimming before
// the removal as well changes nothing, except that a marker standing last
// would lose its blank and survive; so the removal comes first.)
std::string RemoveMarker(std::string_view Text, std::string_view Marker);

// Canonical form of a prompt path as servers write it. Backslash paths (a
// remote server sends "C:\...") follow the drive rules: the prefix is "X:\"
// when the first "\" directly follows the first ":", else everything up to the
// first ":". A path without any "\" is a path of the local server: "/"
// separates, and a leading "/" is the absolute prefix. "." segments and empty
// segments go; ".." goes with the segment before it. Without an absolute
// prefix the first segment, and every segment right after a "..", stay as
// written, so leading ".." segments survive. Nothing left and no prefix: ".".
std::string CanonicalPromptPath(std::string_view Path);

// Fills Event.Texts through the port's own parsers (idle text, state, prompt,
// stream) and marks them read; a named stream's path is StreamFolder and its
// name. A call event keeps them empty. Called once per event on the monitor's
// generator thread; Port is the event's port.
void ParseEventTexts(TCustomPortItem& Port, TPortMonitorEvent& Event,
                     const std::string& StreamFolder = {});

// The event's texts as the generator thread read them; an event made by hand
// (a replayed port state, a test) is read here into Spare. Every reader (the
// monitor's handlers, the trace window, the log readers) takes them from here.
const TPortEventTexts& EventTexts(const TPortMonitorEvent& Event, TPortEventTexts& Spare);

} // namespace tessaline
