// TShellObserver: what the shell tells those who follow its systems and
// ports — the side views (port list, system list, usage chart, audio/text
// view) and the tables that collect what happens (calls, history). Every
// method has an empty default, so an observer overrides only what it shows.
//
// The trace windows are not observers: the shell routes events, the
// server-stopped, restarted and dropped-events lines, the display settings
// and the window places to them itself (TPortWindow).
//
// TPortMonitorShell::AddObserver adds one; an observer that goes first
// leaves the shell by itself, and a shell that goes first lets its observers
// know, so either may outlive the other. Removing or adding observers while
// they are being told is safe: a removed one is not called again. Main
// thread only.
#pragma once

#include "platform/DateTime.h"

namespace tessaline {

class TPortMonitorShell;
struct TPort;
class TPortSystem;
struct TPortMonitorEvent;

class TShellObserver {
public:
    TShellObserver() = default;
    // Leaves the shell it observes, if any.
    virtual ~TShellObserver();
    TShellObserver(const TShellObserver&) = delete;
    TShellObserver& operator=(const TShellObserver&) = delete;

    // --- Ports ---------------------------------------------------------------
    // A port was seen for the first time; its record lives until its system
    // is forgotten.
    virtual void AddPort(TPort& /*Port*/) {}
    // The port's state, texts or call changed.
    virtual void PortChanged(TPort& /*Port*/) {}
    // Every event of every port, in each port's posting order, whether or not
    // the port has a trace window; PortChanged follows.
    virtual void PortEvent(TPort& /*Port*/, const TPortMonitorEvent& /*Event*/) {}
    // The port whose trace window became active.
    virtual void SelectPort(TPort& /*Port*/) {}
    // Whether the state column is worth showing ("Realtime").
    virtual void ShowStatusColumn(bool /*On*/) {}

    // --- Systems -------------------------------------------------------------
    // The system is listed in the views (once it is).
    virtual void SystemAdded(TPortSystem& /*System*/) {}
    // Its link, run state or busy ports changed.
    virtual void SystemChanged(TPortSystem& /*System*/) {}
    // Its server stopped or the link was lost / it runs again; the trace
    // windows have their lines already.
    virtual void SystemStopped(TPortSystem& /*System*/) {}
    virtual void SystemStarted(TPortSystem& /*System*/) {}
    // The system leaves the views (only one that was added); its trace
    // windows are closed already.
    virtual void SystemRemoved(TPortSystem& /*System*/) {}
    // Last word of a system that goes, listed or not: no reference to it or
    // to its ports' records may be kept after this.
    virtual void SystemForgotten(TPortSystem& /*System*/) {}

    // --- Usage ---------------------------------------------------------------
    // The number of ports changed (the chart's axis follows).
    virtual void PortCountChanged() {}
    // The busy share of System (null: every system) at Time.
    virtual void AddUsageSample(TPortSystem* /*System*/, TDateTime /*Time*/) {}

private:
    friend class TPortMonitorShell;
    TPortMonitorShell* FShell = nullptr; // the shell that tells this one
};

} // namespace tessaline
