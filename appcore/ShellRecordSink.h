// TShellRecordSink: those who keep the record of what the servers did (the
// call history, the calls table) take every port event here, on the thread
// that hands the monitor's events out (a monitor's generator thread), before
// the windows see it. So the record is complete whatever the main thread
// does: a main thread that lags, or drops a lagging system's backlog for its
// windows, never touches it.
//
// Called on monitors' generator threads, several at once (one per system),
// each system's events in their posting order; never under a monitor's lock.
// An implementation guards its own state and never waits for the main thread.
// TPortMonitorShell::AddRecordSink adds one (main thread); a sink is removed
// (RemoveRecordSink) before it goes, and removal waits until no generator
// thread is inside it.
#pragma once

#include <string>

namespace tessaline {

struct TPortMonitorEvent;

class TShellRecordSink {
public:
    TShellRecordSink() = default;
    virtual ~TShellRecordSink() = default;
    TShellRecordSink(const TShellRecordSink&) = delete;
    TShellRecordSink& operator=(const TShellRecordSink&) = delete;

    // One event of the named system, its texts read (Event.Texts), with the
    // spoken text of the prompt it names where the system's prompt table
    // knows it (else empty).
    virtual void RecordEvent(const std::string& System, const TPortMonitorEvent& Event,
                             const std::string& PromptText) = 0;
    // The system's server stopped, its link was lost or the system went:
    // its calls still going end as interrupted at their last event. Called
    // after the system's last event was recorded.
    virtual void RecordSystemStopped(const std::string& /*System*/) {}
};

} // namespace tessaline
