// TfrmCalls: the calls view. Every call of every system as one row (the
// calls table through TCallsModel), sortable by any column, filtered by a
// number, a system, a port and "Only active", live. A double-click (or Enter)
// on a row asks the main window to show that call (OnOpenCall): in its port's
// trace window, or read from the call history; "Export Calls..." writes the
// rows shown, in their order (OnExportCalls). User-interface thread only; the
// table outlives the view.
#pragma once

#include "views/CallsModel.h"

#include <QWidget>

#include <functional>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTreeView;

namespace tessaline {

class TfrmCalls final : public QWidget {
    Q_OBJECT

public:
    explicit TfrmCalls(TCallsTable& Table, QWidget* Parent = nullptr);

    // A copy of the call whose trace the user asked for.
    std::function<void(const THistoryCall& Call)> OnOpenCall;
    std::function<void()> OnExportCalls;

    // The calls shown, in the order shown, as shown: an open call's end is
    // where it has got to (TCallsModel::RunningEndUtcMs), so its end and
    // duration read as in the view.
    std::vector<THistoryCall> ShownCalls() const;
    // The call of the focused row; null when none.
    const THistoryCall* FocusedCall() const;
    // Sets every caption again after the language changed.
    void Retranslate();
    // The filter from the boxes, applied now (typing applies it as well).
    void ApplyFilter();

    TCallsModel& Model() { return *FModel; }
    TCallsFilterModel& Shown() { return *FShown; }
    QTreeView& Grid() { return *vtCalls; }
    QLineEdit& NumberBox() { return *edtNumber; }
    QLineEdit& SystemBox() { return *edtSystem; }
    QLineEdit& PortBox() { return *edtPort; }
    QCheckBox& ActiveBox() { return *chkActive; }
    QLabel& CountLabel() { return *lblCount; }

    QSize sizeHint() const override { return {640, 220}; }

protected:
    void changeEvent(QEvent* Event) override;

private:
    void CreateControls();
    void OpenFocusedCall();
    void UpdateCount();

    TCallsModel* FModel;
    TCallsFilterModel* FShown;
    QLineEdit* edtNumber;
    QLineEdit* edtSystem;
    QLineEdit* edtPort;
    QCheckBox* chkActive;
    QLabel* lblCount;
    QTreeView* vtCalls;
    QAction* actOpen;
    QAction* actExport;
};

} // namespace tessaline
