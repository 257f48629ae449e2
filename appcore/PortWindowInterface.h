// TPortWindow: what the application's shell asks of a port's trace window,
// whatever toolkit draws it. The shell's port record holds one while the
// window is open and forgets it when the window goes (the window tells its
// owner). Called on the user-interface thread only.
#pragma once

#include "core/PortMonitorEvent.h"

#include <cstdint>

namespace tessaline {

class TPortWindow {
public:
    // Column options of SetColumnOption.
    static constexpr int ColumnTimestamps = 1;
    static constexpr int ColumnSeparateCalls = 2;

    TPortWindow() = default;
    virtual ~TPortWindow() = default;
    TPortWindow(const TPortWindow&) = delete;
    TPortWindow& operator=(const TPortWindow&) = delete;

    // Option ColumnTimestamps shows or hides the Time column, option
    // ColumnSeparateCalls the grouping of lines by call; others do nothing.
    virtual void SetColumnOption(int Option, bool On) = 0;
    // Both column options from the current settings.
    virtual void ApplyDisplaySettings() = 0;
    virtual bool HasSelection() = 0;
    virtual bool CanSelectAll() = 0;
    virtual void ClearLines() = 0;
    virtual void CopySelection() = 0;
    virtual void SelectAllLines() = 0;
    virtual void AddServerStoppedLine() = 0;
    virtual void AddServerRestartedLine() = 0;
    // One event of the window's port, in posting order.
    virtual void AddEvent(const TPortMonitorEvent& Event) = 0;
    // The system's monitor had to drop Count events (its queue was full): a
    // marked line says so, so a gap is never read as silence.
    virtual void AddDroppedEventsLine(uint64_t Count) = 0;
    // The window fell behind: Count events of its port, from First to Last
    // (their times), were not shown (they are in the record and the log). A
    // marked line says so.
    virtual void AddLaggedEventsLine(uint64_t Count, TDateTime First, TDateTime Last) = 0;
    // Brings the window forward (shows it when minimised).
    virtual void ShowWindow() = 0;
};

} // namespace tessaline
