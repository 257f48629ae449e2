// TfrmPortList: the port view docked at the left of the main window. Lists
// every monitored port of every open system (Port, System, Status), in the
// order of its order box ("By System/Port" or "By Activity"), and is where
// port trace windows are opened, raised, cleared and closed, for the selected
// rows or for all. Its column layout and order box live in the configuration
// store under "frmPortList\" and are written back whenever the user changes
// them, so they survive a restart.
//
// It follows the shell as one of its observers (AttachPortList adds it). It
// opens windows through the shell (OpenPortWindow) and closes them through
// the shell's host (DestroyPortWindow), which tells the shell; what the
// windows show is the shell's. User-interface thread only. The shell, its
// host and the store outlive the list, or the list is detached first
// (DetachPortList).
#pragma once

#include "appcore/ShellObserver.h"
#include "views/PortListModel.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTableView;

namespace tessaline {

class TConfigurationStore;
class TPortMonitorShell;
class TPortWindow;
class TShellHost;
class TWindowStorage;

class TfrmPortList final : public QWidget, public TShellObserver {
    Q_OBJECT

public:
    TfrmPortList(TPortMonitorShell& Shell, TShellHost& Host, TConfigurationStore& Store,
                 QWidget* Parent = nullptr);
    ~TfrmPortList() override;
    TfrmPortList(const TfrmPortList&) = delete;
    TfrmPortList& operator=(const TfrmPortList&) = delete;

    // --- Told by the shell ------------------------------------------------
    // The port's row shows its new state at the next flush; "By Activity"
    // re-sorts then when the port turned idle or busy.
    void PortChanged(TPort& Port) override;
    void AddPort(TPort& Port) override;
    // Deletes the rows of the system's ports (its windows are closed already).
    void RemoveSystemPorts(TPortSystem& System);
    void SystemForgotten(TPortSystem& System) override { RemoveSystemPorts(System); }
    // A stopped system's ports sort as idle.
    void SystemStopped(TPortSystem& System) override;
    // While a system is not live its ports' Status says so (at the next flush).
    void SystemChanged(TPortSystem& System) override;
    void ShowStatusColumn(bool On) override;
    // Selects and focuses the port's row, only while the list is shown.
    void SelectPort(TPort& Port) override;

    // --- Commands of the main window --------------------------------------
    // "Start Selected" / "Start All": a window for every (selected) port
    // without one; open windows are left alone.
    void OpenPortWindows(bool All);
    // "Stop Selected" / "Stop All".
    void DestroyPortWindows(bool All);
    // "Clear Selected" / "Clear All": emptied, then the port's state replayed.
    void ClearPortWindows(bool All);
    bool HasSelection() const;
    // Raises the open windows in row order, top to bottom, without the
    // activations moving the list's selection.
    void BringPortWindowsToFront();

    // --- State, for the main window and the tests ---------------------------
    TPortListModel& Model() { return *FModel; }
    QTableView& Grid() { return *vtPorts; }
    QComboBox& SortBox() { return *cmbSorting; }
    QAction& OpenAction() { return *actOpen; }
    QAction& CloseAction() { return *actClose; }
    QMenu& HeaderMenu() { return *FHeaderMenu; }
    bool ColumnVisible(int Column) const;
    // The column's width, also while it is hidden.
    int ColumnWidth(int Column) const;
    void SetColumnVisible(int Column, bool Visible);
    // Announces marked rows now (the model's timer does it otherwise).
    void FlushChanges() { FModel->Flush(); }
    // Writes the column layout and the order box into the store.
    void SaveLayout();
    // Enables "Close Window" by the focused row (run before the menu shows).
    void UpdateActions();
    // Sets every caption again after the language changed.
    void Retranslate();

    QSize sizeHint() const override { return {185, 300}; }

private:
    void CreateControls();
    void RestoreLayout();
    void BuildHeaderMenu();
    void SortingChanged(int Index);
    void FocusChanged(const QModelIndex& Current);
    void DoubleClicked();
    void CloseFocusedWindow();
    void FitColumn(int Column);
    // The ports of the rows, selected only unless All, in row order.
    std::vector<TPort*> RowPorts(bool All) const;
    TPort* FocusedPort() const;

    TPortMonitorShell& FShell;
    TShellHost& FHost;
    std::unique_ptr<TWindowStorage> FStorage;
    TPortListModel* FModel;
    QLabel* lblSort;
    QComboBox* cmbSorting;
    QTableView* vtPorts;
    QMenu* popMenu;
    QAction* actOpen;
    QAction* actClose;
    QMenu* FHeaderMenu;
    std::array<QAction*, TPortListModel::ColumnCount> FColumnActions{};
    // Widths kept while a column is hidden, so that it comes back at its size.
    std::array<int, TPortListModel::ColumnCount> FColumnWidths{};
    // Re-entrance flag of the focus handler.
    bool FFocusing = false;
    // Layout changes are written only after the stored layout was applied.
    bool FLayoutRestored = false;
};

// Adds the list to the shell's observers.
void AttachPortList(TPortMonitorShell& Shell, TfrmPortList& List);
// Takes the list out of the shell's observers and empties it (its rows refer
// to the shell's records); for a list that outlives the shell.
void DetachPortList(TPortMonitorShell& Shell, TfrmPortList& List);

} // namespace tessaline
