/*
 * Paints the port trace view's cells by hand and prepares a tree view to show a trace model. The
 * delegate fills the selection highlight, centres the decoration icon, draws the display text as
 * one clipped line in the model's font or the view's, and adds the style's focus frame.
 * SetUpTraceView gives the model a bold copy of the view's font, installs the delegate, and fixes
 * row-wise extended selection, no editing, 16-pixel icons and the column layout.
 */
#include "app/PortTraceDelegate.h"

#include "app/PortTraceModel.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QTreeView>

namespace tessaline {

void TPortTraceDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                               const QModelIndex& Index) const {
    const bool Selected = Option.state & QStyle::State_Selected;
    // Disabled is checked first, so a disabled cell in an active window still takes the Disabled
    // colours.
    const QPalette::ColorGroup Group = !(Option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (Option.state & QStyle::State_Active) ? QPalette::Normal
                                                                               : QPalette::Inactive;
    if (Selected)
        Painter->fillRect(Option.rect, Option.palette.brush(Group, QPalette::Highlight));

    const QVariant Decoration = Index.data(Qt::DecorationRole);
    if (Decoration.isValid()) {
        // QIcon keeps its pixmaps cached; drawn centred in the cell.
        const QSize Size = Option.decorationSize;
        const QPixmap Pixmap = Decoration.value<QIcon>().pixmap(Size);
        // Example: a cell 20 wide and 18 high at (40,100) with a 16x16 icon puts the icon at
        // (42,101).
        const QRect Target =
            QRect(QPoint(0, 0), Size)
                .translated(Option.rect.left() + (Option.rect.width() - Size.width()) / 2,
                            Option.rect.top() + (Option.rect.height() - Size.height()) / 2);
        Painter->drawPixmap(Target, Pixmap);
    }

    const QVariant Text = Index.data(Qt::DisplayRole);
    if (Text.isValid()) {
        const QVariant Font = Index.data(Qt::FontRole);
        Painter->save();
        Painter->setFont(Font.isValid() ? Font.value<QFont>() : Option.font);
        Painter->setPen(
            Option.palette.color(Group, Selected ? QPalette::HighlightedText : QPalette::Text));
        Painter->setClipRect(Option.rect);
        // One line from a base point: no line-breaking pass over the text.
        const QFontMetrics Metrics = Painter->fontMetrics();
        // The font's height is centred in the cell and the ascent added to reach the baseline;
        // e.g. top 100, height 18, font height 14, ascent 11 gives 100+2+11=113.
        const int Baseline =
            Option.rect.top() + (Option.rect.height() - Metrics.height()) / 2 + Metrics.ascent();
        Painter->drawText(QPoint(Option.rect.left() + 3, Baseline), Text.toString());
        Painter->restore();
    }

    if (Option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect Focus;
        // Only the base QStyleOption part (rect, state, palette, widget) is copied into the focus
        // option.
        Focus.QStyleOption::operator=(Option);
        Focus.backgroundColor =
            Option.palette.color(Group, Selected ? QPalette::Highlight : QPalette::Window);
        const QWidget* Widget = Option.widget;
        QStyle* Style = Widget ? Widget->style() : nullptr;
        if (Style)
            Style->drawPrimitive(QStyle::PE_FrameFocusRect, &Focus, Painter, Widget);
    }
}

void SetUpTraceView(QTreeView& View, TPortTraceModel& Model) {
    QFont Bold = View.font();
    Bold.setBold(true);
    Model.SetBoldFont(Bold);
    View.setModel(&Model);
    // The delegate is parented to the view, so the view deletes it.
    View.setItemDelegate(new TPortTraceDelegate(&View));
    View.setUniformRowHeights(true);
    View.setSelectionBehavior(QAbstractItemView::SelectRows);
    View.setSelectionMode(QAbstractItemView::ExtendedSelection);
    View.setAllColumnsShowFocus(true);
    View.setEditTriggers(QAbstractItemView::NoEditTriggers);
    View.setIconSize(QSize(16, 16));
    // The last column fills the window; a message wider than that makes it
    // wider, with a horizontal scroll bar.
    View.header()->setStretchLastSection(true);
    // The tree column is hidden, and the icon column is 20 pixels wide, which leaves room around
    // the 16-pixel icons.
    View.setColumnHidden(TPortTraceModel::ColTree, true);
    View.setColumnWidth(TPortTraceModel::ColIcon, 20);
}

} // namespace tessaline
