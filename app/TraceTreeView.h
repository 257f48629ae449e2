// The tree view of a trace window, live or read-only. A row brought into view
// (a click, a new current line, a key that moves up or down, a found line,
// the newest line followed) moves the view up or down only: the Message
// column may be far wider than the window, and the columns stay where the
// operator left them. Only the operator moves the view sideways, with the
// horizontal scroll bar, the wheel or the sideways keys.
// The newest line, followed at every flush, is the last row: the view goes
// to its bottom without looking the row up, and its header keeps its measured
// height across the relayouts that lines cause (TTraceHeaderView).
// User-interface thread only.
#pragma once

#include <QHeaderView>
#include <QTreeView>

#include <array>

namespace tessaline {

// A header whose size hint is measured again only when what it is made of
// changes (captions, columns, font, style), not at every relayout of the
// rows: a stretched last column has the stock header measure every caption
// each time a line is added.
class TTraceHeaderView final : public QHeaderView {
public:
    explicit TTraceHeaderView(QWidget* Parent);

    QSize sizeHint() const override;
    void setModel(QAbstractItemModel* Model) override;

protected:
    bool event(QEvent* Event) override;

private:
    // What the measure depends on besides the signals and events watched.
    struct TShape {
        int Count = -1;
        int Hidden = -1;
        bool SortIndicator = false;
        bool operator==(const TShape&) const = default;
    };
    TShape Shape() const;

    mutable QSize FHint;
    mutable TShape FHintShape;
    std::array<QMetaObject::Connection, 6> FModelConnections;
};

class TTraceTreeView final : public QTreeView {
public:
    explicit TTraceTreeView(QWidget* Parent = nullptr);

    void scrollTo(const QModelIndex& Index, ScrollHint Hint = EnsureVisible) override;

private:
    // Whether the row is the view's last one: shown, its parents unfolded,
    // nothing after it and no unfolded children.
    bool IsLastRow(const QModelIndex& Index) const;
};

} // namespace tessaline
