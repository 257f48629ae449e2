// The system list's texts and commands without a window: the busy share of a
// system's ports, the product-and-version and state texts, what a port's
// status says while its system is not live, how far behind a system is, and
// the switching of one message kind on the ports of one system. Qt-free, so
// the rules are tested without a display. Main thread only (the counts are
// read through the monitor's locked accessors).
#pragma once

#include "core/PortMonitorEvent.h"
#include "server/TolvaTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaline {

class TPortSystem;
enum class TLinkState : uint8_t;

// Whether a system's ports report what they do now. While the link is not up
// or the server is stopped (or not yet running again) the ports' last states
// are old news: the views say so instead of showing them.
enum class TSystemLiveness : uint8_t {
    Live,
    Connecting,    // the link is being made
    Disconnected,  // the link failed or was lost
    ServerStopped, // the link is up, the server stopped or is starting again
};
TSystemLiveness SystemLiveness(TLinkState Link, TTolvaState ServerState);
TSystemLiveness SystemLiveness(const TPortSystem& System);

// Column "Status" of the port list: the port's own text (PortText) while its
// system is live, otherwise what the system's state makes of it: the link's
// text as the system list shows it ("Connecting…", "Disconnected: <reason>"),
// or "Server stopped" / "Server starting".
std::string PortStatusText(const TPortSystem& System, const std::string& PortText);

// "Behind 12 s": the whole seconds of BehindMs; empty under one second.
std::string BehindText(int64_t BehindMs);
// The lag the views show for the system: its BehindMs while it is live and
// at least a second behind, otherwise 0.
int64_t ShownBehindMs(const TPortSystem& System);
// The status bar's word on lag: the most-behind system by name
// ("North 1: Behind 12 s"), with "and 2 more" when others are behind too;
// empty when none is.
std::string BehindSummaryText(const std::vector<TPortSystem*>& Systems);
// The status bar's panel on the systems: each one whose link is not up by
// name ("North 1: Disconnected: <reason>"), in the order given, then
// BehindSummaryText, separated by "; "; empty while all are live and caught up.
std::string SystemsPanelText(const std::vector<TPortSystem*>& Systems);

// Busy ports: PortCount - IdleCount, kept within 0..PortCount so that a
// monitor whose idle count is briefly out of step never shows a negative or
// more-than-full share.
int BusyPortCount(int PortCount, int IdleCount);

// The busy share in whole percent, halves rounded to the even neighbour (1 of
// 8 busy is 12, 3 of 8 is 38); empty when there are no ports.
std::optional<int> BusyPercent(int PortCount, int IdleCount);

// Column "% Active": "%d%%" of the busy share, the translated "No Ports" for a
// system without a monitor or ports, or an em dash while the system is not
// live (its ports' last states say nothing of now).
std::string BusyShareText(const TPortSystem& System);

// Column "Version": the translated "%s v%s" of the product's display name and
// the server's version text; empty for a system without a server object.
std::string SystemVersionText(const TPortSystem& System);

// Column "Status": the link's state while it is not up ("Connecting…",
// "Disconnected: <reason>"), "Behind 12 s" while it is live and at least a
// second behind, otherwise the translated display name of the state last
// recorded.
std::string SystemStateText(const TPortSystem& System);

// Whether the system's server can be asked now: its link is up and no try at
// it is running (local systems always).
bool SystemLinkReady(const TPortSystem& System);
// Whether "Reconnect Now" applies: a remote system whose link is not up.
bool SystemCanReconnect(const TPortSystem& System);

// Whether the first port of the system asks for Kind; false without ports.
bool SystemHasMessageKind(const TPortSystem& System, TPortMessageKind Kind);

// Adds Kind to (On) or removes it from the requested kinds of every port of
// this system, and of no other. A port that is gone meanwhile is skipped.
void SetSystemMessageKind(TPortSystem& System, TPortMessageKind Kind, bool On);

} // namespace tessaline
