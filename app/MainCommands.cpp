// The main window's commands that act on the systems, the help page and the
// about box (the frame, layout and persistence are in MainWindow.cpp).
#include "app/MainAddSystemForm.h"
#include "app/MainTranslate.h"
#include "app/MainWindow.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

#ifndef TESSALINE_VERSION
#define TESSALINE_VERSION "0.0.0"
#endif

namespace tessaline {

QString TfrmPortMonitor::HelpFileName() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Tessaline.html");
}

void TfrmPortMonitor::HelpFileCommand() {
    // A missing page or a desktop without a browser is not reported.
    QDesktopServices::openUrl(QUrl::fromLocalFile(HelpFileName()));
}

void TfrmPortMonitor::AboutCommand() {
    ShowMessage(QMessageBox::Information,
                TrFormat("Tessaline %s\nMonitor for the voice ports of Tolva voice-messaging "
                         "servers.",
                         TESSALINE_VERSION));
}

void TfrmPortMonitor::MessageKindCommand() {
    // The triggering action has already toggled its own check mark; the
    // "&Real Time Display" button toggles nothing.
    const TPortMessageKinds Kinds = ChosenMessageKinds();
    (void)Kinds;
}

void TfrmPortMonitor::EnableTraces(bool ByUser) {
    if (ByUser)
        ShowMessage(QMessageBox::Information,
                    Tr("VuvazuZadezo to Monitor diagnostics have been enabled."));
}

void TfrmPortMonitor::DisableTraces() {
    ShowMessage(QMessageBox::Information,
                Tr("VuvazuZadezo to Monitor diagnostics have been disabled."));
}

void TfrmPortMonitor::AddSystemCommand() {
    TfrmAddSystemForm Form(this);
    if (Form.exec() != QDialog::Accepted)
        return;
    AddSystemEntered(Form.Entry());
}

void TfrmPortMonitor::AddSystemEntered(const TAddSystemEntry& Entry) {
    (void)Entry;
}

} // namespace tessaline
