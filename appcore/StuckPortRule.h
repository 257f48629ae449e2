// The stuck-port rule, shared by the collector's metrics and the desktop: a
// port that has stayed in one non-idle state longer than a limit is stuck.
// The state a port is in is entered by the event that named it (or, for a
// port that just left idle without naming one, by that event); an idle port
// is never stuck. Times are on the steady clock of TPortMonitorEvent::Arrived
// (PortEventClockNs), so a change of the wall clock moves nothing. Qt-free.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tessaline {

// Whether a port that entered its non-idle state at SinceNs is stuck at NowNs:
// it has been there longer than Limit. A Limit of zero or less switches the
// rule off (no port is stuck).
bool IsPortStuck(int64_t SinceNs, int64_t NowNs, std::chrono::nanoseconds Limit);

// The stuck ports of one system. Observe and StuckCount may be called from
// any thread (the generator thread feeds it, a timer reads it); one short lock.
class TStuckPortCounter {
public:
    explicit TStuckPortCounter(std::chrono::nanoseconds Limit) : FLimit(Limit) {}
    TStuckPortCounter(const TStuckPortCounter&) = delete;
    TStuckPortCounter& operator=(const TStuckPortCounter&) = delete;

    // An event of Port at AtNs: Idle is the port's idle flag after it; State
    // the state the event names ("" when it names none). A named state other
    // than the current one is entered at AtNs; a port leaving idle enters the
    // state the event names, or an unnamed one.
    void Observe(std::string_view Port, bool Idle, std::string_view State, int64_t AtNs);
    // The port is gone (or its state says nothing of now any more).
    void Forget(std::string_view Port);
    // Every port: the system's link went down, its ports' states are old.
    void Clear();

    // The ports stuck at NowNs.
    int StuckCount(int64_t NowNs) const;
    // The ports in a non-idle state (stuck or not).
    int BusyCount() const;

private:
    struct TBusy {
        std::string State;
        int64_t SinceNs = 0;
    };
    const std::chrono::nanoseconds FLimit;
    mutable std::mutex FMutex;
    std::unordered_map<std::string, TBusy> FBusy; // by port name; idle ports are left out
};

} // namespace tessaline
