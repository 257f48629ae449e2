/*
 * Shows one recorded call as a fixed trace. The constructor sets up the tree through the shared
 * trace-view setup. It then passes each recorded event to AddEvent, which turns it into a port
 * event, builds its lines with the common trace-line builder, and files them under the current
 * top-level call node of the model. The model is flushed, expanded and sized once, after all
 * events. OpenHistoryTrace turns the port-window settings into line options and places the window
 * in an MDI area.
 */
#include "app/HistoryTraceWindow.h"

#include "app/MainTranslate.h"
#include "app/PortTraceDelegate.h"
#include "app/PortWindowHost.h"
#include "app/TraceTreeView.h"
#include "appcore/ShellTexts.h"
#include "platform/DateTime.h"

#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTreeView>
#include <QVBoxLayout>

namespace tessaline {

TfrmHistoryTrace::TfrmHistoryTrace(const THistoryCall& Call,
                                   const std::vector<THistoryEvent>& Events,
                                   const TTraceLineOptions& Options, bool ShowTimes,
                                   QWidget* Parent)
    : QWidget(Parent), FCall(Call), FModel(new TPortTraceModel(this)),
      vtData(new TTraceTreeView(this)) {
    setObjectName(QStringLiteral("frmHistoryTrace"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(vtData);

    SetUpTraceView(*vtData, *FModel);
    // The time column shows only when ShowTimes is set; its width fits a sample timestamp plus 20
    // pixels.
    vtData->setColumnHidden(TPortTraceModel::ColTime, !ShowTimes);
    vtData->setColumnWidth(TPortTraceModel::ColTime,
                           vtData->fontMetrics().horizontalAdvance(QStringLiteral("88:88:88:888")) +
                               20);

    for (const THistoryEvent& Event : Events)
        AddEvent(Event, Options);
    // All added rows are flushed into the model before the tree is expanded and the message column
    // is sized, so both see every line.
    FModel->FlushPending();
    vtData->expandAll();
    vtData->resizeColumnToContents(TPortTraceModel::ColMessage);
    Retranslate();
    resize(sizeHint());
}

void TfrmHistoryTrace::Retranslate() {
    // The start time is shown in the offset recorded with the call.
    const std::string Start = FormatDateTime(
        "yyyy/mm/dd hh:nn:ss", UtcMsToLocalDateTime(FCall.StartUtcMs, FCall.OffsetMinutes));
    setWindowTitle(
        DisplayText(TranslateFill("History: %s (%s)", FCall.Port, FCall.System) + " " + Start));
    // The headers are translated as they are drawn.
    vtData->viewport()->update();
}

void TfrmHistoryTrace::AddEvent(const THistoryEvent& Event, const TTraceLineOptions& Options) {
    const TPortMonitorEvent PortEvent = HistoryEventToPortEvent(Event);
    // No prompt table: the recorded prompt text stands in for its look-up below.
    TTraceEventLines Lines = BuildTraceLines(PortEvent, FCurrentCall != nullptr, Options, {});
    // A header opens a new top-level node; FCurrentCall keeps it across events, so later lines go
    // under it until the next header.
    if (Lines.Header)
        FCurrentCall = FModel->AddTopLevel(std::move(*Lines.Header));
    if (!Lines.Line)
        return;
    TDataLineObj& Line = *Lines.Line;
    if (!Event.PromptText.empty()) {
        Line.PromptText = Event.PromptText;
        // The text line is a copy of the event line with kind dlkPromptText and no state.
        // ReplaceText puts it in place of the event line; otherwise it is added as a second child
        // right after the event line.
        if (Options.UseText && Options.ShowText) {
            TDataLineObj Text = Line;
            Text.LineKind = dlkPromptText;
            Text.StateName.clear();
            Text.StateDetail.clear();
            if (Options.ReplaceText)
                Line = std::move(Text);
            else
                Lines.TextLine = std::move(Text);
        }
    }
    FModel->AddChild(FCurrentCall, std::move(Line));
    if (Lines.TextLine)
        FModel->AddChild(FCurrentCall, std::move(*Lines.TextLine));
}

TfrmHistoryTrace& OpenHistoryTrace(QMdiArea& Area, const THistoryCall& Call,
                                   const std::vector<THistoryEvent>& Events,
                                   const TPortWindowSettings& Settings) {
    TTraceLineOptions Options;
    Options.UseText = Settings.UseText;
    Options.ShowText = Settings.ShowText;
    Options.ReplaceText = Settings.ReplaceText;
    auto* Trace = new TfrmHistoryTrace(Call, Events, Options, Settings.DisplayTimestamps);
    // The trace is made without a parent; addSubWindow gives it one. Both the sub-window and the
    // trace are deleted on close.
    QMdiSubWindow* Sub = Area.addSubWindow(Trace);
    Sub->setAttribute(Qt::WA_DeleteOnClose);
    Sub->show();
    Area.setActiveSubWindow(Sub);
    return *Trace;
}

} // namespace tessaline
