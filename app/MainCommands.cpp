// The main window's commands that act on the systems, the help page and the
// about box (the frame, layout and persistence are in MainWindow.cpp, the
// trace windows in MainPortWindows.cpp). What the system commands decide is
// the controller's (TMainCommands); this file shows it.
#include "app/HelpWindow.h"
#include "app/MainTranslate.h"
#include "app/MainWindow.h"
#include "appcore/PortMonitorShell.h"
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
    // "&Real Time Display" button toggles nothing. Either way the marks go as
    // they are.
    FCommands->ApplyMessageKinds(MessageKindMarks());
}

void TfrmPortMonitor::EnableTraces(bool ByUser) {
    FCommands->EnableTraces(ByUser);
}

void TfrmPortMonitor::DisableTraces() {
    FCommands->DisableTraces();
}

void TfrmPortMonitor::LogCommand() {
    // The action toggled its mark; it shows the one that counts.
    const TLogCommandResult Result = FCommands->LogCommand();
    FActions->Action(A::PortsLog)->setChecked(Result.Checked);
    UpdateLogPanel();
    if (Result.Failed)
        ShowMessage(QMessageBox::Critical, DisplayText(Result.Message));
}

void TfrmPortMonitor::UpdateLogPanel() {
    // While a log is written the panel names its file; otherwise it is empty.
    const TLogPanelState Panel = FCommands->LogPanel();
    const QString File = DisplayText(Panel.FileName);
    FLogPanel->setText(Panel.Active ? TrFormat("Logging: %s", DataText(QFileInfo(File).fileName()))
                                    : QString());
    FLogPanel->setToolTip(File);
    FLogPanel->setVisible(Panel.Active);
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
    TOpenSystemEntry System;
    System.Name = Entry.Name;
    System.Host = Entry.Host;
    System.Port = Entry.Port;
    System.UserName = Entry.UserName;
    System.Password = Entry.Password;
    // A refused name and rejected user information were told already.
    const TAddSystemResult Result = FCommands->AddRemoteSystem(System);
    if (Result.Outcome == TAddSystemOutcome::Failed)
        ShowMessage(QMessageBox::Critical, DisplayText(Result.Message));
    return Result.Outcome == TAddSystemOutcome::Added;
}

void TfrmPortMonitor::AddLocalSystemCommand() {
    FCommands->AddLocalSystem();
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
    const TSystemCheckResult Result = FCommands->CheckSystems();
    if (Result.Failed) {
        // No second box piles up while this one is open.
        FSystemCheckTimer.stop();
        ShowMessage(QMessageBox::Critical, DisplayText(Result.Message));
        FSystemCheckTimer.start();
    }
    UpdateDroppedPanel();
    UpdateLogPanel(); // a full file was followed by the next
}

void TfrmPortMonitor::UpdateDroppedPanel() {
    QString Text = TrFormat("Dropped events: %s", std::to_string(FCommands->DroppedEventTotal()));
    // Events the windows skipped because they came too late: the record has
    // them, the windows do not.
    const uint64_t Skipped = FShell->LagSkippedTotal();
    if (Skipped > 0)
        Text += QStringLiteral("  ") +
                TrFormat("Not shown (window behind): %s", std::to_string(Skipped));
    FDroppedPanel->setText(Text);
    FDroppedPanel->setToolTip(
        Skipped > 0 ? Tr("Events not shown in trace windows that were behind are kept in the "
                         "history and the log file.")
                    : QString());
}

} // namespace tessaline
