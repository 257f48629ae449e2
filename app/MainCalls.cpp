/*
 * Keeps the calls table fed from the shell's record sinks and docks the calls view that reads it.
 * Opening a call bumps a request counter and first looks for the call's header in its port's live
 * trace window. Failing that, it runs two history lookups, the call's record and then its events.
 * Each answer returns through a QPointer-guarded callback and is dropped once the object is gone
 * or a newer request has bumped the counter. Exports gather line pointers or shown calls, ask for
 * a file name, and pass the text to Write, which reports the result and remembers the folder.
 */
#include "app/MainCalls.h"

#include "app/HistoryTraceWindow.h"
#include "app/MainTranslate.h"
#include "app/MainWindow.h"
#include "app/PortWindow.h"
#include "appcore/ShellHistory.h"
#include "appcore/ShellTexts.h"
#include "appcore/TraceExport.h"
#include "core/PortMonitorBase.h"
#include "history/HistoryRecord.h"
#include "views/CallsView.h"
#include "views/ExportDialog.h"

#include <QDockWidget>
#include <QFileInfo>
#include <QPointer>
#include <QTreeView>

#include <algorithm>

namespace tessaline {

namespace {

// The top-level line a node belongs to (the node itself at the top).
const TTraceNode* CallNodeOf(const TTraceNode* Node) {
    // Climbs until the node's parent is the root. For root R, call C, line L and subline S,
    // starting at S: S moves to L, then L moves to C, and C stops because R has no parent. A null
    // node comes back as null.
    while (Node && Node->Parent && Node->Parent->Parent)
        Node = Node->Parent;
    return Node;
}

// Pre-order, so the header comes before its lines. The pointers point into the model's nodes and
// are valid only while those nodes stay.
void Collect(const TTraceNode& Node, std::vector<const TDataLineObj*>& Lines) {
    Lines.push_back(&Node.Line);
    for (const auto& Child : Node.Children)
        Collect(*Child, Lines);
}

} // namespace

TMainCalls::TMainCalls(TfrmPortMonitor& Window) : QObject(&Window), FWindow(Window) {
    FDock = new QDockWidget(&Window);
    FDock->setObjectName(QStringLiteral("dckCalls"));
    // The view reads FTable, which is built before this body runs. That is why the destructor
    // deletes the dock itself while the table still exists.
    FView = new TfrmCalls(FTable);
    FDock->setWidget(FView);
    // A row of its own under the other bottom panels, the window's width.
    Window.addDockWidget(Qt::BottomDockWidgetArea, FDock, Qt::Vertical);
    FDock->hide();
    // Closed, its room goes back to the panels above, not all to the chart.
    connect(FDock, &QDockWidget::visibilityChanged, this, [this](bool Visible) {
        // visibilityChanged(false) also comes when the dock is only covered. The isHidden check
        // limits the handback to a real close.
        if (!Visible && FDock->isHidden())
            FWindow.GivePanelSizesBack();
    });
    FView->OnOpenCall = [this](const THistoryCall& Call) { OpenCall(Call); };
    FView->OnExportCalls = [this] { ExportCalls(); };
    // FFolder is read when the lambda runs, so each dialog starts in the last export's folder.
    AskFileName = [this](const QString& Caption, const QString& SuggestedName) {
        return AskExportFileName(&FWindow, Caption, FFolder, SuggestedName);
    };
    // On the generator threads, before the windows see an event: a lagging
    // main thread neither delays nor loses a call.
    Window.Shell().AddRecordSink(FTable);
    ApplySettings();
    Retranslate();
}

TMainCalls::~TMainCalls() {
    // Leaving the sinks comes first, so no generator thread writes into FTable while this object
    // is torn down.
    FWindow.Shell().RemoveRecordSink(FTable); // waits for a thread inside it
    // Disconnected before the delete, so the deletion cannot run the visibility lambda on a
    // half-destroyed object.
    FDock->disconnect(this);
    delete FDock; // its view reads the table
}

void TMainCalls::ShowView() {
    // Read before show(). Only a panel that was closed saves the others' sizes and gets the
    // one-third height, so a panel already open keeps the size the user gave it.
    const bool WasHidden = FDock->isHidden();
    if (WasHidden)
        FWindow.KeepPanelSizes();
    FDock->show();
    FDock->raise();
    // A third of the window when it comes, so that its rows can be read.
    if (WasHidden)
        FWindow.resizeDocks({FDock}, {FWindow.height() / 3}, Qt::Vertical);
}

void TMainCalls::ApplySettings() {
    // A zero or negative setting gives a bound of 1; for example, MaxCalls = -5 becomes 1.
    FTable.SetMaxCalls(size_t(std::max(FWindow.Catalogue().MaxCalls->AsInteger(), 1)));
    FView->Model().SetCallCodeNames(
        TCallCodeNames::Parse(FWindow.Catalogue().ReasonNames->AsString()),
        TCallCodeNames::Parse(FWindow.Catalogue().OriginNames->AsString()));
}

void TMainCalls::Retranslate() {
    FDock->setWindowTitle(Tr("Calls"));
    FView->Retranslate();
}

void TMainCalls::OpenCall(const THistoryCall& Call) {
    // Every request takes a new number, and history answers carrying an older number are ignored.
    const uint64_t Request = ++FOpenRequest;
    const std::optional<TLiveCallTrace> Live = ShowLiveCall(Call);
    if (!Live) {
        // With the call shown live, the status is cleared. Any pending read is already stale
        // because the counter moved.
        FWindow.ShowStatus({}); // a read still under way is forgotten
        return;
    }
    FWindow.ShowStatus(TranslateText("Reading the call from the call history..."));
    FindInHistory(Call, *Live, Request);
}

std::optional<TLiveCallTrace> TMainCalls::ShowLiveCall(const THistoryCall& Call) {
    // Each link, from system to monitor to port item to shell port, may be missing. Any gap is
    // reported as PortGone.
    TPortSystem* System = FWindow.Shell().FindSystem(Call.System);
    TCustomPortItem* Item =
        System && System->Monitor ? System->Monitor->FindPort(Call.Port) : nullptr;
    TPort* Port = Item ? FWindow.Shell().FindPort(Item) : nullptr;
    if (!Port)
        return TLiveCallTrace::PortGone;
    auto* Window = dynamic_cast<TfrmPort*>(Port->Window);
    if (!Window)
        return TLiveCallTrace::NoWindow;
    // Lines still queued reach the model first, so a call that has just begun can be found.
    Window->FlushPendingLines();
    TPortTraceModel& Model = Window->Model();
    // Searched from the last row back, so the newest header with the call's start time wins.
    for (int Row = Model.rowCount() - 1; Row >= 0; --Row) {
        const QModelIndex Index = Model.index(Row, 0);
        const TTraceNode* Node = Model.NodeOf(Index);
        if (Node && Node->Line.LineKind == dlkCallHeader &&
            LocalDateTimeToUtcMs(Node->Line.Time) == Call.StartUtcMs) {
            FWindow.Shell().OpenPortWindow(*Port, true); // brings it forward
            Window->Tree().setCurrentIndex(Index);
            Window->Tree().expand(Index);
            Window->Tree().scrollTo(Index, QAbstractItemView::PositionAtTop);
            return std::nullopt;
        }
    }
    return TLiveCallTrace::WindowLacksCall;
}

void TMainCalls::FindInHistory(const THistoryCall& Call, TLiveCallTrace Live, uint64_t Request) {
    TShellHistory& History = FWindow.History();
    // The recorder as it is when asked: a call missing then was either not
    // written yet or never recorded.
    const bool Recording = History.Recording();
    // The recorder's state is captured at ask time and judged only when the answer arrives, to
    // explain a miss.
    const THistoryRecorderStatus Recorder = History.Status();
    History.Find(
        HistoryCallCriteria(Call),
        [Self = QPointer<TMainCalls>(this), Call, Live, Request, Recording,
         Recorder](THistoryFindings Found) {
            // Self is null once this object has been destroyed during the search.
            if (!Self || Self->FOpenRequest != Request)
                return;
            const TCallHistoryMiss Miss = CallHistoryMiss(Recording, Recorder, Found.Error);
            const std::optional<THistoryCall> Stored =
                Found.Error.empty() ? MatchHistoryCall(Found.Calls, Call) : std::nullopt;
            if (!Stored) {
                Self->FWindow.ShowStatus(CallNotShownText(Live, Miss, Call));
                return;
            }
            // The miss found here is handed on. It is reused if the event read comes back empty
            // without an error.
            Self->ReadFromHistory(*Stored, Live, Request, Miss);
        },
        TShellHistory::TSearchLane::CallLookup);
}

void TMainCalls::ReadFromHistory(const THistoryCall& Stored, TLiveCallTrace Live, uint64_t Request,
                                 const TCallHistoryMiss& IfEmpty) {
    FWindow.History().FindCall(
        Stored,
        [Self = QPointer<TMainCalls>(this), Stored, Live, Request,
         IfEmpty](THistoryFindings Found) {
            if (!Self || Self->FOpenRequest != Request)
                return;
            if (!Found.Error.empty() || Found.Events.empty()) {
                // An error becomes Unreadable with its text. An empty result without error keeps
                // the reason from the first step.
                const TCallHistoryMiss Miss =
                    Found.Error.empty()
                        ? IfEmpty
                        : TCallHistoryMiss{TCallHistoryMissReason::Unreadable, Found.Error};
                Self->FWindow.ShowStatus(CallNotShownText(Live, Miss, Stored));
                return;
            }
            TfrmPortMonitor& Window = Self->FWindow;
            OpenHistoryTrace(*Window.MdiArea(), Stored, Found.Events, Window.PortWindowSettings());
            // MoreEvents means the read stopped early, so the status gives the count that is
            // shown. Otherwise the status is cleared.
            Window.ShowStatus(Found.MoreEvents
                                  ? TranslateFill("Only the first %s events of the call are shown.",
                                                  std::to_string(Found.Events.size()))
                                  : std::string());
        },
        TShellHistory::TSearchLane::CallLookup);
}

TfrmPort* TMainCalls::ActiveTrace() const {
    return dynamic_cast<TfrmPort*>(FWindow.ActiveTraceWindow());
}

bool TMainCalls::TraceExportAvailable() const {
    return ActiveTrace() != nullptr;
}

bool TMainCalls::ExportTrace(bool CallOnly) {
    TfrmPort* Window = ActiveTrace();
    if (!Window)
        return false;
    Window->FlushPendingLines();
    std::vector<const TDataLineObj*> Lines;
    if (CallOnly) {
        const QModelIndex Current = Window->Tree().currentIndex();
        // A focused line leads to its call's header; otherwise the window's current call is used.
        // With neither, Lines stays empty and the file name is still asked for.
        const TTraceNode* Call = Current.isValid() ? CallNodeOf(Window->Model().NodeOf(Current))
                                                   : Window->CurrentCallNode();
        if (Call)
            Collect(*Call, Lines);
    } else {
        // Only the lines the model reports as shown, in its order.
        Window->Model().ForEachShown(
            [&](const TTraceNode& Node, const QModelIndex&) { Lines.push_back(&Node.Line); });
    }
    const std::string& Port = Window->Source().PortItem->GetPortName();
    const std::vector<TExportEvent> Events =
        TraceLinesAsEvents(Window->Source().SystemName, Port, Lines, FTable);
    const QString Name =
        AskFileName(CallOnly ? Tr("Export Call") : Tr("Export Trace"),
                    ExportFileNameFrom(DisplayText(Window->Source().SystemName + " " + Port)) +
                        QStringLiteral(".csv"));
    if (Name.isEmpty())
        return false;
    // The format follows the name the user chose, not the suggested .csv.
    return Write(Name, TraceExportText(ExportFormatOfFileName(DataText(Name)), Events),
                 Events.size());
}

bool TMainCalls::ExportCalls() {
    const std::vector<THistoryCall> Calls = FView->ShownCalls();
    const QString Name = AskFileName(Tr("Export Calls"), QStringLiteral("calls.csv"));
    if (Name.isEmpty())
        return false;
    // An open call's end is where it has got to (ShownCalls), not this
    // machine's clock: no later time is needed.
    return Write(Name, CallsExportText(ExportFormatOfFileName(DataText(Name)), Calls, 0),
                 Calls.size());
}

bool TMainCalls::Write(const QString& FileName, const std::string& Text, size_t Count) {
    const std::string Name = DataText(FileName);
    // The folder and the status change only after a successful write. A throwing write ends in a
    // warning box and false.
    try {
        WriteExportFile(Name, Text);
    } catch (const std::exception& Error) {
        FWindow.ShowMessage(QMessageBox::Warning, TrFormat("The export could not be written: %s",
                                                           std::string(Error.what())));
        return false;
    }
    FFolder = QFileInfo(FileName).absolutePath();
    FWindow.ShowStatus(DataText(TrFormat("%d records exported to %s", int(Count), Name)));
    return true;
}

} // namespace tessaline
