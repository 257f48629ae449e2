// TPortListModel: the rows of the port list, one per monitored port, in one
// of two orders ("By System/Port" or "By Activity"), with the columns Port,
// System and Status. A row refers to the shell's TPort record (not owned) and
// keeps the port's and system's names, which never change, for sorting.
//
// Status changes are coalesced: MarkChanged only marks the row; a single-shot
// timer flushes at most every FlushIntervalMs, re-sorting "By Activity" (once)
// when a port's idle flag changed and announcing the marked rows with
// dataChanged (one signal per run of adjacent rows). Texts are made in data(),
// so only the rows the view paints cost anything.
//
// When its parent is a widget (the list) kept in a window, nobody sees the
// rows while that widget is hidden there (its panel closed): changes are
// only marked, no timer runs, and the widget's showing flushes them all at
// once. A list that is a window of its own is always taken as seen.
//
// While a port's system is not live (its link is not up or its server
// stopped) the port's Status says so instead of its last state, and "By
// Activity" sorts it as idle; SystemChanged marks the system's rows when
// that turns.
//
// User-interface thread only. The shell removes rows (RemoveSystemPorts)
// before it frees a port record.
#pragma once

#include <QAbstractTableModel>
#include <QTimer>

class QWidget;

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessaline {

struct TPort;
class TPortSystem;

class TPortListModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum TColumn : int { colPort = 0, colSystem = 1, colStatus = 2 };
    static constexpr int ColumnCount = 3;
    // The orders of the order box.
    static constexpr int SortBySystemPort = 0;
    static constexpr int SortByActivity = 1;
    // At most 1000 / FlushIntervalMs flushes a second.
    static constexpr int FlushIntervalMs = 100;

    explicit TPortListModel(QObject* Parent = nullptr);

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation,
                        int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

    // The caption of a column (translated).
    static QString ColumnCaption(int Column);

    // Inserts the port's row where the applied order puts it (after the rows
    // that compare equal). A port already listed is left alone.
    void AddPort(TPort& Port);
    // Deletes every row of the system; the caller has closed their windows.
    void RemoveSystemPorts(const TPortSystem& System);
    // Deletes every row.
    void Clear();
    // The port's row shows new texts: marked, announced at the next flush.
    void MarkChanged(TPort& Port);
    // The system's link or server state changed: when that changes what its
    // ports show, their rows are marked.
    void SystemChanged(const TPortSystem& System);
    // Applies RequestedSort when Force, when it differs from AppliedSort or
    // when it is "By Activity"; persistent indexes (selection, focus) follow
    // their rows. Returns whether the order changed.
    bool Resort(bool Force);
    // Re-sorts when needed and announces the marked rows now.
    void Flush();
    bool FlushPending() const { return FFlushTimer.isActive(); }

    // Whether a view can show the rows now.
    bool Seen() const;

    int RequestedSort = SortBySystemPort;
    int AppliedSort() const { return FAppliedSort; }

    // The port of a row; null for a row out of range.
    TPort* PortAt(int Row) const;
    // The row of a port; -1 when it has none.
    int RowOf(const TPort* Port) const;
    // The row's text in a column, as data() shows it.
    QString CellText(int Row, int Column) const;
    // The row's port, system and status together (the tooltip of every cell).
    QString RowToolTip(int Row) const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    struct TRow {
        TPort* Port;
        std::string PortName;
        std::string SystemName;
        bool Local;
        bool Idle;  // as last sorted or seen by MarkChanged
        bool Dirty; // waiting for the next flush
        // The place by port name then system (the order within the busy and
        // the idle rows "By Activity"); equal for rows that compare equal.
        int NameRank = 0;
    };

    // Negative when A lists above B in Order.
    static int Compare(const TRow& A, const TRow& B, int Order);
    // The local system first, then the systems by name.
    static int CompareSystems(const TRow& A, const TRow& B);
    // By port name, then by system.
    static int CompareNames(const TRow& A, const TRow& B);
    void Reindex(int From);
    void RefreshIdle();
    void RankNames();
    // Whether the port sorts as idle: it is, or its system is not live.
    static bool SortsIdle(const TPort& Port);
    void MarkRow(TRow& Row);

    std::vector<TRow> FRows;
    std::unordered_map<const TPort*, int> FRowOf;
    int FAppliedSort = SortBySystemPort;
    int FDirtyCount = 0;
    // An idle flag changed since the last sort "By Activity".
    bool FActivityStale = false;
    // Rows were added since NameRank was given.
    bool FRanksStale = true;
    // What each system's state last made of its ports' rows (liveness and,
    // while disconnected, the reason), so a change of it repaints them.
    struct TSystemShown {
        uint8_t Liveness;
        uint8_t ServerState;
        std::string Reason;
        bool operator==(const TSystemShown&) const = default;
    };
    std::unordered_map<const TPortSystem*, TSystemShown> FSystemShown;
    QTimer FFlushTimer;
    QWidget* FView = nullptr; // the parent, when a widget
};

} // namespace tessaline
