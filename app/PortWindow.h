// TfrmPort: the trace window of one port. Shows the port's messages as a tree
// of lines (a line per call, the call's messages below it), turns played
// prompt names into prompt text, marks server stops and restarts and lost
// events, keeps at most "MaxWindowsTraces" lines (emptied when it would hold
// more), copies lines to the clipboard and opens Zolt Studio at a line's state.
//
// Every event is stored at once and in order; the view learns of new lines in
// batches, at most 20 times a second (TTraceFlushScheduler; at once before a
// command that reads the view), and follows the newest line only while it is
// scrolled to the bottom and "Pause autoscoll" is off.
//
// User-interface thread only. Freed when closed; its destructor tells the host.
#pragma once

#include "app/PortTraceModel.h"
#include "app/PortWindowHost.h"
#include "appcore/PortWindowInterface.h"
#include "appcore/TraceLineBuilder.h"

#include <QMetaObject>
#include <QWidget>

#include <vector>

class QAction;
class QMenu;
class QTreeView;

namespace tessaline {

class TTraceFindBar;

class TfrmPort final : public QWidget, public TPortWindow {
    Q_OBJECT

public:
    static constexpr int InitialMessageWidth = 422;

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
    void ShowWindow() override;
    // Captions set again after a change of language; the lines keep the texts
    // they were written with, the server lines follow the language.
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
    };

    TTraceNode* AddLine(TTraceNode* Parent, TDataLineObj Line);
    void AddServerLine(TDataLineKind Kind, uint64_t DroppedCount);
    void ChangeNodeAtFlush(TTraceNode* Node, bool Expand);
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
    // Listed with the flush scheduler; then waiting for the next flush:
    bool FFlushRequested = false;
    std::vector<TNodeChange> FNodeChanges;
    TTraceNode* FScrollTarget = nullptr;
    // The line whose message is the longest yet, when it came since the last flush.
    const TTraceNode* FWidestPending = nullptr;
    QMetaObject::Connection FSubWindowWatch;
};

} // namespace tessaline
