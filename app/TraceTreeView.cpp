/*
 * A header view caches its size hint until something that could change it happens. The tree view
 * uses that header and handles "ensure visible" on the bottom visible row by moving the vertical
 * scroll bar to its maximum. Any other scroll keeps the horizontal position.
 */
#include "app/TraceTreeView.h"

#include <QEvent>
#include <QScrollBar>

namespace tessaline {

TTraceHeaderView::TTraceHeaderView(QWidget* Parent) : QHeaderView(Qt::Horizontal, Parent) {
    // As the tree view's own header is.
    setSectionsMovable(true);
    setStretchLastSection(true);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// Section count, hidden sections and sort indicator: when any of these differ from the cached
// shape, sizeHint computes the hint again.
TTraceHeaderView::TShape TTraceHeaderView::Shape() const {
    return {count(), hiddenSectionCount(), isSortIndicatorShown()};
}

QSize TTraceHeaderView::sizeHint() const {
    const TShape Now = Shape();
    if (!FHint.isValid() || !(Now == FHintShape)) {
        FHint = QHeaderView::sizeHint();
        FHintShape = Now;
    }
    return FHint;
}

// The old model's connections are dropped first, so its signals no longer clear the hint.
void TTraceHeaderView::setModel(QAbstractItemModel* Model) {
    for (QMetaObject::Connection& Connection : FModelConnections)
        disconnect(Connection);
    FHint = QSize();
    QHeaderView::setModel(Model);
    if (!Model)
        return;
    const auto Forget = [this] { FHint = QSize(); };
    FModelConnections = {
        connect(Model, &QAbstractItemModel::headerDataChanged, this, Forget),
        connect(Model, &QAbstractItemModel::modelReset, this, Forget),
        connect(Model, &QAbstractItemModel::layoutChanged, this, Forget),
        connect(Model, &QAbstractItemModel::columnsInserted, this, Forget),
        connect(Model, &QAbstractItemModel::columnsRemoved, this, Forget),
        connect(Model, &QAbstractItemModel::columnsMoved, this, Forget),
    };
}

// Font, style, direction, language and polish can change the header's metrics, so the cached hint
// is forgotten before the base class handles the event.
bool TTraceHeaderView::event(QEvent* Event) {
    switch (Event->type()) {
    case QEvent::Polish:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::LanguageChange:
        FHint = QSize();
        break;
    default:
        break;
    }
    return QHeaderView::event(Event);
}

TTraceTreeView::TTraceTreeView(QWidget* Parent) : QTreeView(Parent) {
    setHeader(new TTraceHeaderView(this));
}

// True only for the bottom-most visible row. An expanded index with children has rows below it. At
// every level up to the top, the row must be the parent's last one, must not be hidden, and must
// have an expanded parent.
bool TTraceTreeView::IsLastRow(const QModelIndex& Index) const {
    const QAbstractItemModel* Model = model();
    if (!Model || !Index.isValid() || Index.model() != Model)
        return false;
    if (isExpanded(Index) && Model->rowCount(Index) > 0)
        return false;
    for (QModelIndex Row = Index; Row.isValid(); Row = Row.parent()) {
        const QModelIndex Parent = Row.parent();
        if (isRowHidden(Row.row(), Parent) || Row.row() != Model->rowCount(Parent) - 1)
            return false;
        if (Parent.isValid() && !isExpanded(Parent))
            return false; // scrollTo would unfold it
    }
    return true;
}

void TTraceTreeView::scrollTo(const QModelIndex& Index, ScrollHint Hint) {
    // Into view at the bottom is the bottom itself: no look-up of the row,
    // and nothing sideways.
    if (Hint == EnsureVisible && rootIndex() == QModelIndex() && IsLastRow(Index)) {
        executeDelayedItemsLayout(); // the rows' layout sets the scroll bar's range
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        return;
    }
    // QTreeView::scrollTo may scroll sideways to show the column, so the horizontal value is
    // restored afterwards.
    QScrollBar* Horizontal = horizontalScrollBar();
    const int Left = Horizontal->value();
    QTreeView::scrollTo(Index, Hint);
    Horizontal->setValue(Left);
}

} // namespace tessaline
