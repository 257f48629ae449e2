// The port view: its controls, stored layout, window commands and the
// operations the shell calls.
#include "views/PortList.h"

#include "appcore/PortMonitorShell.h"
#include "appcore/PortWindowInterface.h"
#include "appcore/ShellHost.h"
#include "core/PortItemBase.h"
#include "settings/ConfigValueText.h"
#include "settings/FormStorages.h"
#include "views/ViewTexts.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace tessaline {

namespace {

struct TColumnStore {
    const char* Part; // of the stored names "COL_<part>_SIZE" and "COL_<part>_VISIBLE"
    int DefaultWidth;
};
constexpr TColumnStore ColumnStores[TPortListModel::ColumnCount] = {
    {"PORT", 70},
    {"SYSTEM", 100},
    {"MSG", 200},
};
// A stored width beyond this is not a width anybody set by hand.
constexpr int MaxColumnWidth = 10000;

std::string SizeName(int Column) {
    return std::string("COL_") + ColumnStores[Column].Part + "_SIZE";
}
std::string VisibleName(int Column) {
    return std::string("COL_") + ColumnStores[Column].Part + "_VISIBLE";
}

// Sets a flag for its lifetime and puts the old value back, also on failure.
class TFlagGuard {
public:
    explicit TFlagGuard(bool& Flag) : FFlag(Flag), FOld(Flag) { FFlag = true; }
    ~TFlagGuard() { FFlag = FOld; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    bool& FFlag;
    bool FOld;
};

} // namespace

TfrmPortList::TfrmPortList(TPortMonitorShell& Shell, TShellHost& Host, TConfigurationStore& Store,
                           QWidget* Parent)
    : QWidget(Parent), FShell(Shell), FHost(Host), FStorage(CreatePortListStorage(Store)),
      FModel(new TPortListModel(this)) {
    setObjectName(QStringLiteral("frmPortList"));
    CreateControls();
    RestoreLayout();
    BuildHeaderMenu();
    FLayoutRestored = true;
}

TfrmPortList::~TfrmPortList() = default;

void TfrmPortList::CreateControls() {
    setMinimumSize(80, 80);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);

    auto* Strip = new QWidget(this);
    auto* StripLayout = new QHBoxLayout(Strip);
    StripLayout->setContentsMargins(0, 2, 0, 2);
    StripLayout->setSpacing(0);
    lblSort = new QLabel(Strip);
    cmbSorting = new QComboBox(Strip);
    cmbSorting->setObjectName(QStringLiteral("cmbSorting"));
    cmbSorting->addItem(QString());
    cmbSorting->addItem(QString());
    cmbSorting->setEditable(false);
    StripLayout->addWidget(lblSort);
    StripLayout->addWidget(cmbSorting, 1);
    Layout->addWidget(Strip);

    vtPorts = new QTableView(this);
    vtPorts->setObjectName(QStringLiteral("vtPorts"));
    vtPorts->setModel(FModel);
    vtPorts->setFrameShape(QFrame::NoFrame);
    vtPorts->setSelectionBehavior(QAbstractItemView::SelectRows);
    vtPorts->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vtPorts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vtPorts->setShowGrid(true);
    vtPorts->setWordWrap(false);
    // The vertical bar always, so the columns do not jump as ports come and
    // go; the horizontal one only when the columns do not fit.
    vtPorts->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    vtPorts->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    vtPorts->setContextMenuPolicy(Qt::CustomContextMenu);
    // Rows of one height: the view never measures a row's contents.
    QHeaderView* Rows = vtPorts->verticalHeader();
    Rows->hide();
    Rows->setSectionResizeMode(QHeaderView::Fixed);
    Rows->setDefaultSectionSize(vtPorts->fontMetrics().height() + 4);
    QHeaderView* Header = vtPorts->horizontalHeader();
    Header->setSectionsMovable(true);
    Header->setStretchLastSection(false);
    Header->setHighlightSections(false);
    Header->setContextMenuPolicy(Qt::CustomContextMenu);
    Layout->addWidget(vtPorts, 1);

    popMenu = new QMenu(this);
    actOpen = popMenu->addAction(QString());
    actClose = popMenu->addAction(QString());

    connect(actOpen, &QAction::triggered, this, [this] { OpenPortWindows(false); });
    connect(actClose, &QAction::triggered, this, [this] { CloseFocusedWindow(); });
    connect(vtPorts, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        UpdateActions();
        popMenu->popup(vtPorts->viewport()->mapToGlobal(At));
    });
    connect(vtPorts, &QAbstractItemView::doubleClicked, this, [this] { DoubleClicked(); });
    // Enter (the view's activation key) and Space open the selected ports'
    // windows, as the menu's "Open" does.
    connect(vtPorts, &QAbstractItemView::activated, this, [this] { OpenPortWindows(false); });
    auto* OpenBySpace = new QAction(vtPorts);
    OpenBySpace->setShortcut(QKeySequence(Qt::Key_Space));
    OpenBySpace->setShortcutContext(Qt::WidgetShortcut);
    vtPorts->addAction(OpenBySpace);
    connect(OpenBySpace, &QAction::triggered, this, [this] { OpenPortWindows(false); });
    connect(vtPorts->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& Current) { FocusChanged(Current); });
    connect(Header, &QHeaderView::sectionDoubleClicked, this,
            [this](int Column) { FitColumn(Column); });
    connect(Header, &QHeaderView::sectionResized, this, [this](int Column, int, int NewSize) {
        if (Column < 0 || Column >= TPortListModel::ColumnCount || NewSize <= 0 ||
            vtPorts->horizontalHeader()->isSectionHidden(Column))
            return;
        FColumnWidths[static_cast<size_t>(Column)] = NewSize;
        SaveLayout();
    });
    connect(Header, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        for (int Column = 0; Column < TPortListModel::ColumnCount; ++Column) {
            const QSignalBlocker Blocker(FColumnActions[static_cast<size_t>(Column)]);
            FColumnActions[static_cast<size_t>(Column)]->setChecked(ColumnVisible(Column));
        }
        FHeaderMenu->popup(vtPorts->horizontalHeader()->mapToGlobal(At));
    });
    connect(cmbSorting, &QComboBox::currentIndexChanged, this,
            [this](int Index) { SortingChanged(Index); });
}

void TfrmPortList::RestoreLayout() {
    // Version 0: applied also when the file has no "FormVersion".
    FStorage->Restore();
    QHeaderView* Header = vtPorts->horizontalHeader();
    for (int Column = 0; Column < TPortListModel::ColumnCount; ++Column) {
        const TColumnStore& Store = ColumnStores[Column];
        const bool Visible = ConfigTextBoolean(FStorage->StoredValue(VisibleName(Column)));
        // A width that is not a number (or none at all) takes the default; one
        // out of bounds is brought within them, so a column never vanishes.
        int Width = ConfigTextInteger(FStorage->StoredValue(SizeName(Column)));
        if (Width <= 0)
            Width = Store.DefaultWidth;
        Width = std::clamp(Width, Header->minimumSectionSize(), MaxColumnWidth);
        FColumnWidths[static_cast<size_t>(Column)] = Width;
        Header->resizeSection(Column, Width);
        Header->setSectionHidden(Column, !Visible);
    }
    // Only the two orders of the box exist; anything else reads as the first.
    int Sort = ConfigTextInteger(FStorage->StoredValue("ACTIVE_SORT"));
    if (Sort != TPortListModel::SortBySystemPort && Sort != TPortListModel::SortByActivity)
        Sort = TPortListModel::SortBySystemPort;
    {
        const QSignalBlocker Blocker(cmbSorting);
        cmbSorting->setCurrentIndex(Sort);
    }
    SortingChanged(Sort);
}

void TfrmPortList::BuildHeaderMenu() {
    FHeaderMenu = new QMenu(this);
    for (int Column = 0; Column < TPortListModel::ColumnCount; ++Column) {
        QAction* Entry = FHeaderMenu->addAction(QString());
        Entry->setCheckable(true);
        Entry->setChecked(ColumnVisible(Column));
        Entry->setData(Column);
        connect(Entry, &QAction::toggled, this,
                [this, Column](bool On) { SetColumnVisible(Column, On); });
        FColumnActions[static_cast<size_t>(Column)] = Entry;
    }
    Retranslate();
}

void TfrmPortList::Retranslate() {
    setWindowTitle(Tr("Port View"));
    lblSort->setText(Tr(" Sort By: "));
    cmbSorting->setItemText(TPortListModel::SortBySystemPort, Tr("By System/Port"));
    cmbSorting->setItemText(TPortListModel::SortByActivity, Tr("By Activity"));
    actOpen->setText(Tr("Open Window"));
    actClose->setText(Tr("Close Window"));
    for (int Column = 0; Column < TPortListModel::ColumnCount; ++Column)
        FColumnActions[static_cast<size_t>(Column)]->setText(TPortListModel::ColumnCaption(Column));
    Q_EMIT FModel->headerDataChanged(Qt::Horizontal, 0, TPortListModel::ColumnCount - 1);
    // A system that is not live is named in its ports' Status, in the language.
    if (FModel->rowCount() > 0)
        Q_EMIT FModel->dataChanged(FModel->index(0, TPortListModel::colStatus),
                                   FModel->index(FModel->rowCount() - 1, TPortListModel::colStatus),
                                   {Qt::DisplayRole});
}

void TfrmPortList::SaveLayout() {
    if (!FLayoutRestored)
        return;
    for (int Column = 0; Column < TPortListModel::ColumnCount; ++Column) {
        FStorage->SetStoredValue(VisibleName(Column), ColumnVisible(Column) ? "True" : "False");
        FStorage->SetStoredValue(SizeName(Column), std::to_string(ColumnWidth(Column)));
    }
    FStorage->SetStoredValue("ACTIVE_SORT", std::to_string(cmbSorting->currentIndex()));
    FStorage->Save();
}

bool TfrmPortList::ColumnVisible(int Column) const {
    return !vtPorts->horizontalHeader()->isSectionHidden(Column);
}

int TfrmPortList::ColumnWidth(int Column) const {
    if (Column < 0 || Column >= TPortListModel::ColumnCount)
        return 0;
    return FColumnWidths[static_cast<size_t>(Column)];
}

void TfrmPortList::SetColumnVisible(int Column, bool Visible) {
    if (Column < 0 || Column >= TPortListModel::ColumnCount)
        return;
    QHeaderView* Header = vtPorts->horizontalHeader();
    if (Header->isSectionHidden(Column) == !Visible)
        return;
    Header->setSectionHidden(Column, !Visible);
    if (Visible && Header->sectionSize(Column) != ColumnWidth(Column))
        Header->resizeSection(Column, ColumnWidth(Column));
    if (QAction* Entry = FColumnActions[static_cast<size_t>(Column)]) {
        const QSignalBlocker Blocker(Entry);
        Entry->setChecked(Visible);
    }
    SaveLayout();
}

void TfrmPortList::ShowStatusColumn(bool On) {
    SetColumnVisible(TPortListModel::colStatus, On);
}

void TfrmPortList::FitColumn(int Column) {
    if (Column < 0 || Column >= TPortListModel::ColumnCount)
        return;
    const QFontMetrics Metrics = vtPorts->fontMetrics();
    int Widest = 0;
    for (int Row = 0; Row < FModel->rowCount(); ++Row)
        Widest = std::max(Widest, Metrics.horizontalAdvance(FModel->CellText(Row, Column)));
    // The cell's margins on both sides.
    const int Padding = 2 * (vtPorts->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 2;
    QHeaderView* Header = vtPorts->horizontalHeader();
    Header->resizeSection(Column, std::max(Widest + Padding, Header->minimumSectionSize()));
}

void TfrmPortList::SortingChanged(int Index) {
    FModel->RequestedSort = Index;
    FModel->Resort(true);
    SaveLayout();
}

// --- Driven by the shell ------------------------------------------------------

void TfrmPortList::PortChanged(TPort& Port) {
    FModel->MarkChanged(Port);
}

void TfrmPortList::AddPort(TPort& Port) {
    FModel->AddPort(Port);
}

void TfrmPortList::RemoveSystemPorts(TPortSystem& System) {
    // The focus moving off deleted rows is not the user's choice: no window
    // is raised for it.
    const TFlagGuard Focusing(FFocusing);
    FModel->RemoveSystemPorts(System);
    FModel->Resort(true);
}

void TfrmPortList::SystemStopped(TPortSystem& /*System*/) {
    FModel->Resort(true);
}

void TfrmPortList::SystemChanged(TPortSystem& System) {
    FModel->SystemChanged(System);
}

void TfrmPortList::SelectPort(TPort& Port) {
    if (!isVisible())
        return;
    const int Row = FModel->RowOf(&Port);
    if (Row < 0)
        return;
    const QModelIndex Index = FModel->index(Row, 0);
    vtPorts->selectionModel()->setCurrentIndex(Index, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
    vtPorts->scrollTo(Index);
    vtPorts->viewport()->update();
}

// --- Commands -----------------------------------------------------------------

std::vector<TPort*> TfrmPortList::RowPorts(bool All) const {
    // Hidden in its panel, the list holds back its order: the rows as they are now.
    if (!FModel->Seen())
        FModel->Flush();
    std::vector<TPort*> Ports;
    if (All) {
        Ports.reserve(static_cast<size_t>(FModel->rowCount()));
        for (int Row = 0; Row < FModel->rowCount(); ++Row)
            Ports.push_back(FModel->PortAt(Row));
        return Ports;
    }
    std::set<int> Rows;
    for (const QItemSelectionRange& Range : vtPorts->selectionModel()->selection())
        for (int Row = Range.top(); Row <= Range.bottom(); ++Row)
            Rows.insert(Row);
    for (const int Row : Rows)
        if (TPort* Port = FModel->PortAt(Row))
            Ports.push_back(Port);
    return Ports;
}

void TfrmPortList::OpenPortWindows(bool All) {
    // The rows are taken first: each new window becomes active, and its
    // activation must not change the selection this command walks (nor the
    // one the user made).
    const std::vector<TPort*> Ports = RowPorts(All);
    const TFlagGuard Selecting(FShell.SelectingPort);
    for (TPort* Port : Ports)
        if (!Port->Window && FModel->RowOf(Port) >= 0)
            FShell.OpenPortWindow(*Port, true);
}

void TfrmPortList::DestroyPortWindows(bool All) {
    for (TPort* Port : RowPorts(All)) {
        if (!Port->Window)
            continue;
        FHost.DestroyPortWindow(*Port);
        Port->Window = nullptr;
    }
}

void TfrmPortList::ClearPortWindows(bool All) {
    for (TPort* Port : RowPorts(All)) {
        if (!Port->Window)
            continue;
        Port->Window->ClearLines();
        FShell.ReplayPortState(*Port);
    }
}

bool TfrmPortList::HasSelection() const {
    return vtPorts->selectionModel()->hasSelection();
}

void TfrmPortList::BringPortWindowsToFront() {
    const TFlagGuard Selecting(FShell.SelectingPort);
    for (TPort* Port : RowPorts(true))
        if (Port->Window)
            Port->Window->ShowWindow();
}

TPort* TfrmPortList::FocusedPort() const {
    const QModelIndex Current = vtPorts->selectionModel()->currentIndex();
    return Current.isValid() ? FModel->PortAt(Current.row()) : nullptr;
}

void TfrmPortList::FocusChanged(const QModelIndex& Current) {
    // While the shell selects the row of a window that became active, that
    // window is in front already and keeps the keyboard focus.
    if (FFocusing || FShell.SelectingPort || !Current.isValid())
        return;
    TPort* Port = FModel->PortAt(Current.row());
    if (!Port || !Port->Window)
        return;
    {
        const TFlagGuard Focusing(FFocusing);
        // The window's activation must not come back and narrow a selection
        // the user is extending.
        const TFlagGuard Selecting(FShell.SelectingPort);
        Port->Window->ShowWindow();
    }
    if (isVisible())
        vtPorts->setFocus();
}

void TfrmPortList::DoubleClicked() {
    TPort* Port = FocusedPort();
    if (Port && !Port->Window)
        FShell.OpenPortWindow(*Port, true);
}

void TfrmPortList::CloseFocusedWindow() {
    TPort* Port = FocusedPort();
    if (!Port || !Port->Window)
        return;
    FHost.DestroyPortWindow(*Port);
    Port->Window = nullptr;
}

void TfrmPortList::UpdateActions() {
    const TPort* Port = FocusedPort();
    actClose->setEnabled(Port && Port->Window);
}

void AttachPortList(TPortMonitorShell& Shell, TfrmPortList& List) {
    Shell.AddObserver(List);
}

void DetachPortList(TPortMonitorShell& Shell, TfrmPortList& List) {
    Shell.RemoveObserver(List);
    // The rows refer to the shell's records, which may go without the list
    // hearing of it from now on.
    List.Model().Clear();
}

} // namespace tessaline
