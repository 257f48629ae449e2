#include "collector/ServiceNotify.h"

#include <systemd/sd-daemon.h>
#include <time.h>

namespace tessaline::ServiceNotify {

namespace {

// True when the message went out; 0 from sd_notify means no socket was given.
bool Send(const std::string& State) {
    return sd_notify(0, State.c_str()) > 0;
}

} // namespace

bool Ready() {
    return Send("READY=1");
}

bool Watchdog() {
    return Send("WATCHDOG=1");
}

bool Stopping() {
    return Send("STOPPING=1");
}

bool Reloading() {
    timespec Now{};
    clock_gettime(CLOCK_MONOTONIC, &Now);
    const long long Microseconds =
        static_cast<long long>(Now.tv_sec) * 1000000LL + Now.tv_nsec / 1000;
    return Send("RELOADING=1\nMONOTONIC_USEC=" + std::to_string(Microseconds));
}

bool Status(const std::string& Text) {
    // One line: the manager reads a line feed as the start of another assignment.
    std::string Line = Text;
    for (char& C : Line)
        if (C == '\n' || C == '\r')
            C = ' ';
    return Send("STATUS=" + Line);
}

std::optional<std::chrono::microseconds> WatchdogInterval() {
    uint64_t Microseconds = 0;
    if (sd_watchdog_enabled(0, &Microseconds) <= 0 || Microseconds == 0)
        return std::nullopt;
    return std::chrono::microseconds(static_cast<int64_t>(Microseconds / 2));
}

} // namespace tessaline::ServiceNotify
