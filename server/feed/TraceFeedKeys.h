// The registry keys and value names of the local server's UDP trace feed: the
// feed offer, the external monitors' registrations and the trigger the server
// watches. They belong to the server product, so they are spelled exactly as
// the server spells them. Constants only; any thread.
#pragma once

namespace tessaline::TraceFeedKeys {
inline constexpr const char* ManagerKey = "SOFTWARE\\Quenmark\\QmOvMgr\\1.0";
// Present and not empty when the server offers the feed.
inline constexpr const char* ExternalMonitor = "ExternalMonitor";
// One string value per running monitor: "127.0.0.1:<port>".
inline constexpr const char* ExternalMonitorsKey =
    "SOFTWARE\\Quenmark\\QmOvMgr\\1.0\\ExternalMonitors";
// Set to 1 after every registration and removal; the server then re-reads the
// list of external monitors.
inline constexpr const char* ReadExternalMonitorTrigger = "ReadExternalMonitorTrigger";
} // namespace tessaline::TraceFeedKeys
