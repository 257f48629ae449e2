// A shell observer that calls a test's callback for each kind of news, when
// one is set, so a test records just the news it looks at.
#pragma once

#include "appcore/ShellObserver.h"

#include <functional>
#include <utility>

namespace tessaline::test {

// Test observer: each TShellObserver override forwards its arguments to the callback field of the
// same name after "On", and a field left empty turns that news into a no-op, so a test sets only
// the callbacks it checks.
struct TCallbackObserver final : TShellObserver {
    std::function<void(TPort&)> OnAddPort, OnPortChanged, OnSelectPort;
    std::function<void(TPort&, const TPortMonitorEvent&)> OnPortEvent;
    std::function<void(bool)> OnShowStatusColumn;
    std::function<void(TPortSystem&)> OnSystemAdded, OnSystemChanged, OnSystemStopped,
        OnSystemStarted, OnSystemRemoved, OnSystemForgotten;
    std::function<void()> OnPortCountChanged;
    std::function<void(TPortSystem*, TDateTime)> OnAddUsageSample;

    // Drops every callback (they refer to a test's locals).
    void Clear() {
        // Chained assignment empties all callbacks of one signature in one statement; the groups
        // follow the field declarations, so a new field must also be added here.
        OnAddPort = OnPortChanged = OnSelectPort = nullptr;
        OnPortEvent = nullptr;
        OnShowStatusColumn = nullptr;
        OnSystemAdded = OnSystemChanged = OnSystemStopped = OnSystemStarted = OnSystemRemoved =
            OnSystemForgotten = nullptr;
        OnPortCountChanged = nullptr;
        OnAddUsageSample = nullptr;
    }

    void AddPort(TPort& Port) override { Call(OnAddPort, Port); }
    void PortChanged(TPort& Port) override { Call(OnPortChanged, Port); }
    void SelectPort(TPort& Port) override { Call(OnSelectPort, Port); }
    void PortEvent(TPort& Port, const TPortMonitorEvent& Event) override {
        Call(OnPortEvent, Port, Event);
    }
    void ShowStatusColumn(bool On) override { Call(OnShowStatusColumn, On); }
    void SystemAdded(TPortSystem& System) override { Call(OnSystemAdded, System); }
    void SystemChanged(TPortSystem& System) override { Call(OnSystemChanged, System); }
    void SystemStopped(TPortSystem& System) override { Call(OnSystemStopped, System); }
    void SystemStarted(TPortSystem& System) override { Call(OnSystemStarted, System); }
    void SystemRemoved(TPortSystem& System) override { Call(OnSystemRemoved, System); }
    void SystemForgotten(TPortSystem& System) override { Call(OnSystemForgotten, System); }
    void PortCountChanged() override { Call(OnPortCountChanged); }
    void AddUsageSample(TPortSystem* System, TDateTime Time) override {
        Call(OnAddUsageSample, System, Time);
    }

private:
    // Skips an empty std::function, which would otherwise throw std::bad_function_call when
    // invoked. The arguments are forwarded as received, so the Port and System references reach
    // the callback as the override got them.
    template <typename F, typename... A> static void Call(const F& Callback, A&&... Arguments) {
        if (Callback)
            Callback(std::forward<A>(Arguments)...);
    }
};

} // namespace tessaline::test
