// TfrmSystemList: the system view docked at the top of the main window. One
// row per open system (product and version, busy share, server state); its
// row menu adds and removes systems, reconnects a lost one at once, updates a
// system's prompt text and switches one message kind for the ports of one
// system (these two only while its link is up); its header menu
// shows and hides columns. The column layout is read from and written to
// "frmSystemList\" of the main window's configuration store (which outlives
// the list's use of it: the list writes only when a column changes or
// SaveLayout is called). User-interface thread only.
#pragma once

#include "core/PortMonitorEvent.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QTableView;

namespace tessaline {

class TConfigurationStore;
class TPortMonitorShell;
class TPortSystem;
class TSystemListModel;
class TWindowStorage;

class TfrmSystemList : public QWidget {
public:
    TfrmSystemList(TConfigurationStore& Store, QWidget* Parent = nullptr);
    ~TfrmSystemList() override;
    TfrmSystemList(const TfrmSystemList&) = delete;
    TfrmSystemList& operator=(const TfrmSystemList&) = delete;

    // Called by the shell (AttachSystemList).
    void AddSystemRow(TPortSystem& System);
    void RemoveSystemRow(const TPortSystem& System);
    void SystemChanged(const TPortSystem& System);

    // The main window's "&Add System" and "Add &Local System" commands, shown
    // first in the row menu (not owned).
    void SetMainCommands(QAction* AddSystem, QAction* AddLocalSystem);

    // What the commands do; set by AttachSystemList, replaceable in tests.
    std::function<void(TPortSystem& System)> RemoveSystemHook;
    std::function<void(TPortSystem& System)> UpdatePromptsHook;
    std::function<void(TPortSystem& System)> ReconnectHook;
    // Asks the user; Yes is true. Defaults to a box offering Yes and No.
    std::function<bool(const QString& Text)> Confirm;
    // Runs a user command so that its failure reaches the user; without it a
    // failure is shown in a warning box here.
    std::function<void(const std::function<void()>& Command)> CommandRunner;

    // The system of the focused row; null when no row is focused.
    TPortSystem* FocusedSystem() const;
    // Focuses (and selects) the system's row.
    void FocusSystem(const TPortSystem& System);

    // "&Remove System": asks first, then removes through RemoveSystemHook.
    void RemoveCommand();
    // "Reconnect Now": a remote system whose link is lost is tried again at once.
    void ReconnectCommand();
    // "Update Prompts" and "Completely Reload Prompt Text" start the same update.
    void UpdatePromptsCommand();
    // Switches Kind for every port of the focused system.
    void MessageKindCommand(TPortMessageKind Kind, bool On);
    // The enabling rules and check marks for the focused row.
    void UpdateCommands();
    // Toggles a column's visibility; the header menu's check marks follow it.
    // The last column shown is never hidden.
    void ToggleColumn(int Column);
    // Sets the column's width to its widest cell, not below the minimum.
    void FitColumn(int Column);
    // Writes every column's visibility and width into the store.
    void SaveLayout();
    // Takes up a new language.
    void Retranslate();

    bool ColumnVisible(int Column) const;
    // The width a column has, or had before it was hidden.
    int ColumnWidth(int Column) const;

    TSystemListModel& Model() const { return *FModel; }
    QTableView* Grid() const { return FGrid; }
    QMenu* RowMenu() const { return FRowMenu; }
    QMenu* HeaderMenu() const { return FHeaderMenu; }
    QAction* RemoveAction() const { return FRemove; }
    QAction* ReconnectAction() const { return FReconnect; }
    QAction* UpdatePromptsAction() const { return FUpdatePrompts; }
    QAction* UpdateFullyAction() const { return FUpdateFully; }
    QAction* MessageKindAction(TPortMessageKind Kind) const { return FKindActions[size_t(Kind)]; }

    static constexpr int MinimumSide = 80;

private:
    void CreateActions();
    void BuildRowMenu();
    void BuildHeaderMenu();
    void RestoreLayout();
    int VisibleColumnCount() const;
    void ShowRowMenu(const QPoint& Position);
    void RunCommand(const std::function<void()>& Command);

    std::unique_ptr<TWindowStorage> FStorage;
    TSystemListModel* FModel = nullptr;
    QTableView* FGrid = nullptr;
    QMenu* FRowMenu = nullptr;
    QMenu* FHeaderMenu = nullptr;
    QPointer<QAction> FAddSystem;
    QPointer<QAction> FAddLocalSystem;
    QAction* FRemove = nullptr;
    QAction* FReconnect = nullptr;
    QAction* FUpdatePrompts = nullptr;
    QAction* FUpdateFully = nullptr;
    std::array<QAction*, PortMessageKindCount> FKindActions{};
    std::array<int, 4> FWidths{};
    bool FRestoring = false;
};

// Lets the shell drive the list while the list lives (the shell's callbacks
// skip a list that is gone) and runs the list's Remove and Update Prompts
// through the shell. Systems the shell already shows get their rows now.
void AttachSystemList(TPortMonitorShell& Shell, TfrmSystemList& List);

} // namespace tessaline
