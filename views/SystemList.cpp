/*
 * A table over TSystemListModel that shows the shell's systems, with a row context menu of
 * per-system commands and a header menu that hides and shows columns. Column visibility and widths
 * are read from a form storage and written back to it, and FRestoring stops the resize handler
 * from saving while the stored layout is applied. Commands act on the current row. UpdateCommands
 * recomputes their enabled and checked states when focus changes and before each menu opens.
 * Commands reach hooks through RunCommand, and an observer owned by the list keeps the rows in
 * step with the shell's systems.
 */
#include "views/SystemList.h"

#include "appcore/PortMonitorShell.h"
#include "appcore/SystemListRules.h"
#include "settings/FormStorages.h"
#include "views/SystemListModel.h"
#include "views/ViewTexts.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>
#include <QVBoxLayout>

#include <charconv>
#include <string>

namespace tessaline {

namespace {

// The stored-value name parts and the widths a stored value that is no width
// falls back to (the first start's widths come with the stored values).
constexpr const char* ColumnParts[TSystemListModel::ColumnCount] = {"SYSTEM", "VERSION", "ACTIVE",
                                                                    "STATUS"};
// Indexed by model column in ColumnParts order. RestoreLayout uses these when a stored width is
// missing, is not a number or is not positive.
constexpr int DefaultWidths[TSystemListModel::ColumnCount] = {160, 130, 80, 240};

// For example, column 0 gives "COL_SYSTEM_VISIBLE". Column indexes ColumnParts unchecked, so it
// must lie in 0..ColumnCount-1.
std::string VisibleName(int Column) {
    return std::string("COL_") + ColumnParts[Column] + "_VISIBLE";
}
// For example, column 3 gives "COL_STATUS_X", whose stored value is the width in pixels as decimal
// text.
std::string WidthName(int Column) {
    return std::string("COL_") + ColumnParts[Column] + "_X";
}

// One checkable row-menu entry per message kind. Caption and Hint are untranslated source texts
// that Retranslate passes through Tr.
struct TKindCommand {
    TPortMessageKind Kind;
    const char* Caption;
    const char* Hint;
};
// Each Kind indexes FKindActions, so the kinds here must be distinct and below
// PortMessageKindCount. The first hint has no bar, so its tool tip and status tip are the same
// text.
constexpr TKindCommand KindCommands[PortMessageKindCount] = {
    {pmkApplication, Translatable("Application Messages"),
     Translatable("Show application messages from this system")},
    {pmkDisplay, Translatable("Display Messages"),
     Translatable("Display Messages|Show display messages from this system")},
    {pmkConversation, Translatable("Conversation Messages"),
     Translatable("Conversation Messages|Show conversation messages from this system")},
    {pmkCall, Translatable("Call Information"),
     Translatable("Call Information|Show incoming call information for this system")},
};

// The part of a hint after "|" is the long hint (status bar), the part before
// it the short one (tool tip); without a bar both are the whole text.
void SetHint(QAction* Action, const char* Hint) {
    const QString Text = Tr(Hint);
    // For the source text "Reconnect Now|Try ...", Bar is 13: the tool tip gets "Reconnect Now"
    // and the status tip gets the text after the bar.
    const qsizetype Bar = Text.indexOf(QLatin1Char('|'));
    Action->setToolTip(Bar < 0 ? Text : Text.left(Bar));
    Action->setStatusTip(Bar < 0 ? Text : Text.mid(Bar + 1));
}

// The translation of a message with one "%s" (the original when the
// translation's conversions differ), filled with a system's name: each part is
// decoded on its own, so a name in Latin-1 never spoils the translated text
// around it.
QString ViewFill(const char* Source, const std::string& Argument) {
    // The format is decoded as UTF-8 on its own, apart from the name that goes into it.
    QString Text = QString::fromUtf8(TranslateFormat(Source));
    // Only the first "%s" is filled, and a text without one comes back unchanged.
    const qsizetype At = Text.indexOf(QStringLiteral("%s"));
    if (At >= 0)
        Text.replace(At, 2, DisplayText(Argument));
    return Text;
}

} // namespace

// The storage exists before any widget, because RestoreLayout reads it during construction.
TfrmSystemList::TfrmSystemList(TConfigurationStore& Store, QWidget* Parent)
    : QWidget(Parent), FStorage(CreateSystemListStorage(Store)) {
    setObjectName(QStringLiteral("frmSystemList"));
    setMinimumSize(MinimumSide, MinimumSide);

    FModel = new TSystemListModel(this);
    FGrid = new QTableView(this);
    FGrid->setObjectName(QStringLiteral("vtSystems"));
    FGrid->setModel(FModel);
    FGrid->setFrameShape(QFrame::NoFrame);
    FGrid->setShowGrid(true);
    // Whole rows are selected, several at once, and never edited in place. The commands still act
    // only on the current row.
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setWordWrap(false);
    FGrid->verticalHeader()->hide();
    FGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* Header = FGrid->horizontalHeader();
    // Columns can be dragged to new places, but the stored layout keeps only visibility and width,
    // not order.
    Header->setSectionsMovable(true);
    Header->setSectionResizeMode(QHeaderView::Interactive);
    Header->setStretchLastSection(false);
    Header->setHighlightSections(false);
    // Both header and grid use custom menus, opened by the connections below.
    Header->setContextMenuPolicy(Qt::CustomContextMenu);
    FGrid->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(FGrid);

    // The actions must exist before either menu takes them in and before Retranslate sets their
    // texts.
    CreateActions();
    // The header menu first, then the stored layout, which sets the menu's
    // check marks from the columns actually shown.
    BuildHeaderMenu();
    RestoreLayout();
    BuildRowMenu();
    // Run after both menus have their entries, so every entry gets its text.
    Retranslate();

    connect(FGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& Position) { ShowRowMenu(Position); });
    // The position comes in header-viewport coordinates and is mapped to the screen for the popup.
    connect(Header, &QWidget::customContextMenuRequested, this, [this, Header](const QPoint& At) {
        FHeaderMenu->popup(Header->viewport()->mapToGlobal(At));
    });
    connect(Header, &QHeaderView::sectionDoubleClicked, this,
            [this](int Column) { FitColumn(Column); });
    connect(Header, &QHeaderView::sectionResized, this, [this](int Column, int, int NewSize) {
        // A hidden column reports 0; its width is the one it comes back with.
        if (NewSize <= 0 || Column < 0 || Column >= TSystemListModel::ColumnCount)
            return;
        FWidths[size_t(Column)] = NewSize;
        // While RestoreLayout sets widths one column at a time, saving would write back a
        // half-restored layout.
        if (!FRestoring)
            SaveLayout();
    });
    // Command state follows the current index rather than the selection, because every command
    // uses the current row.
    connect(FGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdateCommands(); });
    // With no current row, every command starts disabled and no kind is checked.
    UpdateCommands();
}

TfrmSystemList::~TfrmSystemList() {
    // No layout is written while the grid is taken apart.
    FGrid->horizontalHeader()->disconnect(this);
}

void TfrmSystemList::CreateActions() {
    FRemove = new QAction(this);
    FRemove->setObjectName(QStringLiteral("actSystemRemove"));
    connect(FRemove, &QAction::triggered, this, [this] { RemoveCommand(); });
    FUpdatePrompts = new QAction(this);
    FUpdatePrompts->setObjectName(QStringLiteral("mniUpdatePrompts"));
    connect(FUpdatePrompts, &QAction::triggered, this, [this] { UpdatePromptsCommand(); });
    FReconnect = new QAction(this);
    FReconnect->setObjectName(QStringLiteral("actSystemReconnect"));
    connect(FReconnect, &QAction::triggered, this, [this] { ReconnectCommand(); });
    FUpdateFully = new QAction(this);
    FUpdateFully->setObjectName(QStringLiteral("mniUpdateFully"));
    connect(FUpdateFully, &QAction::triggered, this, [this] { UpdatePromptsCommand(); });
    for (const TKindCommand& Command : KindCommands) {
        auto* Action = new QAction(this);
        Action->setCheckable(true);
        const TPortMessageKind Kind = Command.Kind;
        connect(Action, &QAction::triggered, this,
                [this, Kind](bool Checked) { MessageKindCommand(Kind, Checked); });
        FKindActions[size_t(Kind)] = Action;
    }
}

// Refills the menu on each call, so SetMainCommands can add the main window's actions later. The
// menu is created once and refreshes the command states every time it is about to show.
void TfrmSystemList::BuildRowMenu() {
    if (!FRowMenu) {
        FRowMenu = new QMenu(this);
        connect(FRowMenu, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });
    }
    FRowMenu->clear();
    // The add actions come from the main window and appear only once they have been given.
    if (FAddSystem)
        FRowMenu->addAction(FAddSystem);
    if (FAddLocalSystem)
        FRowMenu->addAction(FAddLocalSystem);
    FRowMenu->addAction(FRemove);
    FRowMenu->addAction(FReconnect);
    FRowMenu->addSeparator();
    FRowMenu->addAction(FUpdatePrompts);
    FRowMenu->addAction(FUpdateFully);
    // The per-system message kinds have no other place to live.
    FRowMenu->addSeparator();
    for (QAction* Action : FKindActions)
        FRowMenu->addAction(Action);
}

// One checkable entry per model column, in model order, so an entry's index is its column. Entries
// start checked, and RestoreLayout corrects them; Retranslate sets their texts.
void TfrmSystemList::BuildHeaderMenu() {
    FHeaderMenu = new QMenu(this);
    for (int Column = 0; Column < TSystemListModel::ColumnCount; ++Column) {
        QAction* Entry = FHeaderMenu->addAction(QString());
        Entry->setCheckable(true);
        Entry->setChecked(true);
        Entry->setData(Column);
        connect(Entry, &QAction::triggered, this, [this, Column] { ToggleColumn(Column); });
    }
}

void TfrmSystemList::RestoreLayout() {
    FRestoring = true;
    // Loads the stored values before StoredValue reads them below.
    FStorage->Restore();
    for (int Column = 0; Column < TSystemListModel::ColumnCount; ++Column) {
        // Anything but "False" keeps the column; a width that is no positive
        // number keeps the design-time width.
        const bool Visible = FStorage->StoredValue(VisibleName(Column)) != "False";
        const std::string Text = FStorage->StoredValue(WidthName(Column));
        int Width = 0;
        // "250" gives 250. "250px" stops before the end, "" fails and "-5" is not positive, so
        // each of these falls back to the default width.
        const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Width);
        if (Error != std::errc() || End != Text.data() + Text.size() || Width <= 0)
            Width = DefaultWidths[Column];
        FWidths[size_t(Column)] = Width;
        FGrid->setColumnWidth(Column, Width);
        FGrid->setColumnHidden(Column, !Visible);
        // The entry index matches the column because BuildHeaderMenu added the entries in column
        // order.
        FHeaderMenu->actions().at(Column)->setChecked(Visible);
    }
    // With every column hidden the header has nothing to right-click on, and
    // the columns could never come back.
    if (VisibleColumnCount() == 0) {
        // Column 0 comes back even if it was stored as hidden. Its width was already set in the
        // loop.
        FGrid->setColumnHidden(0, false);
        FHeaderMenu->actions().at(0)->setChecked(true);
    }
    FRestoring = false;
}

// Counts the columns the grid does not hide. RestoreLayout and ToggleColumn use it to keep at
// least one column shown.
int TfrmSystemList::VisibleColumnCount() const {
    int Count = 0;
    for (int Column = 0; Column < TSystemListModel::ColumnCount; ++Column)
        Count += ColumnVisible(Column) ? 1 : 0;
    return Count;
}

// Widths come from FWidths, so a hidden column is stored with the width it last had while shown.
void TfrmSystemList::SaveLayout() {
    for (int Column = 0; Column < TSystemListModel::ColumnCount; ++Column) {
        // RestoreLayout hides a column only for "False", so these two strings must stay as they
        // are.
        FStorage->SetStoredValue(VisibleName(Column), ColumnVisible(Column) ? "True" : "False");
        FStorage->SetStoredValue(WidthName(Column), std::to_string(ColumnWidth(Column)));
    }
    FStorage->Save();
}

// Runs at construction and again on a change of language. Hints that contain a bar are split by
// SetHint.
void TfrmSystemList::Retranslate() {
    setWindowTitle(Tr("System View"));
    FRemove->setText(Tr("&Remove System"));
    FReconnect->setText(Tr("Reconnect &Now"));
    SetHint(FReconnect,
            Translatable("Reconnect Now|Try the lost link of this system again at once"));
    FUpdatePrompts->setText(Tr("Update Prompts"));
    SetHint(FUpdatePrompts,
            Translatable("Update Prompts|Update the text associated with the prompt files"));
    FUpdateFully->setText(Tr("Completely Reload Prompt Text"));
    for (const TKindCommand& Command : KindCommands) {
        QAction* Action = FKindActions[size_t(Command.Kind)];
        Action->setText(Tr(Command.Caption));
        SetHint(Action, Command.Hint);
    }
    const QList<QAction*> Entries = FHeaderMenu->actions();
    for (int Column = 0; Column < TSystemListModel::ColumnCount; ++Column)
        Entries.at(Column)->setText(Tr(TSystemListModel::ColumnCaption(Column)));
    FModel->Retranslate();
}

// Either action may be null, and the row menu then leaves it out. The menu is rebuilt so the add
// actions come first.
void TfrmSystemList::SetMainCommands(QAction* AddSystem, QAction* AddLocalSystem) {
    FAddSystem = AddSystem;
    FAddLocalSystem = AddLocalSystem;
    BuildRowMenu();
}

void TfrmSystemList::AddSystemRow(TPortSystem& System) {
    FModel->AddSystem(System);
}

void TfrmSystemList::RemoveSystemRow(const TPortSystem& System) {
    FModel->RemoveSystem(System);
    // The removed row may have been the current one, so the command states are recomputed.
    UpdateCommands();
}

void TfrmSystemList::SystemChanged(const TPortSystem& System) {
    FModel->SystemChanged(System);
}

// Null when no row is current.
TPortSystem* TfrmSystemList::FocusedSystem() const {
    const QModelIndex Current = FGrid->currentIndex();
    return Current.isValid() ? FModel->SystemAt(Current.row()) : nullptr;
}

// A system without a row leaves the focus as it was. Otherwise its row becomes current and the
// only selection.
void TfrmSystemList::FocusSystem(const TPortSystem& System) {
    const int Row = FModel->RowOf(System);
    if (Row >= 0)
        FGrid->selectionModel()->setCurrentIndex(
            FModel->index(Row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Remove needs only a focused system, and reconnect follows SystemCanReconnect. Prompt and kind
// commands need a ready link. With no focus, every kind check mark is cleared.
void TfrmSystemList::UpdateCommands() {
    TPortSystem* System = FocusedSystem();
    FRemove->setEnabled(System != nullptr);
    FReconnect->setEnabled(System && SystemCanReconnect(*System));
    // A system whose link is not up (or is being made) has nobody to ask.
    const bool Ready = System && SystemLinkReady(*System);
    FUpdatePrompts->setEnabled(Ready);
    FUpdateFully->setEnabled(Ready);
    for (const TKindCommand& Command : KindCommands) {
        QAction* Action = FKindActions[size_t(Command.Kind)];
        Action->setEnabled(Ready);
        Action->setChecked(System && SystemHasMessageKind(*System, Command.Kind));
    }
}

void TfrmSystemList::ShowRowMenu(const QPoint& Position) {
    // A right click focuses the row under the mouse before the menu opens.
    const QModelIndex Under = FGrid->indexAt(Position);
    // A click outside any row keeps the current row. A click on the current row keeps a multi-row
    // selection.
    if (Under.isValid() && Under.row() != FGrid->currentIndex().row())
        FGrid->selectionModel()->setCurrentIndex(Under, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
    UpdateCommands();
    FRowMenu->popup(FGrid->viewport()->mapToGlobal(Position));
}

// When CommandRunner is set, it takes over running the command. Otherwise a std::exception becomes
// a modal warning showing its text, and other exceptions pass on.
void TfrmSystemList::RunCommand(const std::function<void()>& Command) {
    if (CommandRunner) {
        CommandRunner(Command);
        return;
    }
    try {
        Command();
    } catch (const std::exception& Error) {
        QMessageBox Box(QMessageBox::Warning, QApplication::applicationDisplayName(),
                        DisplayText(Error.what()), QMessageBox::Ok, this);
        Box.exec();
    }
}

void TfrmSystemList::RemoveCommand() {
    TPortSystem* System = FocusedSystem();
    if (!System)
        return;
    // For a system named North this reads "Are you sure you want to remove system [North]?".
    const QString Question = ViewFill("Are you sure you want to remove system [%s]?", System->Name);
    // When Confirm is set, it replaces the question box; the box itself defaults to No.
    const bool Yes = Confirm ? Confirm(Question)
                             : QMessageBox::question(this, QApplication::applicationDisplayName(),
                                                     Question, QMessageBox::Yes | QMessageBox::No,
                                                     QMessageBox::No) == QMessageBox::Yes;
    // The box lets other work run: the system may have gone meanwhile, and a
    // freed system must not be removed again.
    if (!Yes || FModel->RowOf(*System) < 0 || !RemoveSystemHook)
        return;
    RunCommand([this, System] { RemoveSystemHook(*System); });
}

void TfrmSystemList::ReconnectCommand() {
    TPortSystem* System = FocusedSystem();
    // The enabled state may be out of date by the time the action fires, so the same rules are
    // checked again here.
    if (!System || !ReconnectHook || !SystemCanReconnect(*System))
        return;
    RunCommand([this, System] { ReconnectHook(*System); });
}

void TfrmSystemList::UpdatePromptsCommand() {
    TPortSystem* System = FocusedSystem();
    if (!System || !UpdatePromptsHook || !SystemLinkReady(*System))
        return;
    RunCommand([this, System] { UpdatePromptsHook(*System); });
}

// The click has already flipped the check mark. UpdateCommands resets it from the system whether
// or not the change ran.
void TfrmSystemList::MessageKindCommand(TPortMessageKind Kind, bool On) {
    TPortSystem* System = FocusedSystem();
    if (System && SystemLinkReady(*System))
        RunCommand([System, Kind, On] { SetSystemMessageKind(*System, Kind, On); });
    UpdateCommands();
}

void TfrmSystemList::ToggleColumn(int Column) {
    if (Column < 0 || Column >= TSystemListModel::ColumnCount)
        return;
    const bool Visible = !ColumnVisible(Column);
    // The last column shown stays: the header menu lives on the header.
    if (!Visible && VisibleColumnCount() == 1) {
        // The click unchecked the entry, so it is checked again and nothing is saved.
        FHeaderMenu->actions().at(Column)->setChecked(true);
        return;
    }
    FGrid->setColumnHidden(Column, !Visible);
    // A column that comes back with no width gets its remembered one.
    if (Visible && FGrid->columnWidth(Column) <= 0)
        FGrid->setColumnWidth(Column, FWidths[size_t(Column)]);
    FHeaderMenu->actions().at(Column)->setChecked(Visible);
    SaveLayout();
}

// Fits the column to its widest cell, never below the header's minimum section size. The new width
// reaches FWidths and the storage through sectionResized.
void TfrmSystemList::FitColumn(int Column) {
    if (Column < 0 || Column >= TSystemListModel::ColumnCount)
        return;
    // Public in the item view, where it measures the cells without the header.
    const int Widest = static_cast<const QAbstractItemView*>(FGrid)->sizeHintForColumn(Column);
    FGrid->setColumnWidth(Column,
                          std::max(Widest, FGrid->horizontalHeader()->minimumSectionSize()));
}

bool TfrmSystemList::ColumnVisible(int Column) const {
    return !FGrid->isColumnHidden(Column);
}

// Columns out of range give 0. The remembered width is returned, so a hidden column still reports
// the width it had.
int TfrmSystemList::ColumnWidth(int Column) const {
    if (Column < 0 || Column >= TSystemListModel::ColumnCount)
        return 0;
    return FWidths[size_t(Column)];
}

namespace {

// The list's part of the shell's news; goes with the list.
class TSystemListObserver final : public QObject, public TShellObserver {
public:
    // Parented to the list, so it is deleted together with the list.
    explicit TSystemListObserver(TfrmSystemList& List) : QObject(&List), FList(List) {}
    void SystemAdded(TPortSystem& System) override { FList.AddSystemRow(System); }
    void SystemRemoved(TPortSystem& System) override { FList.RemoveSystemRow(System); }
    void SystemChanged(TPortSystem& System) override { FList.SystemChanged(System); }

private:
    TfrmSystemList& FList;
};

} // namespace

// The observer belongs to the list, while the hooks refer to the shell. Systems already shown in
// views that have no row yet get one now.
void AttachSystemList(TPortMonitorShell& Shell, TfrmSystemList& List) {
    Shell.AddObserver(*new TSystemListObserver(List));
    List.RemoveSystemHook = [&Shell](TPortSystem& System) { Shell.RemoveSystem(System); };
    List.UpdatePromptsHook = [&Shell](TPortSystem& System) { Shell.UpdatePrompts(System); };
    List.ReconnectHook = [&Shell](TPortSystem& System) { Shell.ReconnectSystem(System); };
    for (TPortSystem* System : Shell.Systems())
        if (System->ShownInViews && List.Model().RowOf(*System) < 0)
            List.AddSystemRow(*System);
}

} // namespace tessaline
