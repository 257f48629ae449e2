// TPortMonitorShell: the application shell without its toolkit. Owns the
// monitored systems (in the order they were added, names unique without
// regard to letter case), one TPort record per port seen, the local system
// reference and the trace log; routes every port event to its trace window,
// the log and the port list; watches the servers' run state; starts up,
// remembers the open systems and shuts down. The main window is a thin layer
// over it: it hands the shell its settings, a system factory, itself as the host
// (ShellHost.h); the side views and tables follow as observers (ShellObserver.h).
//
// The main window's use:
//   Shell = TPortMonitorShell(Catalogue, *this, TDefaultPortSystemFactory(
//               BusLocalSystemParts(DataFolder()), QtDispatcher));
//   Shell.AddObserver(PortList);              // as the views are created
//   Shell.AddRecordSink(History);              // those who keep the record
//   Shell.Startup(OpenSystems, PortPos);       // 100 ms after shown, settings loaded
//   Shell.CheckSystems();                      // every 500 ms (status bar: DroppedEventTotal)
//   OpenSystems = Shell.OpenSystemsText();     // when closing
//   Shell.Shutdown();                          // before the trace windows are destroyed:
//                                              // it closes them through the host
//
// Thread contract: everything on the main thread, the thread that runs the
// dispatcher's calls. Every monitor delivers through that dispatcher
// (pedSynchronized), so its events reach PortEvent there too; but every event
// is first recorded on its monitor's generator thread: the record sinks get
// it there, and the trace log writes it (PortMonitorShellRecord.h), so the
// record is whole while the windows lag. A window's events that waited longer
// than the preference "LagLimit" are not shown: one marked line says how many
// (PortGap), and the system's BehindMs shows the lag. The main thread
// never waits for a remote link: each remote system's link is made by tries
// on their own threads (RemoteConnectJob.h), whose results come back through
// the dispatcher; a lost link is tried again in the background with backoff
// (1, 2, 4 … 60 s) from the periodic check. A local system's monitor is
// switched in the background as well (PortSystemLocalSwitch.h): when the
// system is made (its row says Connecting… until the periodic check takes the
// ports up), when its server is seen stopped or running again, and when it is
// removed meanwhile.
// Shutdown (also run by the destructor) first stops delivery and ignores
// whatever is still on its way, so no event touches a freed record; it waits
// for the local and remote monitors' switch-off 0.3 s at most.
#pragma once

#include "appcore/PortSystem.h"
#include "appcore/PortSystemFactory.h"
#include "appcore/PortSystemLocalSwitch.h"
#include "appcore/PromptUpdateJob.h"
#include "appcore/ShellHost.h"
#include "appcore/ShellObserver.h"
#include "appcore/ShellRecordSink.h"
#include "appcore/TraceLogFile.h"
#include "core/PortMonitorEvent.h"
#include "platform/Exception.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessaline {

// Whether System is one of the local kinds, whose monitor is switched on and
// off in the background.
bool IsLocalKind(const TPortSystem& System);

class TPromptScannerBase;
class TSettingsCatalogue;
class TShellRecordSide;
class TSystemRecordSide;

// A command that ended after telling the user why (rejected user
// information): the application's error handler shows nothing for it.
class ESilentAbort : public Exception {
public:
    ESilentAbort() : Exception("Operation aborted") {}
};

class TPortMonitorShell {
public:
    // Factory makes the systems (its monitors deliver through the main
    // thread's dispatcher); LogClock names the log files (empty: now).
    TPortMonitorShell(TSettingsCatalogue& Settings, TShellHost& Host,
                      std::unique_ptr<TPortSystemFactory> Factory,
                      TTraceLogFile::TClock LogClock = {});
    ~TPortMonitorShell();
    TPortMonitorShell(const TPortMonitorShell&) = delete;
    TPortMonitorShell& operator=(const TPortMonitorShell&) = delete;

    // Those who follow the systems and ports (ShellObserver.h); added and
    // removed by the user interface at any time, each removed before it goes.
    void AddObserver(TShellObserver& Observer);
    void RemoveObserver(TShellObserver& Observer);
    // Those who keep the record (ShellRecordSink.h): every event of every
    // system, on its generator thread. Main thread; removal waits until no
    // generator thread is inside the sink. A sink is removed before it goes.
    void AddRecordSink(TShellRecordSink& Sink);
    void RemoveRecordSink(TShellRecordSink& Sink);

    // --- Message kinds -------------------------------------------------------
    // The check marks of "&Application", "&Display", "&Conversation" and
    // "Incoming Call Information"; the window keeps them in step with its
    // actions and then runs ApplyMessageKinds.
    bool ShowApplication = true;
    bool ShowDisplay = true;
    bool ShowConversation = true;
    bool ShowCallInformation = true;
    // The kinds of the four check marks, the display kind always while
    // "Realtime" is on.
    TPortMessageKinds ChosenMessageKinds() const;
    // Every port of every system asks its source for ChosenMessageKinds (a
    // port whose source refuses is skipped); then the port list's Status
    // column follows "Realtime".
    void ApplyMessageKinds();

    // --- Systems -------------------------------------------------------------
    std::vector<TPortSystem*> Systems() const;
    // The open system of this name, letter case ignored; null when none.
    TPortSystem* FindSystem(const std::string& Name) const;
    TPortSystem* LocalSystem() const { return FLocalSystem; }
    // The port's record; null for a port not seen yet.
    TPort* FindPort(const TCustomPortItem* Item) const;
    size_t PortRecordCount() const { return FPortMap.size(); }

    // Appends a made system and starts it: its monitor, its rows in the
    // system list and the usage chart, its prompt traces ("UseText") and its
    // prompt text ("AutoLoad" 1). A failure on the way removes it again from
    // the records and the views, frees it, and passes the error on.
    TPortSystem& AddSystem(std::unique_ptr<TPortSystem> System);
    // Makes, connects and adds a remote system. The link comes up in the
    // background while the host's WaitForConnection keeps the user interface
    // running ("Connecting to %s...", "Reading the ports of %s...", "Updating
    // prompt text for %s..."); the system is listed only once it is
    // up. Rejected user information is reported ("Invalid user name or
    // password provided for [%s]") and ends in ESilentAbort, as does a wait
    // the user cancelled; every failure frees the system (after taking it out
    // of the records and the views) and passes the error on.
    TPortSystem& ConnectRemoteSystem(const std::string& Name, const std::string& Host, int32_t Port,
                                     const std::string& UserName, const std::string& Password);
    // Lists a remote system at once ("Connecting…") and makes its link in the
    // background; its ports and saved windows come when it is up. One that
    // fails stays listed ("Disconnected: <reason>") and is tried again. For
    // the systems of the last run and those of the command line.
    TPortSystem& OpenRemoteSystem(const std::string& Name, const std::string& Host, int32_t Port,
                                  const std::string& UserName, const std::string& Password);
    // A lost remote system is tried again now rather than after its wait;
    // anything else is left alone.
    void ReconnectSystem(TPortSystem& System);
    // Whether the remote system has a try at its link running.
    static bool LinkTryRunning(const TPortSystem& System);
    // The "Add System" command after its dialog: refuses a name already open
    // ("A system with this name already exists.", null), else ConnectRemoteSystem.
    TPortSystem* AddRemoteSystem(const std::string& Name, const std::string& Host, int32_t Port,
                                 const std::string& UserName, const std::string& Password);
    // The "Add Local System" command: the UDP kind when the feed is offered
    // and it can be made, otherwise the callback kind; raises when neither
    // can be added. Returns the local system already open, if any.
    TPortSystem& AddLocalSystem();
    // Takes the system out of the views (its trace windows closed), the port
    // records and the list, and frees it. A local system whose monitor is
    // being switched is freed by a later check, once its monitor is off.
    void RemoveSystem(TPortSystem& System);
    // Whether a local monitor is still being switched, or a removed local
    // system is not yet freed.
    bool LocalSwitchesRunning() const;
    // Switches the monitor on and each port with the chosen kinds (a port
    // that fails is skipped); ends silently when the server cannot be
    // reached (EPortMonitorInitialize); other errors pass on.
    void StartSystemMonitor(TPortSystem& System);

    // --- Event route (bound to every monitor) ---------------------------------
    // With an open window (a display message only while "&Display" is
    // checked): the log line, then the window; the port list in every case.
    void PortEvent(TCustomPortMonitor* Sender, const TPortMonitorEvent& Event);
    void PortIdleChanged(TCustomPortMonitor* Sender, TCustomPortItem* Port, bool Idle);
    // Count events of the port were not shown for lag: its open window gets
    // one marked line with the number and their time span.
    void PortGap(TCustomPortMonitor* Sender, TCustomPortItem* Item, uint64_t Count, TDateTime First,
                 TDateTime Last);
    void PromptScanProgress(TPromptScannerBase& Sender, int Index, int Count);

    // --- Trace windows ----------------------------------------------------------
    // Brings an open window forward, or creates one ("Port: %s (%s)") with
    // the Time column as "DisplayTimestamps" says, replaying the port's state
    // into it when asked.
    void OpenPortWindow(TPort& Port, bool ReplayState);
    // The host reports a destroyed window; a window no port holds is ignored.
    void PortWindowDestroyed(TPortWindow* Window);
    // Selects the port's row in the port list, unless SelectingPort is set.
    void SelectPortInList(TCustomPortItem* Item);
    bool SelectingPort = false;
    // Reopens the system's windows listed in PortPositions (the stored value
    // "PortPos") where they were; a window whose values are not numbers is
    // left closed, the others are still restored.
    void RestorePortWindows(TPortSystem& System, const std::string& PortPositions);
    // The port's last conversation, display and application texts into its
    // open window, as far as its message kinds and "&Display" ask for them.
    void ReplayPortState(TPort& Port);
    // Every open window takes the display settings again.
    void RefreshPortWindows();
    // The open windows' places as the stored value "PortPos" holds them
    // (the host reads each window's place).
    std::string PortWindowPositionsText() const;

    // --- Start, run, exit -----------------------------------------------------
    // Start-up after the settings are loaded: the local system (UDP when the
    // feed is offered, else callbacks; any failure silent), the remote systems
    // of OpenSystems listed and connecting in parallel (OpenRemoteSystem; one
    // that fails stays listed and saved, and is tried again), the local
    // monitor started and its windows restored (a remote system's when it is
    // up), the windows' display settings and the message kinds applied.
    void Startup(const std::string& OpenSystems, const std::string& PortPositions);
    // The value "OpenSystems" for the open remote systems, in order, whether
    // their link is up or not; never the local system.
    std::string OpenSystemsText() const;
    // The periodic system check (every 500 ms): a server that stopped, or
    // vanished (its state no longer known: a local server's components left
    // the bus, a remote link is gone), gets its monitor switched off and one
    // server-stopped line in each open window of its ports; one that runs
    // again is started and gets a restarted line. A lost remote link shows
    // "Disconnected: <reason>" (no box) and the check makes it again when its
    // wait is over; once up, its monitor starts again with the chosen kinds
    // and its windows get the restarted line. A remote monitor is started
    // again in the background too.
    // Also marks dropped events (MarkDroppedEvents). An error switching a
    // monitor off passes on, and the change is taken up again next time.
    void CheckSystems();
    // For each system whose monitor dropped events since the last look: one
    // marked line with the number in each of its open trace windows.
    void MarkDroppedEvents();
    // Events the monitors dropped (removed systems included), as marked so far.
    uint64_t DroppedEventTotal() const { return FDroppedTotal; }
    // Events the windows did not show because they lagged (removed systems
    // included), as of the last check; recorded all the same.
    uint64_t LagSkippedTotal() const { return FLagSkippedTotal; }
    // Stops delivery, ends every try at a link, switches every monitor and
    // link off (remote servers are told in parallel, for 0.3 s at
    // most), then removes and frees every system in order. Later events and
    // checks do nothing.
    void Shutdown();

    // --- Logging, prompts, traces --------------------------------------------
    // The check mark of "&Log all active" (off at every start).
    bool LogChecked() const { return FLogChecked; }
    // The log command. ByUser toggles the check mark; the open file is
    // closed; while checked a new file is started ("Logging trace output to:
    // %s" when ByUser). A file that cannot be created raises ETraceLogError
    // naming it, and the check mark is off.
    void LogCommand(bool ByUser);
    const TTraceLogFile& LogFile() const;
    // Updates the system's prompt text behind a wait dialog ("Updating
    // prompt text for %s..."). A local system's folder is rescanned at once.
    // A remote system's table is asked for on a thread of its own
    // (PromptUpdateJob.h) and applied when it comes, through the dispatcher;
    // meanwhile the main thread goes on. The dialog's Cancel abandons the
    // update (the table stays as it was); a failure (a lost link, a refusal)
    // is told: by a box when ByUser, else in the status bar. Removing the
    // system or renewing its link ends the update first. One update per
    // system at a time: asking again while one runs does nothing.
    void UpdatePrompts(TPortSystem& System, bool ByUser = true);
    // Whether a remote prompt update of the system is under way.
    bool PromptUpdateRunning(const TPortSystem& System) const;
    int WaitId() const { return FWaitId; }
    // Every system's prompt-name traces on or off, in the background; once
    // every system has answered, one message: the information of success
    // (for EnableTraces only when ByUser), or a warning naming each system
    // that failed and why (in the status bar when not ByUser).
    void EnableTraces(bool ByUser);
    void DisableTraces();
    // A system's port commands failed in the background (Count ports did not
    // get their message kinds): one status message naming the system.
    void SourceCommandsFailed(TPortSystem& System, int Count, const std::string& Reason);

private:
    // Binds the monitor's listeners to the shell and its delivery to the main thread.
    void BindSystem(TPortSystem& System);
    void BindPromptProgress(TPortSystem& System);
    // A remote system with its client's settings, not listed, not connected.
    std::unique_ptr<TPortSystem> MakeRemote(const std::string& Name, const std::string& Host,
                                            int32_t Port, const std::string& UserName,
                                            const std::string& Password);
    // Starts a try: the whole link (Connect) or only the monitor of a link that is up.
    void StartLinkTry(TPortSystem& System, bool Connect);
    // Switches a remote monitor off in the background (the server stopped).
    void StartSwitchOff(TPortSystem& System);
    void StartJob(TPortSystem& System, const TRemoteConnectPlan& Plan);
    // A listed system's try ended (through the dispatcher).
    void LinkTryEnded(TPortSystem& System);
    // The periodic check's part for a remote system; true when it is done with it.
    bool CheckRemoteLink(TPortSystem& System);
    void LinkLost(TPortSystem& System);
    // A local server that left the bus shows as disconnected until it is back.
    void FollowLocalPresence(TPortSystem& System, TTolvaState State, bool Vanished);
    void LinkChanged(TPortSystem& System);
    // Port records and port-list rows for the ports a started monitor has.
    void AdoptPorts(TPortSystem& System);
    // The record of Item, made (with its port-list row) when it has none yet.
    TPort& PortRecord(TPortSystem& System, TCustomPortItem* Item);
    // A remote system's link closed, then its monitor switched off.
    void CloseLinkAndStopPorts(TPortSystem& System);
    // Tells the open windows of the system's ports that the server stopped or runs again.
    void NotifyStopped(TPortSystem& System);
    void NotifyStarted(TPortSystem& System);
    // Whether the local system's monitor is being switched in the
    // background. A finished switch is freed: switched on, its ports are
    // adopted and the windows get the restarted line; a switch-off that
    // failed while the monitor stayed on is started again (the windows were
    // told already).
    bool LocalSwitchRunning(TPortSystem& System);
    // A local kind's monitor goes off in the background; others' at once.
    void SwitchLocalMonitorOff(TPortSystem& System);
    // Switches a local kind's monitor on in the background.
    void StartLocalMonitor(TPortSystem& System);
    // Switches the remote monitors off in parallel, within a bound.
    void SwitchRemoteMonitorsOff();
    // Switches the local kinds' monitors off on their own threads and waits
    // a bounded time; a system whose switch has not ended is abandoned to it.
    void SwitchLocalMonitorsOff();
    // RemoveSystem's steps without the views' rows when they were never made.
    void DetachAndFree(TPortSystem& System);
    // Everything DetachAndFree does but the freeing: the system is handed back.
    std::unique_ptr<TPortSystem> Detach(TPortSystem& System);
    // The records of the system's ports, in the monitor's order.
    std::vector<TPort*> PortsOf(TPortSystem& System) const;
    bool IsOpen(const TPortSystem* System) const;
    void StopLogging(const std::string& Message);
    // The recording side's failed log, reported here on the main thread.
    void TakeLogFailure();
    // The log's settings and "&Display" as the recording side reads them.
    void ShareRecordSettings();
    // The system's record side: its name, open windows and prompt texts.
    TSystemRecordSide* RecordSideOf(const TPortSystem& System) const;
    void RefreshPromptTexts(TPortSystem& System);
    // A remote prompt update's result, on the main thread.
    void PromptUpdateEnded(TPortSystem& System, TPromptUpdateResult& Result);
    // Ends the system's prompt updates before its client is renewed or freed:
    // the running one is abandoned (its dialog closed; Why, when given, is
    // told), and every thread of the system's updates is joined, but for one
    // whose result is being handled, which no longer uses the client.
    void EndPromptUpdates(const TPortSystem& System, const std::string* Why);
    // Frees the ended updates whose threads are over.
    void FreeEndedPromptUpdates();
    // Closes the wait dialog of a remote update.
    void ClosePromptWait(int WaitId);
    // Closes and forgets the system's record side (a system that goes).
    void ForgetRecordSide(const TPortSystem& System);
    // The system's monitor's lag as of now, for the views and the totals.
    void FollowLag(TPortSystem& System);
    // The port's window opened or closed, for the recording side.
    void ShareWindow(const TPort& Port);
    void SwitchTraces(bool On, bool ByUser);
    // Calls Method with the arguments on every observer, in the order they
    // were added; one removed meanwhile is skipped, one added is told too.
    template <typename... Params, typename... Args>
    void Tell(void (TShellObserver::*Method)(Params...), Args&&... Arguments);

    TSettingsCatalogue& FSettings;
    TShellHost& FHost;
    const std::unique_ptr<TPortSystemFactory> FFactory;
    // The record sinks, the trace log and what the recording side reads,
    // shared with the monitors' generator threads.
    const std::shared_ptr<TShellRecordSide> FRecord;
    std::unordered_map<const TPortSystem*, std::shared_ptr<TSystemRecordSide>> FRecordSides;
    // Events skipped for lag, per open system as last read, and of systems gone.
    std::unordered_map<const TPortSystem*, uint64_t> FLagSkippedSeen;
    uint64_t FLagSkippedTotal = 0;
    bool FLogChecked = false;
    int FWaitId = -1;
    // The remote prompt update under way per system, and its wait dialog.
    struct TPromptUpdate {
        std::unique_ptr<TPromptUpdateJob> Job;
        int WaitId = -1;
        bool ByUser = true;
    };
    std::unordered_map<const TPortSystem*, TPromptUpdate> FPromptUpdates;
    // Updates that ended (cancelled, abandoned or answered) whose threads may
    // still be finishing; freed once over, or ended with their system.
    struct TEndedPromptUpdate {
        const TPortSystem* System;
        std::unique_ptr<TPromptUpdateJob> Job;
    };
    std::vector<TEndedPromptUpdate> FEndedPromptUpdates;
    bool FClosing = false;
    uint64_t FDroppedTotal = 0;
    TPortSystem* FLocalSystem = nullptr;
    // "PortPos" of the start-up, for the windows of remote systems that come up later.
    std::string FPortPositions;
    std::unordered_map<const TCustomPortItem*, std::unique_ptr<TPort>> FPortMap;
    std::vector<std::unique_ptr<TPortSystem>> FSystems;
    // Local monitors being switched; each goes before its system.
    std::unordered_map<const TPortSystem*, std::unique_ptr<TLocalMonitorSwitch>> FLocalSwitches;
    // Removed local systems whose monitor is being switched off; the switch
    // is declared last, so it goes first.
    struct TRetiredLocal {
        std::unique_ptr<TPortSystem> System;
        std::unique_ptr<TLocalMonitorSwitch> Switch;
    };
    std::vector<TRetiredLocal> FRetired;
    // Removed observers leave a null until no Tell runs.
    std::vector<TShellObserver*> FObservers;
    int FTelling = 0;
};

template <typename... Params, typename... Args>
void TPortMonitorShell::Tell(void (TShellObserver::*Method)(Params...), Args&&... Arguments) {
    struct TTelling {
        TPortMonitorShell& Shell;
        explicit TTelling(TPortMonitorShell& S) : Shell(S) { ++Shell.FTelling; }
        ~TTelling() {
            if (--Shell.FTelling == 0)
                std::erase(Shell.FObservers, nullptr);
        }
    } Telling(*this);
    // By index: an observer added meanwhile may move the vector.
    for (size_t I = 0; I < FObservers.size(); ++I)
        if (TShellObserver* Observer = FObservers[I])
            (Observer->*Method)(Arguments...);
}

} // namespace tessaline
