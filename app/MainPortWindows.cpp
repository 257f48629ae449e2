// The main window as host of the trace windows: it makes, places and destroys
// them for the shell and answers what they ask. While there is no port list,
// it also plays the port list's part for the windows (replaying a port's state,
// the server stop and restart lines, display settings, window positions).
#include "app/MainTranslate.h"
#include "app/MainWindow.h"
#include "app/PortWindow.h"
#include "app/ZoltStudioLauncher.h"
#include "appcore/PortWindow.h"
#include "core/PortMonitorBase.h"
#include "platform/RegistryLocation.h"
#include "platform/RegistryStore.h"
#include "settings/PortPositionsText.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace tessaline {

using A = TMainAction;

void TfrmPortMonitor::InstallPortListStandIn() {
    TShellViews& Views = FShell->Views;
    Views.ReplayPortState = [this](TPort& Port) { ReplayPortState(Port); };
    Views.RemoveSystemPorts = [this](TPortSystem& System) {
        for (TPort* Port : PortsOf(System))
            if (Port->Window)
                DestroyPortWindow(*Port);
    };
    Views.NotifySystemStopped = [this](TPortSystem& System) {
        for (TPort* Port : PortsOf(System))
            if (Port->Window)
                Port->Window->AddServerStoppedLine();
    };
    Views.NotifySystemStarted = [this](TPortSystem& System) {
        for (TPort* Port : PortsOf(System))
            if (Port->Window)
                Port->Window->AddServerRestartedLine();
    };
    Views.RefreshPortWindows = [this] {
        for (TPort* Port : AllPorts())
            if (Port->Window)
                Port->Window->ApplyDisplaySettings();
    };
    Views.GetPortWindowPositions = [this] { return PortWindowPositions(); };
}

std::vector<TPort*> TfrmPortMonitor::PortsOf(TPortSystem& System) const {
    std::vector<TPort*> Ports;
    TCustomPortMonitor& Monitor = *System.Monitor;
    const int Count = Monitor.GetPortCount();
    for (int I = 0; I < Count; ++I)
        if (TPort* Port = FShell->FindPort(Monitor.GetPort(I)))
            Ports.push_back(Port);
    return Ports;
}

std::vector<TPort*> TfrmPortMonitor::AllPorts() const {
    std::vector<TPort*> Ports;
    for (TPortSystem* System : FShell->Systems())
        for (TPort* Port : PortsOf(*System))
            Ports.push_back(Port);
    return Ports;
}

void TfrmPortMonitor::ReplayPortState(TPort& Port) {
    // The port's last conversation, display and application texts, stamped
    // now, through the same route as live events (log, window, filters), and
    // only the kinds the port asks for.
    TCustomPortItem& Item = *Port.Item;
    const TPortMessageKinds Kinds = Item.GetMessageKinds();
    const TDateTime Time = Now();
    const std::pair<TPortMessageKind, std::string> Texts[] = {
        {pmkConversation, Item.LastConversationText},
        {pmkDisplay, Item.LastDisplayText},
        {pmkApplication, Item.LastApplicationText},
    };
    for (const auto& [Kind, Text] : Texts) {
        if (!Kinds.Contains(Kind))
            continue;
        TPortMonitorEvent Event;
        Event.Kind = Kind;
        Event.Text = Text;
        Event.Port = &Item;
        Event.Time = Time;
        FShell->PortEvent(Port.System->Monitor, Event);
    }
}

QMdiSubWindow* TfrmPortMonitor::SubWindowOf(TPortWindow* Window) const {
    for (QMdiSubWindow* Sub : FMdiArea->subWindowList())
        if (dynamic_cast<TPortWindow*>(Sub->widget()) == Window)
            return Sub;
    return nullptr;
}

std::string TfrmPortMonitor::PortWindowPositions() {
    std::string Text;
    for (TPort* Port : AllPorts()) {
        QMdiSubWindow* Sub = Port->Window ? SubWindowOf(Port->Window) : nullptr;
        if (!Sub)
            continue;
        TPortWindowPosition Position;
        Position.State = Sub->isMinimized() ? 1 : Sub->isMaximized() ? 2 : 0;
        const QRect Normal =
            Sub->isMinimized() || Sub->isMaximized()
                ? (Sub->normalGeometry().isValid() ? Sub->normalGeometry() : Sub->geometry())
                : Sub->geometry();
        Position.X = Normal.x();
        Position.Y = Normal.y();
        Position.Width = Normal.width();
        Position.Height = Normal.height();
        Text += PortWindowPositionText(
            PortWindowPrefix(Port->Item->GetPortName(), Port->System->Name), Position);
    }
    return Text;
}

void TfrmPortMonitor::ShowWarning(const std::string& Text) {
    ShowMessage(QMessageBox::Warning, DisplayText(Text));
}

void TfrmPortMonitor::ShowInformation(const std::string& Text) {
    ShowMessage(QMessageBox::Information, DisplayText(Text));
}

void TfrmPortMonitor::ShowWarning(const QString& Text) {
    ShowMessage(QMessageBox::Warning, Text);
}

TPortWindow* TfrmPortMonitor::CreatePortWindow(TPort& Port, const std::string& Caption) {
    TPortWindowSource Source;
    Source.PortItem = Port.Item;
    Source.PromptScanner = Port.System->PromptScanner;
    Source.Server = Port.System->Server;
    Source.IsLocal = Port.System->IsLocal;
    Source.SystemName = Port.System->Name;
    auto* Window = new TfrmPort(*this, std::move(Source));
    Window->setWindowTitle(DisplayText(Caption));
    QMdiSubWindow* Sub = FMdiArea->addSubWindow(Window);
    // Closing the frame frees the window, whose destructor tells the shell.
    Sub->setAttribute(Qt::WA_DeleteOnClose);
    Sub->show();
    return Window;
}

void TfrmPortMonitor::PlacePortWindow(TPort& Port, const TPortWindowPosition& Position) {
    QMdiSubWindow* Sub = Port.Window ? SubWindowOf(Port.Window) : nullptr;
    if (!Sub)
        return;
    Sub->showNormal();
    if (Position.Width > 0 && Position.Height > 0)
        Sub->setGeometry(Position.X, Position.Y, Position.Width, Position.Height);
    if (Position.State == 1)
        Sub->showMinimized();
    else if (Position.State == 2)
        Sub->showMaximized();
}

void TfrmPortMonitor::DestroyPortWindow(TPort& Port) {
    // At once, so the shell has forgotten the window when this returns.
    if (QMdiSubWindow* Sub = Port.Window ? SubWindowOf(Port.Window) : nullptr)
        delete Sub;
}

TPortWindowSettings TfrmPortMonitor::PortWindowSettings() {
    TPortWindowSettings Settings;
    Settings.MaxWindowsTraces = FCatalogue.MaxWindowsTraces->AsInteger();
    Settings.SeparateCalls = FCatalogue.SeparateCalls->AsBoolean();
    Settings.DisplayTimestamps = FCatalogue.DisplayTimestamps->AsBoolean();
    Settings.UseText = FCatalogue.UseText->AsBoolean();
    Settings.ShowText = FCatalogue.ShowText->AsBoolean();
    Settings.ReplaceText = FCatalogue.ReplaceText->AsBoolean();
    return Settings;
}

bool TfrmPortMonitor::AutoScrollPaused() {
    return FActions->Checked(A::PortsPauseAutoScroll);
}

void TfrmPortMonitor::OpenZoltStudio(const std::string& StateName, const std::string& StateDetail) {
    TRegistryStore Store(RegistryFileName());
    const QString Warning = tessaline::OpenZoltStudio(Store, StateName, StateDetail);
    if (!Warning.isEmpty())
        ShowMessage(QMessageBox::Warning, Warning);
}

void TfrmPortMonitor::ShowPrompt(const TPortWindowSource& /*Source*/,
                                 const std::string& /*PromptFile*/,
                                 const std::string& /*PromptText*/, bool /*Play*/) {
    // Shown by the audio/text view; while there is none, nothing.
}

void TfrmPortMonitor::SelectPortInList(TCustomPortItem* PortItem) {
    FShell->SelectPortInList(PortItem);
}

void TfrmPortMonitor::PortWindowDestroyed(TPortWindow* Window) {
    if (FShell)
        FShell->PortWindowDestroyed(Window);
}

} // namespace tessaline
