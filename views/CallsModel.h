// TCallsModel: the rows of the calls view, one per call of the calls table
// (TCallsTable), oldest first, with the columns System, Port, Start, Duration,
// Calling #, Dialled #, Forwarded #, Reason, Origin, Last State, Prompts and
// End. Reason and Origin show the operator's meaning beside the code when one
// is known ("2 (No answer)") and sort by the code.
// The table changes with every port event, on other threads; the model takes
// its changes in batches (Flush, at most 1000 / FlushIntervalMs times a
// second) into its own copy of the rows, so painting and sorting take no
// lock. An open call's duration counts on from its system's time as the
// table tells it (TCallsTable::SystemTimes), taken at each flush and once a
// second (Tick): never from this machine's clock, so a late delivery never
// stretches a call. Texts are made in data(), so only the rows a view paints
// cost anything.
// When its parent is a widget (the view it serves) kept in a window, nobody
// sees its rows while that widget is hidden there (its panel closed): the
// timers then leave the changes in the table, and the widget's showing takes
// them in at once, in one flush. A view that is a window of its own is
// always taken as seen. Flush and Tick called directly work either way.
//
// TCallsFilterModel sits between the model and the view: it shows the calls
// its filter matches (again as the calls change) and sorts by any column,
// numbers and times by value, texts with their numbers in natural order.
//
// User-interface thread only. The table outlives the model.
#pragma once

#include "appcore/CallCodeNames.h"
#include "appcore/CallsTable.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <cstdint>
#include <string>
#include <unordered_map>

namespace tessaline {

class TCallsModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum TColumn : int {
        colSystem,
        colPort,
        colStart,
        colDuration,
        colCalling,
        colDialed,
        colForwarded,
        colReason,
        colOrigin,
        colLastState,
        colPrompts,
        colEnd,
    };
    static constexpr int ColumnCount = colEnd + 1;
    // Values to sort by: numbers as qlonglong, texts as QString.
    static constexpr int SortRole = Qt::UserRole;
    static constexpr int FlushIntervalMs = 250;
    static constexpr int TickIntervalMs = 1000;

    explicit TCallsModel(TCallsTable& Table, QObject* Parent = nullptr);

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation,
                        int Role = Qt::DisplayRole) const override;

    static QString ColumnCaption(int Column);
    // "m:ss" below an hour, "h:mm:ss" from there.
    static QString DurationText(int64_t Ms);
    static QString EndText(THistoryCallEnd End);

    // The meanings of the Reason and Origin codes; the rows show them at once.
    void SetCallCodeNames(TCallCodeNames Reasons, TCallCodeNames Origins);

    // Takes in and announces what changed in the table since the last flush.
    void Flush();
    // Open calls show their duration up to their system's time now.
    void Tick();
    // Where the call is as of the last flush or tick: an ended call at its
    // end, an open one at its system's time (at least its last event).
    int64_t RunningEndUtcMs(const THistoryCall& Call) const;
    int64_t DurationMs(const THistoryCall& Call) const;

    // The call of a row; null out of range.
    const THistoryCall* CallAt(int Row) const;
    TCallsTable& Table() { return FTable; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Whether a view can show the rows now (always without a parent widget
    // or when it is a window of its own).
    bool Seen() const;

    // The systems' times again; open calls' durations announced when they moved.
    void TakeSystemTimes();

    TCallsTable& FTable;
    TCallsShownRows FShown;
    std::unordered_map<std::string, int64_t> FSystemTimes;
    TCallCodeNames FReasonNames;
    TCallCodeNames FOriginNames;
    QTimer FFlushTimer;
    QTimer FTickTimer;
    QWidget* FView = nullptr; // the parent, when a widget
};

class TCallsFilterModel final : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit TCallsFilterModel(TCallsModel& Source, QObject* Parent = nullptr);

    const TCallsFilter& Filter() const { return FFilter; }
    void SetFilter(const TCallsFilter& Filter);
    // The call of a row of this model; null when it has none.
    const THistoryCall* CallAt(int Row) const;

protected:
    bool filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const override;
    bool lessThan(const QModelIndex& Left, const QModelIndex& Right) const override;

private:
    TCallsModel& FSource;
    TCallsFilter FFilter;
};

} // namespace tessaline
