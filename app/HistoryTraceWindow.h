// TfrmHistoryTrace: a past call's events in a read-only trace window. The
// lines and icons are those of a live trace window (the same trace-line
// builder, model and painter), made once from the recorded events; nothing
// is added later, and the window belongs to no port. The prompt text comes
// from the history, which kept it when the prompt was played.
// User-interface thread only. Freed when closed.
#pragma once

#include "app/PortTraceModel.h"
#include "appcore/TraceLineBuilder.h"
#include "history/HistoryRecord.h"

#include <QWidget>

#include <vector>

class QMdiArea;
class QTreeView;

namespace tessaline {

struct TPortWindowSettings;

class TfrmHistoryTrace final : public QWidget {
public:
    TfrmHistoryTrace(const THistoryCall& Call, const std::vector<THistoryEvent>& Events,
                     const TTraceLineOptions& Options, bool ShowTimes, QWidget* Parent = nullptr);

    // The caption again, in the current language.
    void Retranslate();

    TPortTraceModel& Model() { return *FModel; }
    QTreeView& Tree() { return *vtData; }

    QSize sizeHint() const override { return {446, 250}; }

private:
    void AddEvent(const THistoryEvent& Event, const TTraceLineOptions& Options);

    const THistoryCall FCall;
    TPortTraceModel* FModel;
    QTreeView* vtData;
    TTraceNode* FCurrentCall = nullptr;
};

// Opens a past call's events in a new read-only trace window, a child of
// Area brought forward, with the trace windows' prompt-text and time
// settings. The History view and the calls view open their calls so.
TfrmHistoryTrace& OpenHistoryTrace(QMdiArea& Area, const THistoryCall& Call,
                                   const std::vector<THistoryEvent>& Events,
                                   const TPortWindowSettings& Settings);

} // namespace tessaline
