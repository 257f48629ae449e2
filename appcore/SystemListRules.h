// The system list's texts and commands without a window: the busy share of a
// system's ports, the product-and-version and state texts, and the switching
// of one message kind on the ports of one system. Qt-free, so the rules are
// tested without a display. Main thread only (the counts are read through the
// monitor's locked accessors).
#pragma once

#include "core/PortMonitorEvent.h"
#include "server/TolvaTypes.h"

#include <optional>
#include <string>

namespace tessaline {

class TPortSystem;

// Busy ports: PortCount - IdleCount, kept within 0..PortCount so that a
// monitor whose idle count is briefly out of step never shows a negative or
// more-than-full share.
int BusyPortCount(int PortCount, int IdleCount);

// The busy share in whole percent, halves rounded to the even neighbour (1 of
// 8 busy is 12, 3 of 8 is 38); empty when there are no ports.
std::optional<int> BusyPercent(int PortCount, int IdleCount);

// Column "% Active": "%d%%" of the busy share, or the translated "No Ports"
// for a system without a monitor or ports.
std::string BusyShareText(const TPortSystem& System);

// Column "Version": the translated "%s v%s" of the product's display name and
// the server's version text; empty for a system without a server object.
std::string SystemVersionText(const TPortSystem& System);

// Column "Status": the link's state while it is not up ("Connecting…",
// "Disconnected: <reason>"), otherwise the translated display name of the
// state last recorded.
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
