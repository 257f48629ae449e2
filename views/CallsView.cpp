/*
 * Builds the calls panel: three filter boxes, an "Only active" check box and a count label above a
 * tree view of the filter model. Each edit or toggle builds a TCallsFilter from the controls and
 * applies it at once. The proxy's row signals and language changes keep the count label current.
 * Opening a row (activation or the context menu) and exporting go out through OnOpenCall and
 * OnExportCalls, each called only when set.
 */
#include "views/CallsView.h"

#include "platform/Translatable.h"
#include "views/ViewTexts.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QVBoxLayout>

namespace tessaline {

namespace {

// Surrounding spaces are not part of the filter text.
std::string BoxText(const QLineEdit* Box) {
    return Box->text().trimmed().toStdString();
}

} // namespace

// Parented to this widget, the model watches its showing and holds back flushes while it is
// hidden. The proxy must exist before CreateControls hands it to the tree view, and Retranslate
// needs the controls built.
TfrmCalls::TfrmCalls(TCallsTable& Table, QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("frmCalls"));
    FModel = new TCallsModel(Table, this);
    FShown = new TCallsFilterModel(*FModel, this);
    CreateControls();
    Retranslate();
}

void TfrmCalls::CreateControls() {
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(2, 2, 2, 2);
    Layout->setSpacing(2);
    auto* Bar = new QHBoxLayout();
    // Each box filters again on every keystroke and on its clear button, and gets an equal share
    // of the bar's spare width.
    const auto Box = [&](const char* Name) {
        auto* Edit = new QLineEdit(this);
        Edit->setObjectName(QString::fromLatin1(Name));
        Edit->setClearButtonEnabled(true);
        connect(Edit, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
        Bar->addWidget(Edit, 1);
        return Edit;
    };
    edtNumber = Box("edtNumber");
    edtSystem = Box("edtSystem");
    edtPort = Box("edtPort");
    chkActive = new QCheckBox(this);
    chkActive->setObjectName(QStringLiteral("chkActive"));
    connect(chkActive, &QCheckBox::toggled, this, [this] { ApplyFilter(); });
    Bar->addWidget(chkActive);
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    Bar->addWidget(lblCount);
    Layout->addLayout(Bar);

    vtCalls = new QTreeView(this);
    vtCalls->setObjectName(QStringLiteral("vtCalls"));
    vtCalls->setModel(FShown);
    vtCalls->setRootIsDecorated(false);
    vtCalls->setUniformRowHeights(true);
    vtCalls->setAlternatingRowColors(true);
    vtCalls->setSelectionBehavior(QAbstractItemView::SelectRows);
    vtCalls->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vtCalls->setSortingEnabled(true);
    // Start sorts by UTC milliseconds, so descending puts the latest call first even across
    // systems in different time zones.
    vtCalls->sortByColumn(TCallsModel::colStart, Qt::DescendingOrder); // newest on top
    vtCalls->header()->setStretchLastSection(false);
    // Last State takes the spare width instead of the last column, End.
    vtCalls->header()->setSectionResizeMode(TCallsModel::colLastState, QHeaderView::Stretch);
    // The start and the numbers in full; measured once, not per row.
    const QFontMetrics Metrics(vtCalls->font());
    // The sample text's width in the view's font, plus 16 pixels.
    const auto Fit = [&](int Column, const char* Sample) {
        vtCalls->header()->resizeSection(
            Column, Metrics.horizontalAdvance(QString::fromLatin1(Sample)) + 16);
    };
    // Each sample has the length of its column's text: a start as yyyy-mm-dd hh:nn:ss, a duration
    // with two-digit hours, numbers of twelve digits.
    Fit(TCallsModel::colStart, "8888-88-88 88:88:88");
    Fit(TCallsModel::colDuration, "88:88:88");
    for (const int Column :
         {TCallsModel::colCalling, TCallsModel::colDialed, TCallsModel::colForwarded})
        Fit(Column, "888888888888");
    // Shows the actions added to the tree view below as its right-click menu.
    vtCalls->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(vtCalls, &QTreeView::activated, this, [this] { OpenFocusedCall(); });
    Layout->addWidget(vtCalls, 1);

    actOpen = new QAction(this);
    actOpen->setObjectName(QStringLiteral("actOpenCall"));
    connect(actOpen, &QAction::triggered, this, [this] { OpenFocusedCall(); });
    vtCalls->addAction(actOpen);
    actExport = new QAction(this);
    actExport->setObjectName(QStringLiteral("actExportCalls"));
    connect(actExport, &QAction::triggered, this, [this] {
        if (OnExportCalls)
            OnExportCalls();
    });
    vtCalls->addAction(actExport);

    // The count follows rows entering or leaving the filtered view, resets and layout changes, all
    // through the proxy's own signals.
    for (const auto Signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(FShown, Signal, this, [this] { UpdateCount(); });
    connect(FShown, &QAbstractItemModel::modelReset, this, [this] { UpdateCount(); });
    connect(FShown, &QAbstractItemModel::layoutChanged, this, [this] { UpdateCount(); });
}

void TfrmCalls::Retranslate() {
    edtNumber->setPlaceholderText(Tr(Translatable("Number")));
    edtSystem->setPlaceholderText(Tr(Translatable("System")));
    edtPort->setPlaceholderText(Tr(Translatable("Port")));
    chkActive->setText(Tr(Translatable("Only active")));
    actOpen->setText(Tr(Translatable("Open Trace Window")));
    actExport->setText(Tr(Translatable("Export Calls...")));
    // Captions come from ColumnCaption at each headerData call, so signalling the whole horizontal
    // header makes the view fetch them in the new language.
    Q_EMIT FModel->headerDataChanged(Qt::Horizontal, 0, TCallsModel::ColumnCount - 1);
    UpdateCount();
}

// Qt sends LanguageChange to widgets when a translator is installed or removed.
void TfrmCalls::changeEvent(QEvent* Event) {
    if (Event->type() == QEvent::LanguageChange)
        Retranslate();
    QWidget::changeEvent(Event);
}

void TfrmCalls::ApplyFilter() {
    TCallsFilter Filter;
    Filter.Number = BoxText(edtNumber);
    Filter.System = BoxText(edtSystem);
    Filter.Port = BoxText(edtPort);
    Filter.OnlyActive = chkActive->isChecked();
    // SetFilter re-runs the filter on every call; the count then reads the proxy's new row count.
    FShown->SetFilter(Filter);
    UpdateCount();
}

void TfrmCalls::UpdateCount() {
    // Shown rows against all rows the model holds, e.g. "12 of 340 calls"; the model's count lags
    // the table until its next flush.
    lblCount->setText(
        Tr(Translatable("%1 of %2 calls")).arg(FShown->rowCount()).arg(FModel->rowCount()));
}

std::vector<THistoryCall> TfrmCalls::ShownCalls() const {
    FModel->Flush(); // closed, the view takes the table's changes in only when asked
    std::vector<THistoryCall> Calls;
    const int Count = FShown->rowCount();
    Calls.reserve(size_t(Count));
    // Rows in the proxy's order, so an export follows the user's sort; a row without a call is
    // skipped, so the vector can be shorter than Count.
    for (int Row = 0; Row < Count; ++Row) {
        if (const THistoryCall* Call = FShown->CallAt(Row)) {
            Calls.push_back(*Call);
            Calls.back().EndUtcMs = FModel->RunningEndUtcMs(*Call);
        }
    }
    return Calls;
}

const THistoryCall* TfrmCalls::FocusedCall() const {
    const QModelIndex Current = vtCalls->currentIndex();
    // currentIndex is a proxy index, so its row is looked up through the proxy, not the model.
    return Current.isValid() ? FShown->CallAt(Current.row()) : nullptr;
}

void TfrmCalls::OpenFocusedCall() {
    // Nothing happens without a focused row or a handler.
    const THistoryCall* Call = FocusedCall();
    if (Call && OnOpenCall)
        OnOpenCall(THistoryCall(*Call)); // a copy: opening a window may deliver events
}

} // namespace tessaline
