// The side views as the shell drives them: port list, system list, usage
// chart and audio/text view. Each call is an optional callback; the user
// interface sets a view's callbacks when it creates the view and clears them
// (Detach...) when the view goes, and the shell skips every callback that is
// empty, just as it would skip a view it does not have. Main thread only.
#pragma once

#include "platform/DateTime.h"

#include <functional>
#include <string>

namespace tessaline {

struct TPort;
class TPortSystem;

struct TShellViews {
    // Port list.
    std::function<void(TPort& Port)> AddPort;
    std::function<void(TPort& Port)> PortChanged;
    std::function<void(TPort& Port)> ReplayPortState;
    // Closes the windows of the system's ports and deletes their rows.
    std::function<void(TPortSystem& System)> RemoveSystemPorts;
    std::function<void(TPortSystem& System)> NotifySystemStopped;
    std::function<void(TPortSystem& System)> NotifySystemStarted;
    std::function<void()> RefreshPortWindows;
    std::function<std::string()> GetPortWindowPositions;
    std::function<void(bool On)> ShowStatusColumn;
    std::function<void(TPort& Port)> SelectPort;

    // System list.
    std::function<void(TPortSystem& System)> AddSystemRow;
    std::function<void(TPortSystem& System)> RemoveSystemRow;
    std::function<void(TPortSystem& System)> SystemChanged;

    // Usage chart.
    std::function<void(TPortSystem& System)> AddSystemSeries;
    std::function<void(TPortSystem& System)> RemoveSystemSeries;
    std::function<void()> RecalcPortAxis;
    // System null: every series.
    std::function<void(TPortSystem* System, TDateTime Time)> AddUsageSample;

    // Audio/text view: the system is going, so a prompt it shows must not
    // keep a reference to it.
    std::function<void(TPortSystem& System)> ForgetSystem;

    void DetachPortList() {
        AddPort = nullptr;
        PortChanged = nullptr;
        ReplayPortState = nullptr;
        RemoveSystemPorts = nullptr;
        NotifySystemStopped = nullptr;
        NotifySystemStarted = nullptr;
        RefreshPortWindows = nullptr;
        GetPortWindowPositions = nullptr;
        ShowStatusColumn = nullptr;
        SelectPort = nullptr;
    }
    void DetachSystemList() {
        AddSystemRow = nullptr;
        RemoveSystemRow = nullptr;
        SystemChanged = nullptr;
    }
    void DetachUsageChart() {
        AddSystemSeries = nullptr;
        RemoveSystemSeries = nullptr;
        RecalcPortAxis = nullptr;
        AddUsageSample = nullptr;
    }
    void DetachAudioText() { ForgetSystem = nullptr; }
};

// Calls Callback with the arguments when it is set.
template <typename F, typename... Args> void CallView(const F& Callback, Args&&... Arguments) {
    if (Callback)
        Callback(std::forward<Args>(Arguments)...);
}

} // namespace tessaline
