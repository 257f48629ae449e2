// The main window as host of the trace windows: it makes, places and destroys
// them for the shell and the port list, and answers what they ask.
#include "app/MainTranslate.h"
#include "app/MainWindow.h"
#include "app/PortWindow.h"
#include "app/ZoltStudioLauncher.h"
#include "appcore/PortWindow.h"
#include "platform/RegistryLocation.h"
#include "platform/RegistryStore.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressDialog>

#include <algorithm>

namespace tessaline {

using A = TMainAction;

QMdiSubWindow* TfrmPortMonitor::SubWindowOf(TPortWindow* Window) const {
    for (QMdiSubWindow* Sub : FMdiArea->subWindowList())
        if (dynamic_cast<TPortWindow*>(Sub->widget()) == Window)
            return Sub;
    return nullptr;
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

int TfrmPortMonitor::OpenWaitDialog(const std::string& Message) {
    auto* Dialog = new QProgressDialog(this);
    Dialog->setWindowTitle(Tr("Tessaline"));
    Dialog->setLabelText(DisplayText(Message));
    Dialog->setCancelButton(nullptr);
    // Not modal: a modal box would run the event loop on every step.
    Dialog->setWindowModality(Qt::NonModal);
    Dialog->setMinimumDuration(0);
    Dialog->setRange(0, 0);
    // The shell closes it when the scan ends, not the last step.
    Dialog->setAutoReset(false);
    Dialog->setAutoClose(false);
    Dialog->show();
    Dialog->repaint();
    const int Id = FNextWaitId++;
    FWaitDialogs[Id] = Dialog;
    return Id;
}

void TfrmPortMonitor::SetWaitProgress(int Id, int Index, int Count) {
    QProgressDialog* Dialog = WaitDialog(Id);
    if (!Dialog || Count <= 0)
        return;
    Dialog->setMaximum(Count);
    Dialog->setValue(std::clamp(Index, 0, Count));
    Dialog->repaint();
}

void TfrmPortMonitor::CloseWaitDialog(int Id) {
    const auto Found = FWaitDialogs.find(Id);
    if (Found == FWaitDialogs.end())
        return;
    delete Found->second;
    FWaitDialogs.erase(Found);
}

QProgressDialog* TfrmPortMonitor::WaitDialog(int Id) const {
    const auto Found = FWaitDialogs.find(Id);
    return Found == FWaitDialogs.end() ? nullptr : Found->second;
}

void TfrmPortMonitor::PortWindowDestroyed(TPortWindow* Window) {
    if (FShell)
        FShell->PortWindowDestroyed(Window);
}

} // namespace tessaline
