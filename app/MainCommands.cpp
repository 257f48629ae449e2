// The main window's commands that act on the systems, the help page and the
// about box (the frame, layout and persistence are in MainWindow.cpp, the
// trace windows in MainPortWindows.cpp).
#include "app/HelpWindow.h"
#include "app/MainTranslate.h"
#include "app/MainWindow.h"
#include "appcore/PortWindowInterface.h"
#include "views/AboutBox.h"
#include "views/AddSystemDialog.h"
#include "views/PortList.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>

namespace tessaline {

using A = TMainAction;

QString TfrmPortMonitor::HelpFileName() {
    return THelpWindow::FindHelpPage(QCoreApplication::applicationDirPath());
}

void TfrmPortMonitor::HelpFileCommand() {
    // Shown by the program itself: a desktop without a browser shows it too.
    ShowHelpWindow(*this, HelpFileName());
}

void TfrmPortMonitor::AboutCommand() {
    TfrmHelpAbout Box(this);
    Box.exec();
}

void TfrmPortMonitor::MessageKindCommand() {
    // The triggering action has already toggled its own check mark; the
    // "&Real Time Display" button toggles nothing. Either way the shell takes
    // the marks as they are and every port of every system asks for them.
    FShell->ShowApplication = FActions->Checked(A::SettingsApplication);
    FShell->ShowDisplay = FActions->Checked(A::SettingsDisplay);
    FShell->ShowConversation = FActions->Checked(A::SettingsConversation);
    FShell->ShowCallInformation = FActions->Checked(A::SettingsIncomingCallInfo);
    FShell->ApplyMessageKinds();
}

void TfrmPortMonitor::EnableTraces(bool ByUser) {
    FShell->EnableTraces(ByUser);
}

void TfrmPortMonitor::DisableTraces() {
    FShell->DisableTraces();
}

void TfrmPortMonitor::LogCommand() {
    // The action toggled its mark; the shell keeps the one that counts (a
    // file that cannot be created leaves logging off), and the action shows it.
    QAction* Action = FActions->Action(A::PortsLog);
    try {
        FShell->LogCommand(true);
    } catch (...) {
        Action->setChecked(FShell->LogChecked());
        UpdateLogPanel();
        throw;
    }
    Action->setChecked(FShell->LogChecked());
    UpdateLogPanel();
}

void TfrmPortMonitor::UpdateLogPanel() {
    // While a log is written the panel names its file; otherwise it is empty.
    const bool Active = FShell->LogChecked() && FShell->LogFile().Active();
    const QString File = Active ? DisplayText(FShell->LogFile().FileName()) : QString();
    FLogPanel->setText(Active ? TrFormat("Logging: %s", DataText(QFileInfo(File).fileName()))
                              : QString());
    FLogPanel->setToolTip(File);
    FLogPanel->setVisible(Active);
}

void TfrmPortMonitor::LoggingStopped(const std::string& Message) {
    // Events are flowing: no modal box, the hint panel says it.
    FActions->Action(A::PortsLog)->setChecked(false);
    UpdateLogPanel();
    FHintPanel->setText(DisplayText(Message));
    FHintPanel->setToolTip(DisplayText(Message));
}

void TfrmPortMonitor::ShowStatus(const std::string& Text) {
    // Background news while events flow: no modal box.
    FHintPanel->setText(DisplayText(Text));
    FHintPanel->setToolTip(DisplayText(Text));
}

void TfrmPortMonitor::AddSystemCommand() {
    TfrmAddSystem Dialog(this);
    // A refused name, a server that cannot be reached or refused user
    // information is told, and the dialog comes back with what was typed,
    // for a correction.
    while (Dialog.exec() == QDialog::Accepted)
        if (AddSystemEntered(Dialog.Entry()))
            return;
}

bool TfrmPortMonitor::AddSystemEntered(const TAddSystemEntry& Entry) {
    // The shell refuses a name already open ("A system with this name
    // already exists.") and reports rejected user information itself; any
    // other failure is shown here.
    try {
        return FShell->AddRemoteSystem(Entry.Name, Entry.Host, Entry.Port, Entry.UserName,
                                       Entry.Password) != nullptr;
    } catch (const ESilentAbort&) {
        return false; // rejected user information: already told
    } catch (const std::exception& Error) {
        ShowMessage(QMessageBox::Critical, DisplayText(Error.what()));
        return false;
    }
}

void TfrmPortMonitor::AddLocalSystemCommand() {
    FShell->AddLocalSystem();
}

void TfrmPortMonitor::StartPortsCommand(bool All) {
    FPortList->OpenPortWindows(All);
}

void TfrmPortMonitor::StopPortsCommand(bool All) {
    FPortList->DestroyPortWindows(All);
}

void TfrmPortMonitor::ClearPortsCommand(bool All) {
    FPortList->ClearPortWindows(All);
}

void TfrmPortMonitor::SystemCheck() {
    try {
        FShell->CheckSystems();
    } catch (const std::exception& Error) {
        // The change is taken up again at the next tick; no second box piles
        // up while this one is open.
        FSystemCheckTimer.stop();
        ShowMessage(QMessageBox::Critical, DisplayText(Error.what()));
        FSystemCheckTimer.start();
    }
    UpdateDroppedPanel();
    UpdateLogPanel(); // a full file was followed by the next
}

void TfrmPortMonitor::UpdateDroppedPanel() {
    FDroppedPanel->setText(
        TrFormat("Dropped events: %s", std::to_string(FShell->DroppedEventTotal())));
}

} // namespace tessaline
