// TfrmPortMonitor: the application's main window. A frame whose client area
// holds the port trace windows as child windows, with the system view docked
// at the top, the port view on the left and the usage chart and audio/text
// view at the bottom. It owns the configuration store, the settings catalogue
// and its own window storage; it persists its check marks, panel sizes and
// placement, runs the start-up step 100 ms after it is first shown and the
// periodic check every 500 ms, and turns every command into a call on the
// views, the trace windows or the commands' controller (TMainCommands), whose
// results it shows. The systems themselves live in the shell
// (TPortMonitorShell), which this window hosts: it makes and places the trace
// windows the shell asks for and answers what those windows ask.
// It creates the side views once, docks them and attaches them to the shell;
// the port commands go through the port list.
// User-interface thread only.
#pragma once

#include "app/MainActions.h"
#include "app/MainSkins.h"
#include "app/MainTileLayout.h"
#include "app/PortWindowHost.h"
#include "app/QtMainThreadDispatcher.h"
#include "appcore/MainCommands.h"
#include "appcore/PortMonitorShell.h"
#include "appcore/ShellHistory.h"
#include "settings/ConfigurationStore.h"
#include "settings/OpenSystemsText.h"
#include "settings/SettingsCatalogue.h"
#include "settings/WindowStorage.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDockWidget;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

namespace tessaline {

class TPortWindow;
class TfrmAudioText;
class TfrmConnectWait;
class TfrmPortList;
class TfrmRealTimeMonitor;
class TfrmSystemList;
class TWaitStack;
struct TAddSystemEntry;
class TfrmGlobalSettings;
class TfrmHistory;
class TMainCalls;

// The docked panels. The views of the side panels fill them; a panel without
// its view stays hidden whatever its check mark says.
enum class TDockPanel : uint8_t { Top, Left, Bottom, AudioText };
constexpr size_t DockPanelCount = 4;

class TfrmPortMonitor : public QMainWindow, public TShellHost, public TPortWindowHost {
public:
    // A modal message with one OK button; the tests replace it to read what
    // the user would have been told.
    using TMessageSink = std::function<void(QMessageBox::Icon Icon, const QString& Text)>;

    // Makes the shell's system factory on the window's dispatcher; empty: the
    // real local server and tool-server links.
    using TFactoryMaker =
        std::function<std::unique_ptr<TPortSystemFactory>(TMainThreadDispatcher& Dispatcher)>;

    explicit TfrmPortMonitor(const TFactoryMaker& MakeFactory = {}, QWidget* Parent = nullptr);
    ~TfrmPortMonitor() override;
    TfrmPortMonitor(const TfrmPortMonitor&) = delete;
    TfrmPortMonitor& operator=(const TfrmPortMonitor&) = delete;

    TMainActions& Actions() { return *FActions; }
    TPortMonitorShell& Shell() { return *FShell; }
    TMainCommands& Commands() { return *FCommands; }
    TMainThreadDispatcher& Dispatcher() { return FDispatcher; }
    QLabel* DroppedPanel() const { return FDroppedPanel; }
    QLabel* LogPanel() const { return FLogPanel; }
    TSettingsCatalogue& Catalogue() { return FCatalogue; }
    TConfigurationStore& Store() { return FStore; }
    TWindowStorage& Storage() { return *FStorage; }
    const std::string& DataFolderPath() const { return FDataFolder; }
    QMdiArea* MdiArea() const { return FMdiArea; }
    QToolBar* ToolBar() const { return FToolBar; }
    QLabel* HintPanel() const { return FHintPanel; }
    QDockWidget* Dock(TDockPanel Panel) const { return FDocks[size_t(Panel)]; }

    // Puts a side view into its panel (the window keeps it as a child) and
    // applies the panel's check mark and stored size; nullptr empties it.
    void SetDockedView(TDockPanel Panel, QWidget* View);

    // The four Settings check marks, and the kinds they (and "Realtime") ask for.
    TMessageKindMarks MessageKindMarks() const;
    TPortMessageKinds ChosenMessageKinds() const;
    // What the enabling rules look at now.
    TMainActionState ActionState() const;
    // Applies the enabling rules; runs when idle (see the constructor).
    void UpdateActions();

    // The trace window of the active child window, if it is one.
    TPortWindow* ActiveTraceWindow() const;

    // Commands. Run by the user they may toggle a check mark first (the action
    // does that itself); run by the program they apply what is checked.
    void MessageKindCommand();
    void EnableTraces(bool ByUser);
    void DisableTraces();
    void ShowDockedView(TDockPanel Panel);
    void ArrangeBottomViews();
    void ApplyViewToggles();
    void TileWindows(TTileDirection Direction);
    void CopyCommand();
    void SelectAllCommand();
    void LogCommand();
    void AddLocalSystemCommand();
    // Start, Stop and Clear, for the selected rows of the port list or all.
    void StartPortsCommand(bool All);
    void StopPortsCommand(bool All);
    void ClearPortsCommand(bool All);
    // The periodic system check, with the dropped-event total shown after it.
    void SystemCheck();
    void HelpFileCommand();
    void AboutCommand();
    void AddSystemCommand();
    // Add System once the form returned OK: whether the system was added
    // (otherwise the user was told why).
    bool AddSystemEntered(const TAddSystemEntry& Entry);
    // Preferences...: the dialog, modally. After OK the open trace windows
    // take the display settings again, the message kinds are applied, and
    // "UseText" turned on switches the traces on (without a message).
    void PreferencesCommand();
    // Shows the preferences dialog and returns its result; empty: modally.
    // The tests replace it to work the dialog without a modal loop.
    using TPreferencesRunner = std::function<int(TfrmGlobalSettings& Dialog)>;
    TPreferencesRunner RunPreferences;

    // The page the help command opens.
    static QString HelpFileName();

    // Makes Language current ("" or the system-default entry: the system's
    // language) and translates every open window again: this window with its
    // menus, actions and docked views, every trace window, and, through a
    // language-change event, any other window that is open (a dialog).
    void ApplyLanguage(const std::string& Language);

    // The start-up step that follows the first show by 100 ms.
    void StartupStep();
    // The closing steps (settings, port positions, open systems, storage).
    // A window closed before its start-up step ran keeps the settings, open
    // systems and port positions of the file as they were.
    void SaveState();

    // Remote systems to connect after the start-up step besides those of the
    // last run ("--connect" on the command line, for demonstrations); one
    // whose name is already open is left alone.
    std::vector<TOpenSystemEntry> ConnectAtStartup;

    TMessageSink MessageSink;
    void ShowMessage(QMessageBox::Icon Icon, const QString& Text);

    // TShellHost.
    void ShowWarning(const std::string& Text) override;
    void ShowInformation(const std::string& Text) override;
    TPortWindow* CreatePortWindow(TPort& Port, const std::string& Caption) override;
    void PlacePortWindow(TPort& Port, const TPortWindowPosition& Position) override;
    void DestroyPortWindow(TPort& Port) override;
    std::optional<TPortWindowPosition> PortWindowPosition(TPort& Port) override;
    void LoggingStopped(const std::string& Message) override;
    // In the status bar's hint panel, as LoggingStopped's message.
    void ShowStatus(const std::string& Text) override;
    // The wait dialog's stack: an entry shown at once over this window,
    // painted before a local prompt scan blocks the thread; a remote update
    // runs off this thread, so the window paints and its Cancel calls Cancel
    // (after the click is handled). An id no longer on the stack is ignored
    // here: the shell closes its wait while unwinding.
    int OpenWaitDialog(const std::string& Message, const std::function<void()>& Cancel) override;
    void SetWaitProgress(int Id, int Index, int Count) override;
    void CloseWaitDialog(int Id) override;
    TWaitStack& WaitStack() { return *FWaitStack; }
    // Add System's wait for the new link (TfrmConnectWait, modal, with
    // Cancel); the event loop runs meanwhile. Closing the window cancels it.
    bool WaitForConnection(const std::function<std::string()>& Message,
                           const std::function<bool()>& Finished) override;
    // The status bar's link panel lists every system whose link is not up.
    void LinkStatusChanged(TPortSystem& System) override;
    // Shows the connect window and returns whether the link came up; empty:
    // the window's own Run. The tests replace it to cancel or look.
    using TConnectWaitRunner =
        std::function<bool(TfrmConnectWait& Wait, const std::function<bool()>& Finished)>;
    TConnectWaitRunner RunConnectWait;
    QLabel* LinkPanel() const { return FLinkPanel; }

    // TPortWindowHost.
    TPortWindowSettings PortWindowSettings() override;
    TPortWindowLineSettings PortWindowLineSettings() override;
    bool AutoScrollPaused() override;
    void OpenZoltStudio(const std::string& StateName, const std::string& StateDetail) override;
    void ShowPrompt(const TPortWindowSource& Source, const std::string& PromptFile,
                    const std::string& PromptText, bool Play) override;
    void SelectPortInList(TCustomPortItem* PortItem) override;
    void ShowWarning(const QString& Text) override;
    void PortWindowDestroyed(TPortWindow* Window) override;

    // The call history (MainHistory.cpp): its recorder follows the
    // preferences (at start-up and after the preferences' OK), its state is
    // shown in the status bar, and "History" opens its view as a child
    // window, which opens a past call in a read-only trace window.
    TShellHistory& History() { return *FHistory; }
    void ApplyHistorySettings();
    void HistoryCommand();
    void UpdateHistoryPanel();
    // The panel, the History view and the past calls' windows in the current language.
    void RetranslateHistory();
    QLabel* HistoryPanel() const { return FHistoryPanel; }
    // The open History view; null when none.
    TfrmHistory* HistoryView() const;

    // The calls view and the export commands (MainCalls.h).
    TMainCalls& Calls() { return *FCalls; }
    // A panel that comes and goes below the others (the calls view) takes its
    // room from them while shown; the sizes they had before it came are kept
    // and given back when it goes, so its room returns to all of them.
    void KeepPanelSizes();
    void GivePanelSizesBack();

    TSkinEngine& SkinEngine() { return FSkins; }
    TfrmPortList* PortList() const { return FPortList; }
    TfrmSystemList* SystemList() const { return FSystemList; }
    TfrmRealTimeMonitor* UsageChart() const { return FUsageChart; }
    TfrmAudioText* AudioTextView() const { return FAudioText; }

    // The interval of the periodic check and the start-up delay.
    static constexpr int SystemCheckInterval = 500;
    static constexpr int StartupDelay = 100;
    // How often the enabling rules are re-evaluated while idle.
    static constexpr int ActionUpdateInterval = 200;

protected:
    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void CreateDocks();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void ConnectCommands();
    void Retranslate();
    void RebuildWindowMenu();
    // A user command's failure is shown in a modal box, as the application's
    // error handler would; the window carries on.
    void RunCommand(const std::function<void()>& Command);

    // Creating the side views, while the window is made.
    void CreateSideViews();
    void CreateAudioTextView();
    QMdiSubWindow* SubWindowOf(TPortWindow* Window) const;
    void UpdateDroppedPanel();
    void UpdateLogPanel();
    void UpdateLinkPanel();

    void StorageSaving();
    void StorageRestored();
    int PanelSize(TDockPanel Panel) const;
    void ApplyPanelSize(TDockPanel Panel);
    void SetDockVisible(TDockPanel Panel, bool Visible);

    std::string FDataFolder;
    TConfigurationStore FStore;
    std::string FStoreLoadError;
    TSettingsCatalogue FCatalogue;
    std::unique_ptr<TWindowStorage> FStorage;
    TMainActions* FActions = nullptr;
    TSkinEngine FSkins;
    // Declared before the shell: the monitors deliver through it until the
    // shell has shut them down.
    TQtMainThreadDispatcher FDispatcher;
    std::unique_ptr<TPortMonitorShell> FShell;
    // Goes before the shell.
    std::unique_ptr<TMainCommands> FCommands;
    // Follows the shell's events; goes after the shell has shut down.
    std::unique_ptr<TShellHistory> FHistory;
    std::unique_ptr<TMainCalls> FCalls;
    QLabel* FHistoryPanel = nullptr;
    QPointer<QMdiSubWindow> FHistoryWindow;
    QLabel* FDroppedPanel = nullptr;
    QLabel* FLogPanel = nullptr; // the log file being written, if any
    QLabel* FLinkPanel = nullptr;
    // The connect window while Add System waits; closing rejects it.
    QPointer<TfrmConnectWait> FConnectWait;
    bool FClosing = false;
    std::unique_ptr<TWaitStack> FWaitStack;
    // Each open wait's link from the Cancel button to the shell's Cancel.
    std::map<int, QMetaObject::Connection> FWaitCancels;
    // The side views, children of their panels; deleted before the shell.
    TfrmPortList* FPortList = nullptr;
    TfrmSystemList* FSystemList = nullptr;
    TfrmRealTimeMonitor* FUsageChart = nullptr;
    TfrmAudioText* FAudioText = nullptr;

    QMdiArea* FMdiArea = nullptr;
    QToolBar* FToolBar = nullptr;
    QLabel* FHintPanel = nullptr;
    std::array<QDockWidget*, DockPanelCount> FDocks{};
    std::array<QWidget*, DockPanelCount> FDockedViews{};
    // Height of the top and bottom panels, width of the left one; kept while
    // a panel is hidden so that it comes back at its size.
    std::array<int, DockPanelCount> FPanelSizes{41, 185, 60, 0};

    struct TMenuEntry {
        QMenu* Menu;
        const char* Caption;
        const char* Hint;
    };
    std::vector<TMenuEntry> FMenus;
    QMenu* FWindowMenu = nullptr;
    QMenu* FTracesMenu = nullptr;

    QTimer FStartupTimer;
    QTimer FSystemCheckTimer;
    QTimer FActionTimer;
    bool FShownOnce = false;
};

} // namespace tessaline
