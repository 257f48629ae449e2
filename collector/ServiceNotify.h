// What the collector tells systemd about itself (a Type=notify unit): that it
// is ready, alive, reloading or stopping. Each call is a no-op returning false
// when the service manager gave no NOTIFY_SOCKET (run by hand, in a test).
// Any thread; nothing here waits.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace tessaline::ServiceNotify {

// Start-up is over (or a reload is): "READY=1".
bool Ready();
// Still alive, within WatchdogSec: "WATCHDOG=1".
bool Watchdog();
// Going down after SIGTERM or SIGINT: "STOPPING=1".
bool Stopping();
// A reload began (Ready follows when it is over): "RELOADING=1" with the
// monotonic time the manager expects beside it.
bool Reloading();
// A line for "systemctl status": "STATUS=...".
bool Status(const std::string& Text);

// How often Watchdog must be called: half the unit's WatchdogSec; nullopt when
// the manager asked for no watchdog.
std::optional<std::chrono::microseconds> WatchdogInterval();

} // namespace tessaline::ServiceNotify
