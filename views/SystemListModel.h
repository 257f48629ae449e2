// The system list's rows: one per open system, in the order the systems were
// added, each referring to the shell's TPortSystem (not owned; the shell
// removes the row before it frees the system). Four columns whose texts are
// computed each time they are shown, so a repaint is all a change needs.
// User-interface thread only.
#pragma once

#include <QAbstractTableModel>

#include <vector>

namespace tessaline {

class TPortSystem;

class TSystemListModel : public QAbstractTableModel {
public:
    enum TColumn : int { colSystem = 0, colVersion = 1, colActive = 2, colStatus = 3 };
    static constexpr int ColumnCount = 4;
    // The header captions before translation, by column.
    static const char* ColumnCaption(int Column);

    explicit TSystemListModel(QObject* Parent = nullptr);

    void AddSystem(TPortSystem& System);
    // Deletes every row of the system.
    void RemoveSystem(const TPortSystem& System);
    // Repaints every row of the system.
    void SystemChanged(const TPortSystem& System);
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
};

} // namespace tessaline
