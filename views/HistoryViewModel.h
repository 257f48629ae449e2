// The history view's two tables: the calls a search found (start, system,
// port, duration, numbers, last state, prompts, how it ended) and the events
// (time, system, port, kind, text, prompt text). Each holds the rows of the
// last search and replaces them whole with the next; the texts are made when
// shown. User-interface thread only.
#pragma once

#include "history/HistoryRecord.h"

#include <QAbstractTableModel>

#include <vector>

namespace tessaline {

// A row's local date and time as the view shows it, milliseconds included.
QString HistoryTimeText(int64_t UtcMs, int32_t OffsetMinutes);

class THistoryCallsModel final : public QAbstractTableModel {
public:
    enum TColumn : int {
        colStart,
        colSystem,
        colPort,
        colDuration,
        colCalling,
        colDialed,
        colForwarded,
        colLastState,
        colPrompts,
        colEnded,
        ColumnCount
    };

    using QAbstractTableModel::QAbstractTableModel;

    void SetCalls(std::vector<THistoryCall> Calls);
    const std::vector<THistoryCall>& Calls() const { return FCalls; }
    // The call of a row; null outside the rows.
    const THistoryCall* CallAt(int Row) const;
    // The row of the call with this id; -1 when it is not listed.
    int RowOfCall(int64_t Id) const;

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation,
                        int Role = Qt::DisplayRole) const override;
    // The captions again (a new language).
    void Retranslate();

private:
    std::vector<THistoryCall> FCalls;
};

class THistoryEventsModel final : public QAbstractTableModel {
public:
    enum TColumn : int {
        colTime,
        colSystem,
        colPort,
        colKind,
        colText,
        colPromptText,
        ColumnCount
    };

    using QAbstractTableModel::QAbstractTableModel;

    void SetEvents(std::vector<THistoryEvent> Events);
    const std::vector<THistoryEvent>& Events() const { return FEvents; }
    const THistoryEvent* EventAt(int Row) const;

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation,
                        int Role = Qt::DisplayRole) const override;
    void Retranslate();

private:
    std::vector<THistoryEvent> FEvents;
};

} // namespace tessaline
