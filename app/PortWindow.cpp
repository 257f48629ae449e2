#include "app/PortWindow.h"

#include "app/PortTraceDelegate.h"
#include "app/TraceFindBar.h"
#include "app/TraceFlushScheduler.h"
#include "app/TraceTreeView.h"
#include "appcore/ShellTexts.h"
#include "core/PortItemBase.h"
#include "views/ViewTexts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace tessaline {

namespace {

// A hint "short|long": the short part is the tool tip, the long one the status tip.
void SetHint(QAction& Action, const QString& Hint) {
    const qsizetype Bar = Hint.indexOf(QLatin1Char('|'));
    Action.setToolTip(Bar < 0 ? Hint : Hint.left(Bar));
    Action.setStatusTip(Bar < 0 ? Hint : Hint.mid(Bar + 1));
}

} // namespace

TfrmPort::TfrmPort(TPortWindowHost& Host, TPortWindowSource Source, QWidget* Parent)
    : QWidget(Parent), FHost(Host), FSource(std::move(Source)), FModel(new TPortTraceModel(this)),
      vtData(new TTraceTreeView(this)), popMenu(new QMenu(this)), actZoltStudio(new QAction(this)) {
    setAttribute(Qt::WA_DeleteOnClose);

    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(vtData);

    SetUpTraceView(*vtData, *FModel); // the Icon column widened to its caption by Retranslate
    vtData->setRootIsDecorated(true);
    vtData->setItemsExpandable(true);
    vtData->setExpandsOnDoubleClick(false);
    QHeaderView* Header = vtData->header();
    Header->setSectionsMovable(true);
    Header->setSectionResizeMode(QHeaderView::Interactive);

    // Ctrl+F: find, filter and highlight, under the lines.
    FFindBar = new TTraceFindBar(*vtData, *FModel, this);
    Layout->addWidget(FFindBar);
    actFind = new QAction(this);
    actFind->setShortcut(QKeySequence::Find);
    actFind->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(actFind);
    connect(actFind, &QAction::triggered, this, [this] { FFindBar->Open(); });

    Retranslate();
    actZoltStudio->setEnabled(false);
    connect(actZoltStudio, &QAction::triggered, this, [this] { ExecuteZoltStudio(); });
    popMenu->addAction(actZoltStudio);
    popMenu->addAction(actFind);
    vtData->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(vtData, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        UpdateZoltStudioAction();
        popMenu->popup(vtData->viewport()->mapToGlobal(At));
    });

    connect(vtData->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TfrmPort::FocusChanged);
    connect(vtData, &QTreeView::expanded, this, &TfrmPort::Expanded);
    connect(vtData->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int Value) {
        // Back at the bottom: the window follows the newest line again.
        if (!FOwnFolds && Value >= vtData->verticalScrollBar()->maximum())
            FHeldByExpand = false;
    });
    connect(vtData, &QAbstractItemView::doubleClicked, this, [this] { DoubleClicked(); });
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { UpdateZoltStudioAction(); });

    resize(sizeHint());
    ApplyDisplaySettings();
}

void TfrmPort::Retranslate() {
    actZoltStudio->setText(Tr("Open Zolt Studio"));
    if (FFindBar) {
        actFind->setText(Tr("Find..."));
        FFindBar->Retranslate();
    }
    SetHint(*actZoltStudio, Tr("Open Zolt Studio|Open Zolt Studio to this state"));
    Q_EMIT FModel->headerDataChanged(Qt::Horizontal, 0, TPortTraceModel::ColumnCount - 1);
    // The icon column is as wide as its caption, in any language, so the
    // caption is never cut off.
    QHeaderView* Header = vtData->header();
    const int Caption =
        Header->fontMetrics().horizontalAdvance(
            FModel->headerData(TPortTraceModel::ColIcon, Qt::Horizontal).toString()) +
        2 * Header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, Header) + 4;
    vtData->setColumnWidth(TPortTraceModel::ColIcon, std::max(20, Caption));
    // Headers, server and lost-event lines are translated when they are
    // drawn: a repaint shows them in the new language, the rows stay as they are.
    vtData->viewport()->update();
}

TfrmPort::~TfrmPort() {
    CancelFlush();
    FHost.PortWindowDestroyed(this);
}

void TfrmPort::SetColumnOption(int Option, bool On) {
    if (Option == ColumnTimestamps) {
        vtData->setColumnHidden(TPortTraceModel::ColTime, !On);
        if (On)
            vtData->setColumnWidth(
                TPortTraceModel::ColTime,
                vtData->fontMetrics().horizontalAdvance(QStringLiteral("88:88:88:888")) + 20);
    } else if (Option == ColumnSeparateCalls) {
        // Settings applied again (the preferences' OK, a skin or a language)
        // leave the calls as the operator folded or opened them; only a
        // change of this option folds or opens them all.
        if (FSeparateCalls == On)
            return;
        FSeparateCalls = On;
        FlushPendingLines();
        FHeldFolds.clear(); // every call is folded or opened now
        const QScopedValueRollback<bool> Own(FOwnFolds, true);
        vtData->setColumnHidden(TPortTraceModel::ColTree, !On);
        if (On) {
            vtData->setColumnWidth(TPortTraceModel::ColTree, 40);
            vtData->collapseAll();
            if (FCurrentCallNode)
                vtData->expandRecursively(FModel->IndexOf(FCurrentCallNode));
        } else {
            vtData->expandAll();
        }
    }
}

void TfrmPort::ApplyDisplaySettings() {
    const TPortWindowSettings Settings = FHost.PortWindowSettings();
    SetColumnOption(ColumnSeparateCalls, Settings.SeparateCalls);
    SetColumnOption(ColumnTimestamps, Settings.DisplayTimestamps);
    FFindBar->SetHighlightRules(
        ParseHighlightRules(QString::fromStdString(Settings.HighlightRules)));
    FModel->SetCallCodeNames(TCallCodeNames::Parse(Settings.ReasonNames),
                             TCallCodeNames::Parse(Settings.OriginNames));
}

bool TfrmPort::HasSelection() {
    return vtData->selectionModel()->hasSelection();
}

void TfrmPort::ClearLines() {
    CancelFlush();
    FNodeChanges.clear();
    FHeldFolds.clear();
    FHeldByExpand = false;
    FScrollTarget = nullptr;
    FWidestPending = nullptr;
    FCurrentCallNode = nullptr;
    FModel->Clear();
}

void TfrmPort::CopySelection() {
    FlushPendingLines();
    const QItemSelectionModel* Selection = vtData->selectionModel();
    const bool WithTime = !vtData->isColumnHidden(TPortTraceModel::ColTime);
    QString Text;
    FModel->ForEachShown([&](const TTraceNode& Node, const QModelIndex& Index) {
        if (!Selection->isSelected(Index.siblingAtColumn(TPortTraceModel::ColMessage)))
            return;
        const QString Message = TPortTraceModel::MessageText(Node.Line);
        // The quotes are the format's own; quotes inside the texts stay as they are.
        if (WithTime)
            Text += QLatin1Char('"') + TPortTraceModel::TimeText(Node.Line.Time) +
                    QLatin1String("\",\"") + Message + QLatin1String("\"\r\n");
        else
            Text += QLatin1Char('"') + Message + QLatin1String("\"\r\n");
    });
    QApplication::clipboard()->setText(Text);
}

void TfrmPort::SelectAllLines() {
    FlushPendingLines();
    // Row by row under every parent, so lines inside collapsed calls are
    // selected too (the view's own select-all takes only the visible ones).
    QItemSelection Selection;
    const auto SelectChildren = [&](const QModelIndex& Parent) {
        const int Rows = FModel->rowCount(Parent);
        if (Rows > 0)
            Selection.select(FModel->index(0, 0, Parent),
                             FModel->index(Rows - 1, TPortTraceModel::ColumnCount - 1, Parent));
    };
    SelectChildren({});
    FModel->ForEachShown([&](const TTraceNode& Node, const QModelIndex& Index) {
        if (Node.Shown > 0)
            SelectChildren(Index);
    });
    vtData->selectionModel()->select(Selection, QItemSelectionModel::ClearAndSelect);
}

void TfrmPort::AddServerStoppedLine() {
    AddServerLine(dlkServerStopped, 0);
}

void TfrmPort::AddServerRestartedLine() {
    AddServerLine(dlkServerRestarted, 0);
}

void TfrmPort::AddDroppedEventsLine(uint64_t Count) {
    if (Count > 0)
        AddServerLine(dlkDroppedEvents, Count);
}

void TfrmPort::AddLaggedEventsLine(uint64_t Count, TDateTime First, TDateTime Last) {
    if (Count == 0)
        return;
    // Marked like lost events, but saying what happened: these are in the
    // record and the log, only this window did not show them.
    TDataLineObj Line;
    Line.LineKind = dlkDroppedEvents;
    Line.Time = Now();
    Line.DroppedCount = Count;
    Line.Message = FormatTranslated("%llu events not shown (%s to %s): this window was behind",
                                    static_cast<unsigned long long>(Count),
                                    TPortTraceModel::TimeText(First).toStdString(),
                                    TPortTraceModel::TimeText(Last).toStdString());
    FScrollTarget = AddLine(FCurrentCallNode, std::move(Line));
}

void TfrmPort::AddServerLine(TDataLineKind Kind, uint64_t DroppedCount) {
    TDataLineObj Line;
    Line.LineKind = Kind;
    Line.Time = Now();
    Line.DroppedCount = DroppedCount;
    FScrollTarget = AddLine(FCurrentCallNode, std::move(Line));
}

void TfrmPort::AddEvent(const TPortMonitorEvent& Event) {
    TCustomPortItem* Item = FSource.PortItem;
    // A kind no source makes is dropped before the set is asked about it.
    if (!Item || Event.Kind > pmkCall || !Item->GetMessageKinds().Contains(Event.Kind))
        return;
    const TPortWindowLineSettings Settings = FHost.PortWindowLineSettings();
    // A negative bound counts as 0; one clear always brings the count to 0,
    // so the bound is checked once.
    if (FModel->NodeCount() > std::max(0, Settings.MaxWindowsTraces))
        ClearLines();

    // The lines come made (the event's texts were read on the generator
    // thread); here they are only inserted.
    InsertLines(BuildTraceLines(Event, FCurrentCallNode != nullptr,
                                {Settings.UseText, Settings.ShowText, Settings.ReplaceText},
                                {FSource.PromptScanner, FSource.IsLocal, FSource.Server}),
                Settings.SeparateCalls);
}

void TfrmPort::InsertLines(TTraceEventLines Lines, bool SeparateCalls) {
    if (!Lines.Header && !Lines.Line)
        return;
    TTraceNode* Created = nullptr;
    TTraceNode* ScrollTarget = nullptr;
    if (Lines.StartsCall && FCurrentCallNode && SeparateCalls)
        ChangeNodeAtFlush(FCurrentCallNode, false);
    const bool NewCall = Lines.Header.has_value();
    if (Lines.Header)
        FCurrentCallNode = Created = ScrollTarget = AddLine(nullptr, std::move(*Lines.Header));
    if (Lines.Line)
        Created = ScrollTarget = AddLine(FCurrentCallNode, std::move(*Lines.Line));
    if (Lines.TextLine)
        ScrollTarget = AddLine(FCurrentCallNode, std::move(*Lines.TextLine));

    // The column is widened at the flush, measured once for the longest
    // message since the last one.
    const size_t Length = Created->Line.Message.size();
    if (static_cast<int64_t>(Length) > FMaxMessageLength) {
        FWidestPending = Created;
        FMaxMessageLength = static_cast<int>(std::min<size_t>(Length, INT32_MAX));
    }
    // A new call opens; a call the operator folded is not opened again while
    // paused (FlushPendingLines).
    ChangeNodeAtFlush(FCurrentCallNode, true, !NewCall);
    FScrollTarget = ScrollTarget;
}

TTraceNode* TfrmPort::AddLine(TTraceNode* Parent, TDataLineObj Line) {
    TTraceNode* Node = FModel->AddChild(Parent, std::move(Line));
    ScheduleFlush();
    return Node;
}

void TfrmPort::ChangeNodeAtFlush(TTraceNode* Node, bool Expand, bool WaitsWhilePaused) {
    if (!FNodeChanges.empty() && FNodeChanges.back().Node == Node &&
        FNodeChanges.back().Expand == Expand) {
        FNodeChanges.back().WaitsWhilePaused &= WaitsWhilePaused;
        return;
    }
    FNodeChanges.push_back({Node, Expand, WaitsWhilePaused});
    ScheduleFlush();
}

void TfrmPort::Expanded(const QModelIndex& Index) {
    // An older call opened by the operator is being read: the window stops
    // following the newest line, as when scrolled up, until the operator
    // scrolls back to the bottom.
    if (!FOwnFolds && FModel->NodeOf(Index) != FCurrentCallNode)
        FHeldByExpand = true;
}

void TfrmPort::ScheduleFlush() {
    if (FFlushRequested)
        return;
    FFlushRequested = true;
    TTraceFlushScheduler::Instance().Request(this);
}

void TfrmPort::CancelFlush() {
    if (!FFlushRequested)
        return;
    FFlushRequested = false;
    TTraceFlushScheduler::Instance().Cancel(this);
}

void TfrmPort::FlushPendingLines() {
    CancelFlush();
    QScrollBar* Vertical = vtData->verticalScrollBar();
    // Paused, the operator is reading: no row moves under the pointer.
    const bool Paused = FHost.AutoScrollPaused();
    const bool Following = !Paused && !FHeldByExpand && Vertical->value() >= Vertical->maximum();
    const QPersistentModelIndex Top =
        Paused ? QPersistentModelIndex(vtData->indexAt(QPoint(0, 0))) : QPersistentModelIndex();
    const int TopY = Top.isValid() ? vtData->visualRect(Top).top() : 0;
    FModel->FlushPending();
    const QScopedValueRollback<bool> Own(FOwnFolds, true);
    if (!Paused) {
        // The calls left open while paused are folded now.
        for (TTraceNode* Node : FHeldFolds)
            vtData->collapse(FModel->IndexOf(Node));
        FHeldFolds.clear();
    }
    for (const TNodeChange& Change : FNodeChanges) {
        const QModelIndex Index = FModel->IndexOf(Change.Node);
        if (Change.Expand) {
            if (!Paused || !Change.WaitsWhilePaused)
                vtData->expand(Index);
        } else if (Paused) {
            if (std::find(FHeldFolds.begin(), FHeldFolds.end(), Change.Node) == FHeldFolds.end())
                FHeldFolds.push_back(Change.Node);
        } else {
            vtData->collapse(Index);
        }
    }
    FNodeChanges.clear();
    if (FWidestPending) {
        const int Width = vtData->fontMetrics().horizontalAdvance(
                              TPortTraceModel::MessageText(FWidestPending->Line)) +
                          100;
        if (Width > FMessageWidth) {
            FMessageWidth = Width;
            vtData->setColumnWidth(TPortTraceModel::ColMessage, Width);
        }
        FWidestPending = nullptr;
    }
    if (FScrollTarget && Following) {
        // Into view without centring (the view never moves sideways by itself).
        vtData->scrollTo(FModel->IndexOf(FScrollTarget), QAbstractItemView::EnsureVisible);
    } else if (Top.isValid()) {
        // The row at the top is put back where it was (unless hidden meanwhile).
        const QRect Now = vtData->visualRect(Top);
        if (Now.isValid() && Now.top() != TopY)
            vtData->scrollTo(Top, QAbstractItemView::PositionAtTop);
    }
    FScrollTarget = nullptr;
}

const TDataLineObj* TfrmPort::FocusedLine() const {
    const TTraceNode* Node = FModel->NodeOf(vtData->currentIndex());
    return Node ? &Node->Line : nullptr;
}

void TfrmPort::FocusChanged(const QModelIndex& Current, const QModelIndex& Previous) {
    UpdateZoltStudioAction();
    const TTraceNode* Node = FModel->NodeOf(Current);
    if (!Node || Node == FModel->NodeOf(Previous))
        return;
    FHost.ShowPrompt(FSource, Node->Line.PromptFile, Node->Line.PromptText, false);
}

void TfrmPort::DoubleClicked() {
    const TDataLineObj* Line = FocusedLine();
    if (!Line)
        return;
    if (!Line->PromptFile.empty())
        FHost.ShowPrompt(FSource, Line->PromptFile, Line->PromptText, true);
    if (!Line->StateName.empty())
        ExecuteZoltStudio();
}

void TfrmPort::UpdateZoltStudioAction() {
    const TDataLineObj* Line = FocusedLine();
    actZoltStudio->setEnabled(Line && !Line->StateName.empty());
}

void TfrmPort::ExecuteZoltStudio() {
    const TDataLineObj* Line = FocusedLine();
    if (!Line || Line->StateName.empty())
        return;
    if (FSource.IsLocal)
        FHost.OpenZoltStudio(Line->StateName, Line->StateDetail);
    else
        FHost.ShowWarning(Tr("Can only open Zolt Studio for local files, not remote ones."));
}

void TfrmPort::WindowActivated() {
    FHost.SelectPortInList(FSource.PortItem);
}

void TfrmPort::ShowWindow() {
    FlushPendingLines();
    if (auto* Frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        if (Frame->isMinimized())
            Frame->showNormal();
        else
            Frame->show();
        show();
        if (QMdiArea* Area = Frame->mdiArea())
            Area->setActiveSubWindow(Frame);
        return;
    }
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void TfrmPort::WatchSubWindow() {
    disconnect(FSubWindowWatch);
    if (auto* Frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        FSubWindowWatch = connect(Frame, &QMdiSubWindow::windowStateChanged, this,
                                  [this](Qt::WindowStates Old, Qt::WindowStates New) {
                                      if ((New & Qt::WindowActive) && !(Old & Qt::WindowActive))
                                          WindowActivated();
                                  });
}

bool TfrmPort::event(QEvent* Event) {
    switch (Event->type()) {
    case QEvent::ParentChange:
        // Inside the main window's client area the frame says when it is active.
        WatchSubWindow();
        break;
    case QEvent::ActivationChange:
        if (isWindow() && isActiveWindow())
            WindowActivated();
        break;
    default:
        break;
    }
    return QWidget::event(Event);
}

} // namespace tessaline
