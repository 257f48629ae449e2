// The port list's rows: order, coalesced updates and texts.
#include "views/PortListModel.h"

#include "appcore/PortSystem.h"
#include "appcore/SystemListRules.h"
#include "appcore/UtlTextNaturalSort.h"
#include "core/PortItemBase.h"
#include "views/ViewTexts.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <numeric>

namespace tessaline {

namespace {

int Sign(int Value) {
    return Value < 0 ? -1 : (Value > 0 ? 1 : 0);
}

} // namespace

TPortListModel::TPortListModel(QObject* Parent)
    : QAbstractTableModel(Parent), FView(qobject_cast<QWidget*>(Parent)) {
    if (FView)
        FView->installEventFilter(this);
    FFlushTimer.setSingleShot(true);
    FFlushTimer.setInterval(FlushIntervalMs);
    connect(&FFlushTimer, &QTimer::timeout, this, [this] {
        if (Seen())
            Flush();
    });
}

bool TPortListModel::Seen() const {
    return !FView || FView->isWindow() || FView->isVisible();
}

bool TPortListModel::eventFilter(QObject* Watched, QEvent* Event) {
    // Shown again (its own show or an ancestor's): the rows marked meanwhile,
    // in one flush, before they are painted.
    if (Watched == FView && Event->type() == QEvent::Show)
        Flush();
    return QAbstractTableModel::eventFilter(Watched, Event);
}

int TPortListModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TPortListModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : ColumnCount;
}

QVariant TPortListModel::data(const QModelIndex& Index, int Role) const {
    if (!checkIndex(Index, CheckIndexOption::IndexIsValid))
        return {};
    if (Role == Qt::DisplayRole)
        return CellText(Index.row(), Index.column());
    if (Role == Qt::ToolTipRole)
        return RowToolTip(Index.row());
    return {};
}

QString TPortListModel::RowToolTip(int Row) const {
    // The whole row, so a cut-off cell and a port whose system's column is
    // hidden can still be told apart.
    QString Tip = CellText(Row, colPort) + QStringLiteral(" (") + CellText(Row, colSystem) +
                  QStringLiteral(")");
    const QString Status = CellText(Row, colStatus);
    if (!Status.isEmpty())
        Tip += QStringLiteral("\n") + Status;
    return Tip;
}

QVariant TPortListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole || Section < 0 ||
        Section >= ColumnCount)
        return {};
    return ColumnCaption(Section);
}

Qt::ItemFlags TPortListModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QString TPortListModel::ColumnCaption(int Column) {
    switch (Column) {
    case colPort:
        return Tr("Port");
    case colSystem:
        return Tr("System");
    case colStatus:
        return Tr("Status");
    default:
        return {};
    }
}

QString TPortListModel::CellText(int Row, int Column) const {
    if (Row < 0 || Row >= rowCount())
        return {};
    const TRow& Entry = FRows[static_cast<size_t>(Row)];
    switch (Column) {
    case colPort:
        return DisplayText(Entry.PortName);
    case colSystem:
        return DisplayText(Entry.SystemName);
    case colStatus: {
        // Read without the port's lock: the texts change on this thread only.
        std::string Text = Entry.Port->Item->LastDisplayText.Get();
        // A port of a system that is not live says why, not its last state.
        return DisplayText(Entry.Port->System ? PortStatusText(*Entry.Port->System, Text) : Text);
    }
    default:
        return {};
    }
}

int TPortListModel::CompareSystems(const TRow& A, const TRow& B) {
    // The local system first, then the systems by name, so that the ports of
    // two remote systems never interleave; names that compare equal
    // naturally ("Site 1 East", "Site 1 West") still keep their systems apart.
    if (A.Local != B.Local)
        return A.Local ? -1 : 1;
    if (const int Natural = NaturalCompareText(A.SystemName, B.SystemName, false))
        return Natural;
    return Sign(A.SystemName.compare(B.SystemName));
}

int TPortListModel::CompareNames(const TRow& A, const TRow& B) {
    if (const int Names = NaturalCompareText(A.PortName, B.PortName, false))
        return Names;
    return CompareSystems(A, B);
}

int TPortListModel::Compare(const TRow& A, const TRow& B, int Order) {
    switch (Order) {
    case SortBySystemPort:
        if (const int Systems = CompareSystems(A, B))
            return Systems;
        return NaturalCompareText(A.PortName, B.PortName, false);
    case SortByActivity:
        if (A.Idle != B.Idle)
            return A.Idle ? 1 : -1;
        return CompareNames(A, B);
    default:
        return 0;
    }
}

void TPortListModel::AddPort(TPort& Port) {
    if (!Port.Item || FRowOf.contains(&Port))
        return;
    TRow Row{&Port,
             Port.Item->GetPortName(),
             Port.System ? Port.System->Name : std::string(),
             Port.System && Port.System->IsLocal,
             SortsIdle(Port),
             false};
    // After the rows that compare equal, as appending and a stable sort would.
    const auto Position =
        std::upper_bound(FRows.begin(), FRows.end(), Row, [this](const TRow& A, const TRow& B) {
            return Compare(A, B, FAppliedSort) < 0;
        });
    const int At = static_cast<int>(Position - FRows.begin());
    beginInsertRows({}, At, At);
    FRows.insert(Position, std::move(Row));
    FRanksStale = true;
    Reindex(At);
    endInsertRows();
}

void TPortListModel::RemoveSystemPorts(const TPortSystem& System) {
    // From the bottom up, one signal per run of the system's rows.
    int Row = rowCount() - 1;
    while (Row >= 0) {
        if (FRows[static_cast<size_t>(Row)].Port->System != &System) {
            --Row;
            continue;
        }
        const int Last = Row;
        while (Row >= 0 && FRows[static_cast<size_t>(Row)].Port->System == &System)
            --Row;
        const int First = Row + 1;
        beginRemoveRows({}, First, Last);
        for (int I = First; I <= Last; ++I) {
            FRowOf.erase(FRows[static_cast<size_t>(I)].Port);
            if (FRows[static_cast<size_t>(I)].Dirty)
                --FDirtyCount;
        }
        FRows.erase(FRows.begin() + First, FRows.begin() + Last + 1);
        endRemoveRows();
    }
    FSystemShown.erase(&System);
    Reindex(0);
}

void TPortListModel::Clear() {
    if (FRows.empty())
        return;
    beginResetModel();
    FRows.clear();
    FRowOf.clear();
    FSystemShown.clear();
    FDirtyCount = 0;
    endResetModel();
}

bool TPortListModel::SortsIdle(const TPort& Port) {
    return Port.Item->GetIdle() ||
           (Port.System && SystemLiveness(*Port.System) != TSystemLiveness::Live);
}

void TPortListModel::MarkRow(TRow& Row) {
    if (RequestedSort == SortByActivity) {
        // A port that turned idle or busy moves at the next flush.
        const bool Idle = SortsIdle(*Row.Port);
        if (Idle != Row.Idle) {
            Row.Idle = Idle;
            FActivityStale = true;
        }
    }
    if (!Row.Dirty) {
        Row.Dirty = true;
        ++FDirtyCount;
    }
    if (!FFlushTimer.isActive() && Seen())
        FFlushTimer.start();
}

void TPortListModel::MarkChanged(TPort& Port) {
    const auto Found = FRowOf.find(&Port);
    if (Found != FRowOf.end())
        MarkRow(FRows[static_cast<size_t>(Found->second)]);
}

void TPortListModel::SystemChanged(const TPortSystem& System) {
    // Told with every port that turns idle or busy: costs a look-up unless
    // what the system's state makes of its ports changed.
    const TSystemLiveness Liveness = SystemLiveness(System);
    TSystemShown Shown{static_cast<uint8_t>(Liveness),
                       static_cast<uint8_t>(
                           Liveness == TSystemLiveness::ServerStopped ? System.LastServerState : 0),
                       Liveness == TSystemLiveness::Disconnected ? System.LinkReason
                                                                 : std::string()};
    const auto [Found, First] = FSystemShown.try_emplace(&System, Shown);
    if (!First) {
        if (Found->second == Shown)
            return;
        Found->second = std::move(Shown);
    } else if (Liveness == TSystemLiveness::Live) {
        return; // its rows show their ports' own states already
    }
    for (TRow& Row : FRows)
        if (Row.Port->System == &System)
            MarkRow(Row);
}

void TPortListModel::RefreshIdle() {
    for (TRow& Row : FRows)
        Row.Idle = SortsIdle(*Row.Port);
}

void TPortListModel::RankNames() {
    // Once per added rows rather than in every sort "By Activity": the names
    // never change, so the sort compares two flags and two numbers.
    std::vector<int> Order(FRows.size());
    std::iota(Order.begin(), Order.end(), 0);
    const auto Row = [this](int I) -> const TRow& { return FRows[static_cast<size_t>(I)]; };
    std::stable_sort(Order.begin(), Order.end(),
                     [&Row](int A, int B) { return CompareNames(Row(A), Row(B)) < 0; });
    int Rank = 0;
    for (size_t I = 0; I < Order.size(); ++I) {
        if (I > 0 && CompareNames(Row(Order[I - 1]), Row(Order[I])) < 0)
            ++Rank;
        FRows[static_cast<size_t>(Order[I])].NameRank = Rank;
    }
    FRanksStale = false;
}

bool TPortListModel::Resort(bool Force) {
    if (!Force && RequestedSort == FAppliedSort && RequestedSort != SortByActivity)
        return false;
    FAppliedSort = RequestedSort;
    FActivityStale = false;
    std::vector<int> Order(FRows.size());
    std::iota(Order.begin(), Order.end(), 0);
    // Stable: rows that compare equal keep their places, and a comparison that
    // is not a strict order can never lead the sort outside the rows.
    if (FAppliedSort == SortByActivity) {
        RefreshIdle();
        if (FRanksStale)
            RankNames();
        std::stable_sort(Order.begin(), Order.end(), [this](int A, int B) {
            const TRow& RowA = FRows[static_cast<size_t>(A)];
            const TRow& RowB = FRows[static_cast<size_t>(B)];
            if (RowA.Idle != RowB.Idle)
                return RowB.Idle;
            return RowA.NameRank < RowB.NameRank;
        });
    } else {
        std::stable_sort(Order.begin(), Order.end(), [this](int A, int B) {
            return Compare(FRows[static_cast<size_t>(A)], FRows[static_cast<size_t>(B)],
                           FAppliedSort) < 0;
        });
    }
    bool Same = true;
    for (size_t I = 0; I < Order.size() && Same; ++I)
        Same = Order[I] == static_cast<int>(I);
    if (Same)
        return false;

    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> NewRow(Order.size());
    std::vector<TRow> Sorted;
    Sorted.reserve(FRows.size());
    for (size_t I = 0; I < Order.size(); ++I) {
        NewRow[static_cast<size_t>(Order[I])] = static_cast<int>(I);
        Sorted.push_back(std::move(FRows[static_cast<size_t>(Order[I])]));
    }
    FRows.swap(Sorted);
    const QModelIndexList Before = persistentIndexList();
    QModelIndexList After;
    After.reserve(Before.size());
    for (const QModelIndex& Index : Before)
        After.append(index(NewRow[static_cast<size_t>(Index.row())], Index.column()));
    changePersistentIndexList(Before, After);
    Reindex(0);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return true;
}

void TPortListModel::Flush() {
    FFlushTimer.stop();
    if (FActivityStale || RequestedSort != FAppliedSort)
        Resort(false);
    if (FDirtyCount == 0)
        return;
    const int Count = rowCount();
    int Row = 0;
    while (Row < Count) {
        if (!FRows[static_cast<size_t>(Row)].Dirty) {
            ++Row;
            continue;
        }
        const int First = Row;
        while (Row < Count && FRows[static_cast<size_t>(Row)].Dirty) {
            FRows[static_cast<size_t>(Row)].Dirty = false;
            ++Row;
        }
        Q_EMIT dataChanged(index(First, 0), index(Row - 1, ColumnCount - 1), {Qt::DisplayRole});
    }
    FDirtyCount = 0;
}

TPort* TPortListModel::PortAt(int Row) const {
    if (Row < 0 || Row >= rowCount())
        return nullptr;
    return FRows[static_cast<size_t>(Row)].Port;
}

int TPortListModel::RowOf(const TPort* Port) const {
    const auto Found = FRowOf.find(Port);
    return Found == FRowOf.end() ? -1 : Found->second;
}

void TPortListModel::Reindex(int From) {
    if (From == 0)
        FRowOf.clear();
    for (size_t I = static_cast<size_t>(From); I < FRows.size(); ++I)
        FRowOf[FRows[I].Port] = static_cast<int>(I);
}

} // namespace tessaline
