// The main window's part of the call history: the recorder's settings, the
// status bar's history panel, the History view and the read-only trace
// windows of past calls. User-interface thread only.
#include "app/HistoryTraceWindow.h"
#include "app/MainTranslate.h"
#include "app/MainWindow.h"
#include "views/HistoryView.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace tessaline {

void TfrmPortMonitor::ApplyHistorySettings() {
    FHistory->Configure(HistorySettingsOf(FCatalogue));
    UpdateHistoryPanel();
}

void TfrmPortMonitor::UpdateHistoryPanel() {
    FHistoryPanel->setText(DisplayText(FHistory->StatusText()));
    // Where the history goes, never with its password.
    FHistoryPanel->setToolTip(DisplayText(FHistory->DisplayLocation()));
}

void TfrmPortMonitor::RetranslateHistory() {
    UpdateHistoryPanel();
    for (QMdiSubWindow* Sub : FMdiArea->subWindowList()) {
        if (auto* View = dynamic_cast<TfrmHistory*>(Sub->widget()))
            View->Retranslate();
        else if (auto* Trace = dynamic_cast<TfrmHistoryTrace*>(Sub->widget()))
            Trace->Retranslate();
    }
}

TfrmHistory* TfrmPortMonitor::HistoryView() const {
    return FHistoryWindow ? dynamic_cast<TfrmHistory*>(FHistoryWindow->widget()) : nullptr;
}

void TfrmPortMonitor::HistoryCommand() {
    if (!FHistoryWindow) {
        auto* View = new TfrmHistory(*FHistory);
        View->setAttribute(Qt::WA_DeleteOnClose);
        View->OpenCall = [this](const THistoryCall& Call,
                                const std::vector<THistoryEvent>& Events) {
            OpenHistoryTrace(*FMdiArea, Call, Events, PortWindowSettings());
        };
        FHistoryWindow = FMdiArea->addSubWindow(View);
        FHistoryWindow->setAttribute(Qt::WA_DeleteOnClose);
        FHistoryWindow->resize(View->sizeHint());
    }
    if (FHistoryWindow->isMinimized())
        FHistoryWindow->showNormal();
    else
        FHistoryWindow->show();
    FMdiArea->setActiveSubWindow(FHistoryWindow);
}

} // namespace tessaline
