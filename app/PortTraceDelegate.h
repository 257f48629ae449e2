// Paints the cells of a port trace window: a cheap painter for many lines a
// second. The texts, fonts and icons come from the model's data(); the cell
// gets the selection colours of the palette, its text is clipped to the cell
// (one line from a base point, no eliding or line-breaking pass) and the icon is drawn from a
// pixmap cache. User-interface thread only.
#pragma once

#include <QStyledItemDelegate>

class QTreeView;

namespace tessaline {

class TPortTraceModel;

// What every trace view shares, live or read-only: Model with its bold
// font, this painter, rows of one height selected whole, no editing, 16-pixel
// icons, the Tree column hidden, the Icon column narrow and the last column
// filling the window.
void SetUpTraceView(QTreeView& View, TPortTraceModel& Model);

class TPortTraceDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override;
};

} // namespace tessaline
