// The shell's event route, trace windows, message kinds, logging, prompts
// and traces.
#include "appcore/PortMonitorShell.h"

#include "appcore/PortWindow.h"
#include "appcore/ShellTexts.h"
#include "core/PortMonitorBase.h"
#include "prompts/PromptScannerBase.h"
#include "settings/SettingsCatalogue.h"

namespace tessaline {

TPortMessageKinds TPortMonitorShell::ChosenMessageKinds() const {
    TPortMessageKinds Kinds;
    if (ShowApplication)
        Kinds.Include(pmkApplication);
    if (ShowDisplay || FSettings.Realtime->AsBoolean())
        Kinds.Include(pmkDisplay);
    if (ShowConversation)
        Kinds.Include(pmkConversation);
    if (ShowCallInformation)
        Kinds.Include(pmkCall);
    return Kinds;
}

void TPortMonitorShell::ApplyMessageKinds() {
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
    CallView(Views.ShowStatusColumn, FSettings.Realtime->AsBoolean());
}

void TPortMonitorShell::PortEvent(TCustomPortMonitor* /*Sender*/, const TPortMonitorEvent& Event) {
    if (FClosing)
        return;
    TPort* Port = FindPort(Event.Port);
    if (!Port)
        return;
    if (Port->Window && (Event.Kind != pmkDisplay || ShowDisplay)) {
        if (FLog.Active()) {
            // A failing log loses the log, never the event.
            if (auto Failure =
                    FLog.Write(Port->Item->GetPortName(), Event, FSettings.LogFilePath->AsString(),
                               FSettings.MaxLogTraces->AsInteger()))
                StopLogging(*Failure);
        }
        Port->Window->AddEvent(Event);
    }
    CallView(Views.PortChanged, *Port);
}

void TPortMonitorShell::PortIdleChanged(TCustomPortMonitor* /*Sender*/, TCustomPortItem* Item,
                                        bool /*Idle*/) {
    if (FClosing)
        return;
    TPort* Port = FindPort(Item);
    if (!Port)
        return;
    CallView(Views.AddUsageSample, nullptr, Now());
    CallView(Views.SystemChanged, *Port->System);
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
    Window->SetColumnOption(TPortWindow::ColumnTimestamps,
                            FSettings.DisplayTimestamps->AsBoolean());
    if (ReplayState)
        CallView(Views.ReplayPortState, Port);
}

void TPortMonitorShell::PortWindowDestroyed(TPortWindow* Window) {
    if (!Window)
        return;
    for (auto& Entry : FPortMap)
        if (Entry.second->Window == Window)
            Entry.second->Window = nullptr;
}

void TPortMonitorShell::SelectPortInList(TCustomPortItem* Item) {
    if (SelectingPort)
        return;
    SelectingPort = true;
    try {
        if (TPort* Port = FindPort(Item))
            CallView(Views.SelectPort, *Port);
    } catch (...) {
        SelectingPort = false;
        throw;
    }
    SelectingPort = false;
}

void TPortMonitorShell::StopLogging(const std::string& Message) {
    FLog.Stop();
    FLogChecked = false;
    FHost.LoggingStopped(Message);
}

void TPortMonitorShell::LogCommand(bool ByUser) {
    if (ByUser)
        FLogChecked = !FLogChecked;
    FLog.Stop();
    if (!FLogChecked)
        return;
    try {
        FLog.Start(FSettings.LogFilePath->AsString());
    } catch (...) {
        // The check mark says whether a file is being written.
        FLogChecked = false;
        throw;
    }
    if (ByUser)
        FHost.ShowInformation(TranslateFill("Logging trace output to: %s", FLog.FileName()));
}

void TPortMonitorShell::UpdatePrompts(TPortSystem& System) {
    if (!System.PromptScanner)
        return;
    FWaitId = FHost.OpenWaitDialog(TranslateFill("Updating prompt text for %s...", System.Name));
    struct TCloseWait {
        TPortMonitorShell& Shell;
        ~TCloseWait() {
            Shell.FHost.CloseWaitDialog(Shell.FWaitId);
            Shell.FWaitId = -1;
        }
    } CloseWait{*this};
    System.PromptScanner->Scan();
}

void TPortMonitorShell::EnableTraces(bool ByUser) {
    for (const auto& System : FSystems) {
        try {
            System->Monitor->EnableTraces();
        } catch (const std::exception&) {
            // Reported for none: the message below covers all systems.
        }
    }
    if (ByUser)
        FHost.ShowInformation(
            TranslateText("VuvazuZadezo to Monitor diagnostics have been enabled."));
}

void TPortMonitorShell::DisableTraces() {
    for (const auto& System : FSystems) {
        try {
            System->Monitor->DisableTraces();
        } catch (const std::exception&) {
            // As EnableTraces.
        }
    }
    FHost.ShowInformation(TranslateText("VuvazuZadezo to Monitor diagnostics have been disabled."));
}

} // namespace tessaline
