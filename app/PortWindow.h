// TfrmPort: the trace window of one port. Shows the port's messages as a tree
// of lines (a line per call, the call's messages below it), turns played
// prompt names into prompt text, marks server stops and restarts and lost
// events, keeps at most "MaxWindowsTraces" lines (emptied when it would hold
// more), copies lines to the clipboard and opens Zolt Studio at a line's state.
//
// Every event is stored at once and in order; the view learns of new lines in
// batches, at most 20 times a second (TTraceFlushScheduler; at once before a
// command that reads the view), and follows the newest line only while it is
// scrolled to the bottom and "Pause autoscroll" is off. An older call the
// operator opens stops the following until the view is scrolled back to the
// bottom. While paused, nothing moves under the pointer: calls are neither
// folded nor opened again by the window (the folds wait for the pause to
// end) and the row at the top of the view stays there as lines arrive.
// Settings applied again leave the calls as they are; only a change of
// "Separate calls" folds or opens them all. The view never moves sideways
// by itself (TTraceTreeView).
//
// User-interface thread only. Freed when closed; its destructor tells the host.
#pragma once

#include "app/PortTraceModel.h"
#include "app/PortWindowHost.h"
#include "appcore/PortWindowInterface.h"
#include "appcore/TraceLineBuilder.h"

#include <QMetaObject>
#include <QWidget>

#include <optional>
#include <vector>

class QAction;
class QMenu;
class QTreeView;

namespace tessaline {

class TTraceFindBar;

class TfrmPort final : public QWidget, public TPortWindow {
    Q_OBJECT

public:
    TfrmPort(TPortWindowHost& Host, TPortWindowSource Source, QWidget* Parent = nullptr);
    ~TfrmPort() override;

    void SetColumnOption(int Option, bool On) override;
    void ApplyDisplaySettings() override;
    bool HasSelection() override;
    bool CanSelectAll() override { return true; }
    void ClearLines() override;
    void CopySelection() override;
    void SelectAllLines() override;
    void AddServerStoppedLine() override;
    void AddServerRestartedLine() override;
    void AddEvent(const TPortMonitorEvent& Event) override;
    // Inserts the lines one event makes (BuildTraceLines): the row work of
    // AddEvent once the lines are made. SeparateCalls: the setting now.
    void InsertLines(TTraceEventLines Lines, bool SeparateCalls);
    void AddDroppedEventsLine(uint64_t Count) override;
    void AddLaggedEventsLine(uint64_t Count, TDateTime First, TDateTime Last) override;
    void ShowWindow() override;
    // Captions set again after a change of language; the lines are drawn
    // again in it (their texts are translated when shown), not rebuilt.
    void Retranslate();

    const TPortWindowSource& Source() const { return FSource; }
    // The line of the focused node, or nullptr.
    const TDataLineObj* FocusedLine() const;
    // The window became the active child: the host selects its port.
    void WindowActivated();
    // Announces the stored lines to the view now (the timer does it otherwise).
    void FlushPendingLines();
    // "Open Zolt Studio" for the focused line.
    void ExecuteZoltStudio();

    TPortTraceModel& Model() { return *FModel; }
    QTreeView& Tree() { return *vtData; }
    QAction& ZoltStudioAction() { return *actZoltStudio; }
    // Find, filter and highlight (Ctrl+F).
    TTraceFindBar& FindBar() { return *FFindBar; }
    const TTraceNode* CurrentCallNode() const { return FCurrentCallNode; }
    int MaxMessageLength() const { return FMaxMessageLength; }

    QSize sizeHint() const override { return {446, 250}; }

protected:
    bool event(QEvent* Event) override;

private:
    // A node to expand or collapse once the view knows it, in event order.
    struct TNodeChange {
        TTraceNode* Node;
        bool Expand;
        bool WaitsWhilePaused; // an expand skipped while paused
    };

    TTraceNode* AddLine(TTraceNode* Parent, TDataLineObj Line);
    void AddServerLine(TDataLineKind Kind, uint64_t DroppedCount);
    void ChangeNodeAtFlush(TTraceNode* Node, bool Expand, bool WaitsWhilePaused = false);
    void Expanded(const QModelIndex& Index);
    void ScheduleFlush();
    void CancelFlush();
    void FocusChanged(const QModelIndex& Current, const QModelIndex& Previous);
    void DoubleClicked();
    void UpdateZoltStudioAction();
    void WatchSubWindow();

    TPortWindowHost& FHost;
    const TPortWindowSource FSource;
    TPortTraceModel* FModel;
    QTreeView* vtData;
    QMenu* popMenu;
    QAction* actZoltStudio;
    QAction* actFind = nullptr;
    TTraceFindBar* FFindBar = nullptr;
    TTraceNode* FCurrentCallNode = nullptr;
    int FMaxMessageLength = 8;
    std::optional<bool> FSeparateCalls; // the option last applied
    // Listed with the flush scheduler; then waiting for the next flush:
    bool FFlushRequested = false;
    std::vector<TNodeChange> FNodeChanges;
    std::vector<TTraceNode*> FHeldFolds; // folds that wait for the pause to end
    bool FOwnFolds = false;              // the window itself folds or scrolls
    bool FHeldByExpand = false;          // the operator opened an older call
    int FMessageWidth = 0;               // the widest message's width, measured
    TTraceNode* FScrollTarget = nullptr;
    // The line whose message is the longest yet, when it came since the last flush.
    const TTraceNode* FWidestPending = nullptr;
    QMetaObject::Connection FSubWindowWatch;
};

} // namespace tessaline
