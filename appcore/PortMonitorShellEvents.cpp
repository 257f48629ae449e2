// The shell's event route, trace windows, message kinds, logging, prompts
// and traces.
#include "appcore/PortMonitorShell.h"

#include "appcore/MessageKindChoice.h"
#include "appcore/OperationCancelled.h"
#include "appcore/PortMonitorShellRecord.h"
#include "appcore/PortWindowInterface.h"
#include "appcore/ShellTexts.h"
#include "core/PortMonitorBase.h"
#include "prompts/PromptScannerBase.h"
#include "settings/SettingsCatalogue.h"
#include "toolclient/RemotePromptScanner.h"
#include "toolclient/ToolServerClient.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tessaline {

TPortMessageKinds TPortMonitorShell::ChosenMessageKinds() const {
    return MessageKindsOf(ShowApplication, ShowDisplay, ShowConversation, ShowCallInformation,
                          FSettings.Realtime->AsBoolean());
}

void TPortMonitorShell::ApplyMessageKinds() {
    // A port asks its source through its monitor's commands, which run off
    // the main thread; failures come back as one status message per system
    // (SourceCommandsFailed).
    const TPortMessageKinds Kinds = ChosenMessageKinds();
    for (const auto& System : FSystems) {
        TCustomPortMonitor& Monitor = *System->Monitor;
        const int Count = Monitor.GetPortCount();
        for (int I = 0; I < Count; ++I) {
            try {
                Monitor.GetPort(I)->SetMessageKinds(Kinds);
            } catch (const std::exception&) {
                // A source that cannot be asked now (a lost link) must not
                // keep the other ports from their kinds.
            }
        }
    }
    Tell(&TShellObserver::ShowStatusColumn, FSettings.Realtime->AsBoolean());
    // "&Display" changes with the kinds: the log follows it too.
    ShareRecordSettings();
}

void TPortMonitorShell::PortEvent(TCustomPortMonitor* /*Sender*/, const TPortMonitorEvent& Event) {
    if (FClosing)
        return;
    TakeLogFailure();
    TPort* Port = FindPort(Event.Port);
    if (!Port)
        return;
    // The log line was written when the event was recorded.
    if (Port->Window && (Event.Kind != pmkDisplay || ShowDisplay))
        Port->Window->AddEvent(Event);
    Tell(&TShellObserver::PortEvent, *Port, Event);
    Tell(&TShellObserver::PortChanged, *Port);
}

void TPortMonitorShell::PortGap(TCustomPortMonitor* /*Sender*/, TCustomPortItem* Item,
                                uint64_t Count, TDateTime First, TDateTime Last) {
    if (FClosing)
        return;
    TPort* Port = FindPort(Item);
    if (!Port)
        return;
    if (Port->Window)
        Port->Window->AddLaggedEventsLine(Count, First, Last);
    // The skipped events changed the port's last texts all the same.
    Tell(&TShellObserver::PortChanged, *Port);
}

void TPortMonitorShell::TakeLogFailure() {
    if (auto Failure = FRecord->TakeLogFailure())
        StopLogging(*Failure);
}

void TPortMonitorShell::ShareRecordSettings() {
    TRecordLogSettings Log;
    Log.Folder = FSettings.LogFilePath->AsString();
    Log.MaxLines = FSettings.MaxLogTraces->AsInteger();
    Log.SystemName = FSettings.LogSystemName->AsBoolean();
    Log.ShowDisplay = ShowDisplay;
    FRecord->SetLogSettings(std::move(Log));
}

void TPortMonitorShell::ShareWindow(const TPort& Port) {
    if (Port.System)
        if (TSystemRecordSide* Side = RecordSideOf(*Port.System))
            Side->SetWindow(Port.Item, Port.Window != nullptr);
}

void TPortMonitorShell::RefreshPromptTexts(TPortSystem& System) {
    TSystemRecordSide* Side = RecordSideOf(System);
    if (!Side || !System.PromptScanner)
        return;
    Side->PromptsStale = false;
    Side->SetPromptTexts(PromptTextsOf(*System.PromptScanner));
}

void TPortMonitorShell::ForgetRecordSide(const TPortSystem& System) {
    if (const auto Side = FRecordSides.find(&System); Side != FRecordSides.end()) {
        Side->second->Close();
        FRecordSides.erase(Side);
    }
    FLagSkippedSeen.erase(&System);
}

const TTraceLogFile& TPortMonitorShell::LogFile() const {
    return FRecord->Log;
}

void TPortMonitorShell::PortIdleChanged(TCustomPortMonitor* /*Sender*/, TCustomPortItem* Item,
                                        bool /*Idle*/) {
    if (FClosing)
        return;
    TPort* Port = FindPort(Item);
    if (!Port)
        return;
    Tell(&TShellObserver::SystemChanged, *Port->System);
}

void TPortMonitorShell::PromptScanProgress(TPromptScannerBase& /*Sender*/, int Index, int Count) {
    if (FWaitId != -1)
        FHost.SetWaitProgress(FWaitId, Index, Count);
}

void TPortMonitorShell::OpenPortWindow(TPort& Port, bool ReplayState) {
    if (Port.Window) {
        Port.Window->ShowWindow();
        return;
    }
    const std::string Caption = PortWindowCaption(Port.Item->GetPortName(), Port.System->Name);
    TPortWindow* Window = FHost.CreatePortWindow(Port, Caption);
    if (!Window)
        return;
    Port.Window = Window;
    ShareWindow(Port);
    Window->SetColumnOption(TPortWindow::ColumnTimestamps,
                            FSettings.DisplayTimestamps->AsBoolean());
    if (ReplayState)
        ReplayPortState(Port);
}

void TPortMonitorShell::ReplayPortState(TPort& Port) {
    if (!Port.Window || !Port.Item)
        return;
    // A new window starts with the port's last texts. Only what the port
    // asks for; display texts also follow "&Display", as live events do.
    const TPortMessageKinds Kinds = Port.Item->GetMessageKinds();
    const TDateTime Stamp = Now();
    const struct {
        TPortMessageKind Kind;
        std::string Text;
    } Replay[] = {
        {pmkConversation, Port.Item->LastConversationText.Get()},
        {pmkDisplay, Port.Item->LastDisplayText.Get()},
        {pmkApplication, Port.Item->LastApplicationText.Get()},
    };
    for (const auto& Entry : Replay) {
        // A port that has said nothing of a kind yet has nothing to repeat.
        if (Entry.Text.empty() || !Kinds.Contains(Entry.Kind) ||
            (Entry.Kind == pmkDisplay && !ShowDisplay))
            continue;
        TPortMonitorEvent Event;
        Event.Kind = Entry.Kind;
        Event.Text = Entry.Text;
        Event.Port = Port.Item;
        Event.Time = Stamp;
        Port.Window->AddEvent(Event);
    }
    Tell(&TShellObserver::PortChanged, Port);
}

void TPortMonitorShell::PortWindowDestroyed(TPortWindow* Window) {
    if (!Window)
        return;
    for (auto& Entry : FPortMap)
        if (Entry.second->Window == Window) {
            Entry.second->Window = nullptr;
            ShareWindow(*Entry.second);
        }
}

void TPortMonitorShell::SelectPortInList(TCustomPortItem* Item) {
    if (SelectingPort)
        return;
    SelectingPort = true;
    try {
        if (TPort* Port = FindPort(Item))
            Tell(&TShellObserver::SelectPort, *Port);
    } catch (...) {
        SelectingPort = false;
        throw;
    }
    SelectingPort = false;
}

void TPortMonitorShell::StopLogging(const std::string& Message) {
    FRecord->Log.Stop();
    FLogChecked = false;
    FHost.LoggingStopped(Message);
}

void TPortMonitorShell::LogCommand(bool ByUser) {
    if (ByUser)
        FLogChecked = !FLogChecked;
    FRecord->Log.Stop();
    // A failure of the file just closed is no news any more.
    FRecord->TakeLogFailure();
    if (!FLogChecked)
        return;
    ShareRecordSettings();
    try {
        FRecord->Log.Start(FSettings.LogFilePath->AsString());
    } catch (...) {
        // The check mark says whether a file is being written.
        FLogChecked = false;
        throw;
    }
    // Said in the status bar, where the log's state stays in view.
    if (ByUser)
        FHost.ShowStatus(TranslateFill("Logging trace output to: %s", FRecord->Log.FileName()));
}

void TPortMonitorShell::UpdatePrompts(TPortSystem& System, bool ByUser) {
    if (!System.PromptScanner)
        return;
    FreeEndedPromptUpdates();
    const std::string Message = TranslateFill("Updating prompt text for %s...", System.Name);
    if (System.Client && System.Remote) {
        // The server's table can take minutes: asked on the job's thread.
        if (FPromptUpdates.count(&System))
            return;
        const TPortSystem* Key = &System;
        TPromptUpdate& Update = FPromptUpdates[Key];
        Update.ByUser = ByUser;
        // Open before the job starts: opening may run what the dispatcher
        // holds, and the result must find its dialog open.
        Update.WaitId = FHost.OpenWaitDialog(Message, [this, Key] {
            // The user stopped waiting: the table stays as it was.
            const auto Found = FPromptUpdates.find(Key);
            if (Found == FPromptUpdates.end())
                return;
            TPromptUpdate Cancelled = std::move(Found->second);
            FPromptUpdates.erase(Found);
            if (Cancelled.Job) {
                Cancelled.Job->Cancel();
                FEndedPromptUpdates.push_back({Key, std::move(Cancelled.Job)});
            }
            ClosePromptWait(Cancelled.WaitId);
        });
        FWaitId = Update.WaitId;
        const auto Found = FPromptUpdates.find(Key);
        if (Found == FPromptUpdates.end())
            return; // cancelled while it opened
        Found->second.Job = std::make_unique<TPromptUpdateJob>(
            *System.Client, System.Remote->Dispatcher,
            [this, Key](int Index, int Count) {
                if (const auto Running = FPromptUpdates.find(Key); Running != FPromptUpdates.end())
                    FHost.SetWaitProgress(Running->second.WaitId, Index, Count);
            },
            [this, &System](TPromptUpdateResult& Result) { PromptUpdateEnded(System, Result); });
        return;
    }
    // A folder of this machine: scanned at once.
    FWaitId = FHost.OpenWaitDialog(Message, {});
    struct TCloseWait {
        TPortMonitorShell& Shell;
        ~TCloseWait() {
            Shell.FHost.CloseWaitDialog(Shell.FWaitId);
            Shell.FWaitId = -1;
        }
    } CloseWait{*this};
    try {
        System.PromptScanner->Scan();
    } catch (const EOperationCancelled&) {
        // The scan was stopped: the table stays as it was, and the caller
        // (adding a system, say) goes on.
    }
    RefreshPromptTexts(System);
}

bool TPortMonitorShell::PromptUpdateRunning(const TPortSystem& System) const {
    return FPromptUpdates.count(&System) > 0;
}

void TPortMonitorShell::PromptUpdateEnded(TPortSystem& System, TPromptUpdateResult& Result) {
    const auto Found = FPromptUpdates.find(&System);
    if (Found == FPromptUpdates.end())
        return;
    // Set aside, not freed: its thread waits for this call to return. What
    // follows may run a nested event loop (the box), in which the system may
    // go: nothing of it is touched after the box.
    TPromptUpdate Update = std::move(Found->second);
    FPromptUpdates.erase(Found);
    FEndedPromptUpdates.push_back({&System, std::move(Update.Job)});
    if (Result.Table && !FClosing) {
        System.Client->PromptScanner().ApplyTable(*Result.Table);
        RefreshPromptTexts(System);
    }
    const std::string Failure = Result.Table
                                    ? std::string()
                                    : TranslateFill("The prompt text of %s was not updated: %s",
                                                    System.Name, Result.Reason);
    ClosePromptWait(Update.WaitId);
    if (Failure.empty() || FClosing)
        return;
    if (Update.ByUser)
        FHost.ShowWarning(Failure);
    else
        FHost.ShowStatus(Failure);
}

void TPortMonitorShell::EndPromptUpdates(const TPortSystem& System, const std::string* Why) {
    if (const auto Found = FPromptUpdates.find(&System); Found != FPromptUpdates.end()) {
        TPromptUpdate Update = std::move(Found->second);
        FPromptUpdates.erase(Found);
        if (Update.Job) {
            Update.Job->Cancel();
            FEndedPromptUpdates.push_back({&System, std::move(Update.Job)});
        }
        ClosePromptWait(Update.WaitId);
        // Without a box: this runs on the way to renewing or freeing the client.
        if (Why && !FClosing)
            FHost.ShowStatus(
                TranslateFill("The prompt text of %s was not updated: %s", System.Name, *Why));
    }
    // Cancelled threads end at once; one whose result is being handled
    // further up this stack uses the client no more and is left to finish.
    for (auto Ended = FEndedPromptUpdates.begin(); Ended != FEndedPromptUpdates.end();) {
        if (Ended->System == &System && !Ended->Job->Delivering())
            Ended = FEndedPromptUpdates.erase(Ended); // cancels and joins
        else
            ++Ended;
    }
}

void TPortMonitorShell::FreeEndedPromptUpdates() {
    std::erase_if(FEndedPromptUpdates,
                  [](const TEndedPromptUpdate& Ended) { return Ended.Job->Over(); });
}

void TPortMonitorShell::ClosePromptWait(int WaitId) {
    FHost.CloseWaitDialog(WaitId);
    if (FWaitId == WaitId)
        FWaitId = -1;
}

namespace {

// One "Enable Traces" or "Disable Traces" across the systems, answered once
// the last system has. A system removed before it answered is not waited for
// by anything but this record, which then goes without a message.
struct TTraceSwitch {
    bool On = true;
    bool ByUser = true;
    int Waiting = 0;
    // "<system>: <why>" by the systems' order, whichever answered first;
    // empty for a system that succeeded.
    std::vector<std::string> Failures;
};

void ReportTraces(TShellHost& Host, const TTraceSwitch& Switch) {
    // Each text written out whole, so the catalogue's extraction finds it.
    if (std::all_of(Switch.Failures.begin(), Switch.Failures.end(),
                    [](const std::string& Failure) { return Failure.empty(); })) {
        if (!Switch.ByUser)
            return;
        Host.ShowInformation(
            Switch.On ? TranslateText("VuvazuZadezo to Monitor diagnostics have been enabled.")
                      : TranslateText("VuvazuZadezo to Monitor diagnostics have been disabled."));
        return;
    }
    std::string Text =
        Switch.On
            ? TranslateText(
                  "VuvazuZadezo to Monitor diagnostics could not be enabled on these systems:")
            : TranslateText(
                  "VuvazuZadezo to Monitor diagnostics could not be disabled on these systems:");
    for (const std::string& Failure : Switch.Failures)
        if (!Failure.empty())
            Text += (Switch.ByUser ? "\n" : " ") + Failure;
    if (Switch.ByUser)
        Host.ShowWarning(Text);
    else
        Host.ShowStatus(Text);
}

} // namespace

void TPortMonitorShell::EnableTraces(bool ByUser) {
    SwitchTraces(true, ByUser);
}

void TPortMonitorShell::DisableTraces() {
    SwitchTraces(false, true);
}

void TPortMonitorShell::SwitchTraces(bool On, bool ByUser) {
    auto Switch = std::make_shared<TTraceSwitch>();
    Switch->On = On;
    Switch->ByUser = ByUser;
    // Held until every system was asked, so an answer that comes at once
    // does not report before the others are asked.
    Switch->Waiting = 1;
    Switch->Failures.resize(FSystems.size());
    TShellHost& Host = FHost;
    for (size_t Index = 0; Index < FSystems.size(); ++Index) {
        TCustomPortMonitor* const Monitor = FSystems[Index]->Monitor;
        ++Switch->Waiting;
        auto Done = [&Host, Switch, Index, Name = FSystems[Index]->Name](const std::string* Error,
                                                                         bool) {
            if (Error)
                Switch->Failures[Index] = Name + ": " + *Error;
            if (--Switch->Waiting == 0)
                ReportTraces(Host, *Switch);
        };
        try {
            // The server's switches are written off the main thread, in
            // order with the monitor's other commands to its source.
            Monitor->RunSourceCommand(
                {}, [Monitor, On] { On ? Monitor->EnableTraces() : Monitor->DisableTraces(); },
                Done);
        } catch (const std::exception& E) {
            // Run at once (no main thread to come back to) and failed.
            const std::string Error = E.what();
            Done(&Error, true);
        }
    }
    if (--Switch->Waiting == 0)
        ReportTraces(Host, *Switch);
}

void TPortMonitorShell::SourceCommandsFailed(TPortSystem& System, int Count,
                                             const std::string& Reason) {
    if (FClosing)
        return;
    FHost.ShowStatus(TranslateFill("%s: message kinds not applied to %s port(s)", System.Name,
                                   std::to_string(Count)) +
                     ": " + Reason);
}

} // namespace tessaline
