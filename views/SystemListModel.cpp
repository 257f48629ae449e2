/*
 * Keeps two parallel vectors, FSystems and FDirty, which every insert and removal changes together
 * so that one row number indexes both. AddSystem and RemoveSystem wrap their edits in Qt's
 * begin/end row notifications so attached views stay in step. SystemChanged only sets flags and
 * arms the timer, and Flush, run by the timer or called directly, clears the flags and reports
 * each run of marked rows. Cell texts are built from the system's current state on every data
 * call, so the flags are the only cached state.
 */
#include "views/SystemListModel.h"

#include "appcore/PortSystem.h"
#include "appcore/SystemListRules.h"
#include "views/ViewTexts.h"

#include <algorithm>

namespace tessaline {

// Captions stay untranslated here; headerData passes them through Tr on every call, so a language
// switch shows at the next header repaint.
const char* TSystemListModel::ColumnCaption(int Column) {
    static constexpr const char* Captions[ColumnCount] = {
        Translatable("System"), Translatable("Version"),
        // xgettext:no-c-format
        Translatable("% Active"), Translatable("Status")};
    // An out-of-range column gets an empty string rather than null, so the result can always be
    // handed to Tr.
    return Column >= 0 && Column < ColumnCount ? Captions[Column] : "";
}

TSystemListModel::TSystemListModel(QObject* Parent) : QAbstractTableModel(Parent) {
    FFlushTimer.setSingleShot(true);
    FFlushTimer.setInterval(FlushIntervalMs);
    connect(&FFlushTimer, &QTimer::timeout, this, [this] { Flush(); });
}

void TSystemListModel::AddSystem(TPortSystem& System) {
    // The new row goes at the end: with 3 rows present, Row is 3 before the push.
    const int Row = static_cast<int>(FSystems.size());
    beginInsertRows({}, Row, Row);
    FSystems.push_back(&System);
    // A new row starts unmarked, because its first paint already reads the current state.
    FDirty.push_back(false);
    endInsertRows();
}

void TSystemListModel::RemoveSystem(const TPortSystem& System) {
    // From the end, so the rows still to look at keep their numbers.
    for (int Row = static_cast<int>(FSystems.size()) - 1; Row >= 0; --Row) {
        if (FSystems[size_t(Row)] != &System)
            continue;
        // Each matching row is deleted, so a system added twice loses both rows.
        beginRemoveRows({}, Row, Row);
        FSystems.erase(FSystems.begin() + Row);
        FDirty.erase(FDirty.begin() + Row);
        endRemoveRows();
    }
}

void TSystemListModel::SystemChanged(const TPortSystem& System) {
    bool Marked = false;
    for (size_t Row = 0; Row < FSystems.size(); ++Row)
        if (FSystems[Row] == &System) {
            FDirty[Row] = true;
            Marked = true;
        }
    // Arming only an idle timer keeps a steady stream of changes from postponing the flush: the
    // first mark starts the 200 ms wait, and later marks join it.
    if (Marked && !FFlushTimer.isActive())
        FFlushTimer.start();
}

void TSystemListModel::Flush() {
    // Stopping the timer lets a direct call cancel the pending timeout, so FlushPending reads
    // false afterwards.
    FFlushTimer.stop();
    const int Count = rowCount();
    int Row = 0;
    // With flags F T T F T over 5 rows, this emits dataChanged for rows 1 to 2, then for row 4
    // alone.
    while (Row < Count) {
        if (!FDirty[size_t(Row)]) {
            ++Row;
            continue;
        }
        const int First = Row;
        while (Row < Count && FDirty[size_t(Row)])
            FDirty[size_t(Row++)] = false;
        // The tooltip role is included because the Status tooltip shows the same state text.
        Q_EMIT dataChanged(index(First, 0), index(Row - 1, ColumnCount - 1),
                           {Qt::DisplayRole, Qt::ToolTipRole});
    }
}

void TSystemListModel::Retranslate() {
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    // The guard keeps index(-1, 0) out of the signal when there are no rows.
    if (!FSystems.empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::DisplayRole});
}

TPortSystem* TSystemListModel::SystemAt(int Row) const {
    return Row >= 0 && Row < static_cast<int>(FSystems.size()) ? FSystems[size_t(Row)] : nullptr;
}

int TSystemListModel::RowOf(const TPortSystem& System) const {
    const auto Found = std::find(FSystems.begin(), FSystems.end(), &System);
    return Found == FSystems.end() ? -1 : static_cast<int>(Found - FSystems.begin());
}

int TSystemListModel::rowCount(const QModelIndex& Parent) const {
    // A flat table: any valid parent stands for a child level, which has no rows.
    return Parent.isValid() ? 0 : static_cast<int>(FSystems.size());
}

int TSystemListModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : ColumnCount;
}

QVariant TSystemListModel::data(const QModelIndex& Index, int Role) const {
    // checkIndex rejects invalid indexes and those of other models, so the row used below is
    // inside FSystems.
    if (!checkIndex(Index, CheckIndexOption::IndexIsValid))
        return {};
    const TPortSystem& System = *FSystems[size_t(Index.row())];
    // A narrow Status column cuts a reason short; the whole text is a hover away.
    if (Role == Qt::ToolTipRole && Index.column() == colStatus)
        return DisplayText(SystemStateText(System));
    if (Role != Qt::DisplayRole)
        return {};
    switch (Index.column()) {
    case colSystem:
        return DisplayText(System.Name);
    case colVersion:
        return DisplayText(SystemVersionText(System));
    case colActive:
        return DisplayText(BusyShareText(System));
    case colStatus:
        return DisplayText(SystemStateText(System));
    default:
        return {};
    }
}

QVariant TSystemListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole || Section < 0 ||
        Section >= ColumnCount)
        return {};
    return Tr(ColumnCaption(Section));
}

} // namespace tessaline
