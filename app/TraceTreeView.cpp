#include "app/TraceTreeView.h"

#include <QScrollBar>

namespace tessaline {

void TTraceTreeView::scrollTo(const QModelIndex& Index, ScrollHint Hint) {
    QScrollBar* Horizontal = horizontalScrollBar();
    const int Left = Horizontal->value();
    QTreeView::scrollTo(Index, Hint);
    Horizontal->setValue(Left);
}

} // namespace tessaline
