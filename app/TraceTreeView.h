// The tree view of a trace window, live or read-only. A row brought into view
// (a click, a new current line, a key that moves up or down, a found line,
// the newest line followed) moves the view up or down only: the Message
// column may be far wider than the window, and the columns stay where the
// operator left them. Only the operator moves the view sideways, with the
// horizontal scroll bar, the wheel or the sideways keys.
// User-interface thread only.
#pragma once

#include <QTreeView>

namespace tessaline {

class TTraceTreeView final : public QTreeView {
public:
    using QTreeView::QTreeView;

    void scrollTo(const QModelIndex& Index, ScrollHint Hint = EnsureVisible) override;
};

} // namespace tessaline
