// The system list's rows: one per open system, in the order the systems were
// added, each referring to the shell's TPortSystem (not owned; the shell
// removes the row before it frees the system). Four columns whose texts are
// computed each time they are shown, so a repaint is all a change needs.
//
// Changes are coalesced: the shell tells of a system's change with every
// port that turns idle or busy, so SystemChanged only marks the row, and a
// single-shot timer announces the marked rows at most every FlushIntervalMs
// (one dataChanged per run of adjacent rows).
// User-interface thread only.
#pragma once

#include <QAbstractTableModel>
#include <QTimer>

#include <vector>

namespace tessaline {

class TPortSystem;

class TSystemListModel : public QAbstractTableModel {
public:
    // At most 1000 / FlushIntervalMs repaints a second.
    static constexpr int FlushIntervalMs = 200;
    enum TColumn : int { colSystem = 0, colVersion = 1, colActive = 2, colStatus = 3 };
    static constexpr int ColumnCount = 4;
    // The header captions before translation, by column.
    static const char* ColumnCaption(int Column);

    explicit TSystemListModel(QObject* Parent = nullptr);

    void AddSystem(TPortSystem& System);
    // Deletes every row of the system.
    void RemoveSystem(const TPortSystem& System);
    // Marks the system's row; it is repainted at the next flush.
    void SystemChanged(const TPortSystem& System);
    // Announces the marked rows now.
    void Flush();
    bool FlushPending() const { return FFlushTimer.isActive(); }
    // Repaints every cell and the header (a new language).
    void Retranslate();

    // The system of a row; null outside the rows.
    TPortSystem* SystemAt(int Row) const;
    int RowOf(const TPortSystem& System) const;

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation,
                        int Role = Qt::DisplayRole) const override;

private:
    std::vector<TPortSystem*> FSystems;
    // By row: waiting for the next flush.
    std::vector<bool> FDirty;
    QTimer FFlushTimer;
};

} // namespace tessaline
