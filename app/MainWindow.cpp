#include "app/MainWindow.h"
#include "app/MainFirstLook.h"

#include "app/MainCalls.h"
#include "app/MainTranslate.h"
#include "app/PortWindow.h"
#include "appcore/PortWindowInterface.h"
#include "appcore/ShellTexts.h"
#include "appcore/SystemListRules.h"
#include "appcore/Translations.h"
#include "core/PortItemBase.h"
#include "platform/DataFolder.h"
#include "settings/FormStorages.h"
#include "views/AddSystemDialog.h"
#include "views/AudioText.h"
#include "views/PortList.h"
#include "views/PortListModel.h"
#include "views/RealTimeMonitor.h"
#include "views/SystemList.h"
#include "views/WaitStack.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>

#include <cmath>
#include <cstdio>

namespace tessaline {

namespace {

using A = TMainAction;

// At start-up the data folder with its "Logs" folder exists before
// the catalogue names its log folder and before the store is read.
std::string PreparedDataFolder() {
    std::string Folder = DataFolder();
    CreateDataFolders(Folder);
    return Folder;
}

TScreenMetrics CurrentScreen(const QWidget* Window) {
    TScreenMetrics Metrics;
    const QScreen* Screen = Window->screen() ? Window->screen() : QGuiApplication::primaryScreen();
    if (!Screen)
        return Metrics;
    Metrics.Width = Screen->size().width();
    Metrics.Height = Screen->size().height();
    Metrics.PixelsPerInch = int32_t(std::lround(Screen->logicalDotsPerInch()));
    return Metrics;
}

// The server on this machine through its bus and registry store, remote
// servers through the tool-server link.
std::unique_ptr<TPortSystemFactory> DefaultFactory(const std::string& DataFolder,
                                                   TMainThreadDispatcher& Dispatcher) {
    return std::make_unique<TDefaultPortSystemFactory>(BusLocalSystemParts(DataFolder), Dispatcher);
}

} // namespace

TfrmPortMonitor::TfrmPortMonitor(const TFactoryMaker& MakeFactory, QWidget* Parent)
    : QMainWindow(Parent), FDataFolder(PreparedDataFolder()), FCatalogue(FDataFolder) {
    setObjectName(QStringLiteral("frmPortMonitor"));
    FStore.FileName = SettingsFileName(FDataFolder);
    try {
        FStore.Load();
    } catch (const std::exception& Error) {
        // Reported once the window is up; the program starts with its defaults
        // and the unreadable file is moved aside, not overwritten, at the end.
        FStoreLoadError = Error.what();
    }
    FStorage = CreateMainWindowStorage(FStore);
    FStorage->OnSave = [this] { StorageSaving(); };
    FStorage->OnRestore = [this] { StorageRestored(); };
    FShell = std::make_unique<TPortMonitorShell>(
        FCatalogue, *this,
        MakeFactory ? MakeFactory(FDispatcher) : DefaultFactory(FDataFolder, FDispatcher));
    FCommands = std::make_unique<TMainCommands>(*FShell, FCatalogue, *this);
    FHistory = std::make_unique<TShellHistory>(FDispatcher);
    // Fed on the monitors' generator threads, whatever the windows do.
    FShell->AddRecordSink(*FHistory);

    FMdiArea = new QMdiArea(this);
    FMdiArea->setObjectName(QStringLiteral("MdiArea"));
    FMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(FMdiArea);
    FActions = new TMainActions(this);
    // The actions live outside any menu; adding them to the window makes their
    // short-cuts work wherever the focus is inside it.
    for (const TMainActionRow& Row : MainActionTable())
        addAction(FActions->Action(Row.Action));
    CreateDocks();
    CreateSideViews();
    FCalls = std::make_unique<TMainCalls>(*this);
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    ConnectCommands();
    Retranslate();
    setGeometry(FirstWindowGeometry(screen()));

    FStartupTimer.setSingleShot(true);
    FStartupTimer.setInterval(StartupDelay);
    connect(&FStartupTimer, &QTimer::timeout, this, [this] { StartupStep(); });
    FSystemCheckTimer.setInterval(SystemCheckInterval);
    connect(&FSystemCheckTimer, &QTimer::timeout, this, [this] {
        SystemCheck();
        UpdateLinkPanel();
        UpdateHistoryPanel();
    });
    FSystemCheckTimer.start();
    // The enabling rules are cheap to evaluate; a short timer stands in for
    // the idle-time update, and every command updates at once as well.
    FActionTimer.setInterval(ActionUpdateInterval);
    connect(&FActionTimer, &QTimer::timeout, this, [this] { UpdateActions(); });
    FActionTimer.start();
    connect(FMdiArea, &QMdiArea::subWindowActivated, this, [this] { UpdateActions(); });

    // The message kinds once, without a sender.
    MessageKindCommand();
    // The window's own state is restored before it is first shown, so it opens
    // where it was instead of jumping there.
    FStorage->Screen = CurrentScreen(this);
    FStorage->Restore();
    ApplyViewToggles();
    UpdateActions();
}

namespace {

// The user has no window left to be told in: standard error.
void ReportSettingsWrite(const std::string& Error) {
    if (!Error.empty())
        std::fprintf(stderr, "tessaline: the settings were not saved (%s)\n", Error.c_str());
}

} // namespace

TfrmPortMonitor::~TfrmPortMonitor() {
    FSystemCheckTimer.stop();
    FStartupTimer.stop();
    FActionTimer.stop();
    FMdiArea->disconnect(this);
    // The end's order is TMainCommands's (MainCommands.h). Closing wrote the
    // settings; a window that goes without being closed writes them before
    // anything here can wait.
    if (!FClosing)
        ReportSettingsWrite(TMainCommands::WriteSettings(FStore));
    // The trace windows go first, while the shell can still forget them; then
    // the history's time starts, the shell stops delivery, switches every
    // monitor and link off and frees the systems, and the history is left
    // with what it wrote in its time: the rest is counted and told.
    for (QMdiSubWindow* Window : FMdiArea->subWindowList())
        delete Window;
    const THistoryStopReport Unrecorded = FCommands->ShutDown(*FHistory);
    if (const std::string Line = ClosingReportText(Unrecorded, TMainCommands::HistoryStopBudget);
        !Line.empty())
        std::fprintf(stderr, "%s\n", Line.c_str());
    FShell->RemoveRecordSink(*FHistory);
    FHistory.reset();
    FCalls.reset();
    // The views refer to the shell's records and callbacks: they go before it.
    delete FPortList;
    delete FSystemList;
    delete FUsageChart;
    FCommands.reset();
    FShell.reset();
    // Whatever was stored after closing (nothing waits here but the disk).
    if (FClosing)
        ReportSettingsWrite(TMainCommands::WriteSettings(FStore));
}

void TfrmPortMonitor::CreateSideViews() {
    FSystemList = new TfrmSystemList(FStore);
    SetDockedView(TDockPanel::Top, FSystemList);
    AttachSystemList(*FShell, *FSystemList);
    FSystemList->SetMainCommands(FActions->Action(A::SystemAdd),
                                 FActions->Action(A::SystemAddLocal));
    FSystemList->CommandRunner = [this](const std::function<void()>& Command) {
        RunCommand(Command);
        UpdateActions();
    };
    FPortList = new TfrmPortList(*FShell, *this, FStore);
    SetDockedView(TDockPanel::Left, FPortList);
    AttachPortList(*FShell, *FPortList);
    FUsageChart = new TfrmRealTimeMonitor();
    SetDockedView(TDockPanel::Bottom, FUsageChart);
    AttachUsageChart(*FShell, *FUsageChart);
    CreateAudioTextView();
}

void TfrmPortMonitor::CreateMenus() {
    auto Add = [this](const char* Name, const char* Caption, const char* Hint) {
        QMenu* Menu = menuBar()->addMenu(QString());
        Menu->setObjectName(QString::fromLatin1(Name));
        FMenus.push_back({Menu, Caption, Hint});
        return Menu;
    };
    auto Act = [this](A Which) { return FActions->Action(Which); };

    QMenu* System = Add("mnuSystem", Translatable("&System"), Translatable("System Menu"));
    System->addAction(Act(A::SystemAdd));
    System->addAction(Act(A::SystemAddLocal));
    System->addSeparator();
    System->addAction(Act(A::SettingsGlobal));
    System->addSeparator();
    for (A Which : {A::SystemExportTrace, A::SystemExportCall, A::SystemExportCalls})
        System->addAction(Act(Which));
    System->addSeparator();
    System->addAction(Act(A::FileExit));

    QMenu* Edit = Add("mnuEdit", Translatable("&Edit"), "");
    Edit->addAction(Act(A::EditCopy));
    Edit->addAction(Act(A::EditSelectAll));

    QMenu* Ports = Add("mnuPorts", Translatable("&Ports"), Translatable("Ports Menu"));
    for (A Which : {A::PortsStart, A::PortsStop, A::PortClear})
        Ports->addAction(Act(Which));
    Ports->addSeparator();
    for (A Which : {A::PortsStartAll, A::PortsStopAll, A::PortsClearAll, A::PortsPauseAutoScroll,
                    A::PortsLog})
        Ports->addAction(Act(Which));

    QMenu* View = Add("mnuView", Translatable("&View"), "");
    for (A Which : {A::ViewSystemWindow, A::ViewPortsBar, A::ViewRealtimeUsage, A::ViewAudioText})
        View->addAction(Act(Which));
    View->addSeparator();
    View->addAction(Act(A::ViewHistory));
    View->addAction(Act(A::ViewCalls));

    QMenu* Settings = Add("mnuSettings", Translatable("&Settings"), "");
    for (A Which : {A::SettingsApplication, A::SettingsDisplay, A::SettingsConversation,
                    A::SettingsIncomingCallInfo})
        Settings->addAction(Act(Which));
    Settings->addSeparator();
    FTracesMenu = Settings->addMenu(QString());
    FTracesMenu->setObjectName(QStringLiteral("mnuTolvaTraces"));
    FMenus.push_back({FTracesMenu, Translatable("&Tolva traces"), ""});
    FTracesMenu->addAction(Act(A::SettingTracesEnable));
    FTracesMenu->addAction(Act(A::SettingsTracesDisable));

    FWindowMenu = Add("mnuWindow", Translatable("&Window"), "");
    for (A Which : {A::WindowCascade, A::WindowTileHorizontal, A::WindowTileVertical})
        FWindowMenu->addAction(Act(Which));
    FWindowMenu->addSeparator();
    connect(FWindowMenu, &QMenu::aboutToShow, this, [this] { RebuildWindowMenu(); });

    QMenu* Help = Add("mnuHelp", Translatable("&Help"), "");
    Help->addAction(Act(A::HelpHelp));
    Help->addAction(Act(A::HelpAbout));
}

void TfrmPortMonitor::RebuildWindowMenu() {
    // Everything after the separator is the list of open child windows.
    const QList<QAction*> Entries = FWindowMenu->actions();
    bool PastSeparator = false;
    for (QAction* Entry : Entries) {
        if (PastSeparator) {
            FWindowMenu->removeAction(Entry);
            Entry->deleteLater();
        } else if (Entry->isSeparator()) {
            PastSeparator = true;
        }
    }
    const QList<QMdiSubWindow*> Windows = FMdiArea->subWindowList(QMdiArea::CreationOrder);
    int Number = 0;
    for (QMdiSubWindow* Window : Windows) {
        ++Number;
        const QString Caption =
            Number < 10 ? QStringLiteral("&%1 %2").arg(Number).arg(Window->windowTitle())
                        : Window->windowTitle();
        QAction* Entry = FWindowMenu->addAction(Caption);
        Entry->setCheckable(true);
        Entry->setChecked(Window == FMdiArea->activeSubWindow());
        connect(Entry, &QAction::triggered, this, [this, Window] {
            if (FMdiArea->subWindowList().contains(Window)) {
                if (Window->isMinimized())
                    Window->showNormal();
                FMdiArea->setActiveSubWindow(Window);
            }
        });
    }
}

void TfrmPortMonitor::CreateToolBar() {
    FToolBar = addToolBar(QString());
    FToolBar->setObjectName(QStringLiteral("tbMain"));
    FToolBar->setMovable(false);
    FToolBar->setIconSize(QSize(16, 16));
    auto Act = [this](A Which) { return FActions->Action(Which); };
    for (A Which : {A::PortsStart, A::PortsStartAll, A::PortsStop, A::PortsStopAll})
        FToolBar->addAction(Act(Which));
    FToolBar->addSeparator();
    FToolBar->addAction(Act(A::PortsPauseAutoScroll));
    FToolBar->addAction(Act(A::PortsLog));
    FToolBar->addAction(FActions->RealTimeDisplay());
    FToolBar->addAction(Act(A::SettingsGlobal));
    FToolBar->addSeparator();
    FToolBar->addAction(Act(A::PortClear));
    FToolBar->addAction(Act(A::PortsClearAll));
    FToolBar->addSeparator();
    for (A Which : {A::WindowCascade, A::WindowTileHorizontal, A::WindowTileVertical})
        FToolBar->addAction(Act(Which));
}

void TfrmPortMonitor::CreateStatusBar() {
    FHintPanel = new QLabel(this);
    FHintPanel->setObjectName(QStringLiteral("pnlHint"));
    FHintPanel->setFixedWidth(300);
    statusBar()->addWidget(FHintPanel);
    FLinkPanel = new QLabel(this);
    FLinkPanel->setObjectName(QStringLiteral("pnlLink"));
    statusBar()->addPermanentWidget(FLinkPanel);
    FLogPanel = new QLabel(this);
    FLogPanel->setObjectName(QStringLiteral("pnlLog"));
    statusBar()->addPermanentWidget(FLogPanel);
    FDroppedPanel = new QLabel(this);
    FDroppedPanel->setObjectName(QStringLiteral("pnlDropped"));
    statusBar()->addPermanentWidget(FDroppedPanel);
    UpdateDroppedPanel();
    UpdateLogPanel();
    FHistoryPanel = new QLabel(this);
    FHistoryPanel->setObjectName(QStringLiteral("pnlHistory"));
    statusBar()->addPermanentWidget(FHistoryPanel);
    UpdateHistoryPanel();
}

void TfrmPortMonitor::Retranslate() {
    setWindowTitle(Tr("Tessaline"));
    for (const TMenuEntry& Entry : FMenus) {
        Entry.Menu->setTitle(Tr(Entry.Caption));
        Entry.Menu->setStatusTip(Tr(Entry.Hint));
        Entry.Menu->menuAction()->setStatusTip(Tr(Entry.Hint));
    }
    FActions->Retranslate();
    FToolBar->setWindowTitle(Tr("Toolbar"));
    FSystemList->Retranslate();
    FUsageChart->Retranslate();
    FAudioText->Retranslate();
    FPortList->Retranslate();
    for (QMdiSubWindow* Sub : FMdiArea->subWindowList())
        if (auto* Window = dynamic_cast<TfrmPort*>(Sub->widget())) {
            Window->setWindowTitle(DisplayText(PortWindowCaption(
                Window->Source().PortItem->GetPortName(), Window->Source().SystemName)));
            Window->Retranslate();
        }
    FDroppedPanel->setToolTip(
        Tr("Messages the monitors had to drop because they came faster than they could be shown"));
    UpdateDroppedPanel();
    UpdateLogPanel();
    UpdateLinkPanel();
    RetranslateHistory();
    FCalls->Retranslate();
}

void TfrmPortMonitor::ApplyLanguage(const std::string& Language) {
    UseLanguage(Language);
    Retranslate();
    // A dialog open over this window (the preferences, where the language is
    // chosen) retranslates itself on this event.
    for (QWidget* Window : QApplication::topLevelWidgets())
        if (Window != this) {
            QEvent Change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(Window, &Change);
        }
}

void TfrmPortMonitor::ConnectCommands() {
    auto On = [this](A Which, std::function<void()> Command) {
        connect(FActions->Action(Which), &QAction::triggered, this,
                [this, Command = std::move(Command)] {
                    RunCommand(Command);
                    UpdateActions();
                });
    };
    On(A::FileExit, [this] { close(); });
    // The four message kinds: the action has toggled its own check mark.
    for (A Which : {A::SettingsApplication, A::SettingsDisplay, A::SettingsConversation,
                    A::SettingsIncomingCallInfo})
        On(Which, [this] { MessageKindCommand(); });
    // The button re-applies without toggling anything.
    connect(FActions->RealTimeDisplay(), &QAction::triggered, this,
            [this] { RunCommand([this] { MessageKindCommand(); }); });
    On(A::ViewSystemWindow, [this] { ShowDockedView(TDockPanel::Top); });
    On(A::ViewPortsBar, [this] { ShowDockedView(TDockPanel::Left); });
    On(A::ViewRealtimeUsage, [this] { ArrangeBottomViews(); });
    On(A::ViewAudioText, [this] { ArrangeBottomViews(); });
    On(A::ViewHistory, [this] { HistoryCommand(); });
    On(A::ViewCalls, [this] { FCalls->ShowView(); });
    On(A::SystemExportTrace, [this] { FCalls->ExportTrace(false); });
    On(A::SystemExportCall, [this] { FCalls->ExportTrace(true); });
    On(A::SystemExportCalls, [this] { FCalls->ExportCalls(); });
    On(A::WindowCascade, [this] { FMdiArea->cascadeSubWindows(); });
    On(A::WindowTileHorizontal, [this] { TileWindows(TTileDirection::Horizontal); });
    On(A::WindowTileVertical, [this] { TileWindows(TTileDirection::Vertical); });
    On(A::EditCopy, [this] { CopyCommand(); });
    On(A::EditSelectAll, [this] { SelectAllCommand(); });
    On(A::HelpHelp, [this] { HelpFileCommand(); });
    On(A::HelpAbout, [this] { AboutCommand(); });
    On(A::SystemAdd, [this] { AddSystemCommand(); });
    On(A::SystemAddLocal, [this] { AddLocalSystemCommand(); });
    On(A::PortsLog, [this] { LogCommand(); });
    On(A::PortsStart, [this] { StartPortsCommand(false); });
    On(A::PortsStartAll, [this] { StartPortsCommand(true); });
    On(A::PortsStop, [this] { StopPortsCommand(false); });
    On(A::PortsStopAll, [this] { StopPortsCommand(true); });
    On(A::PortClear, [this] { ClearPortsCommand(false); });
    On(A::PortsClearAll, [this] { ClearPortsCommand(true); });
    On(A::SettingTracesEnable, [this] { EnableTraces(true); });
    On(A::SettingsTracesDisable, [this] { DisableTraces(); });
    On(A::SettingsGlobal, [this] { PreferencesCommand(); });
}

void TfrmPortMonitor::RunCommand(const std::function<void()>& Command) {
    try {
        Command();
    } catch (const ESilentAbort&) {
        // The user was told already.
    } catch (const std::exception& Error) {
        ShowMessage(QMessageBox::Critical, DisplayText(Error.what()));
    }
}

void TfrmPortMonitor::ShowMessage(QMessageBox::Icon Icon, const QString& Text) {
    if (MessageSink) {
        MessageSink(Icon, Text);
        return;
    }
    QMessageBox Box(Icon, Tr("Tessaline"), Text, QMessageBox::Ok, this);
    Box.exec();
}

bool TfrmPortMonitor::event(QEvent* Event) {
    // The long hint of whatever is under the mouse goes to the one 300-pixel
    // panel, not over the whole status bar.
    if (Event->type() == QEvent::StatusTip) {
        FHintPanel->setText(static_cast<QStatusTipEvent*>(Event)->tip());
        return true;
    }
    return QMainWindow::event(Event);
}

void TfrmPortMonitor::showEvent(QShowEvent* Event) {
    QMainWindow::showEvent(Event);
    if (FShownOnce)
        return;
    FShownOnce = true;
    FStartupTimer.start();
}

void TfrmPortMonitor::closeEvent(QCloseEvent* Event) {
    // Closing is always allowed; an Add System waiting for its link gives it up.
    FClosing = true;
    if (FConnectWait)
        FConnectWait->reject();
    // The open systems, their windows' places and the layout are on disk
    // before anything that can wait: the shutdown comes when the window goes.
    SaveState();
    ReportSettingsWrite(TMainCommands::WriteSettings(FStore));
    Event->accept();
}

void TfrmPortMonitor::SaveState() {
    // Nothing of the systems before the start-up step has read the settings.
    RunCommand([this] { FCommands->SaveSettings(*FStorage); });
    FStorage->Screen = CurrentScreen(this);
    FStorage->Save();
}

void TfrmPortMonitor::StartupStep() {
    FStartupTimer.stop();
    if (FCommands->StartedUp())
        return;
    ApplyViewToggles();
    // Now that the window is laid out, the panels take their saved sizes.
    for (size_t I = 0; I < DockPanelCount; ++I)
        ApplyPanelSize(TDockPanel(I));
    if (!FStoreLoadError.empty())
        ShowMessage(QMessageBox::Warning,
                    TrFormat("The settings file could not be read (%s); the program starts with "
                             "its default settings.",
                             FStoreLoadError));
    RunCommand([this] {
        FCommands->ReadSettings(*FStorage);
        // Recording starts before the systems do.
        ApplyHistorySettings();
        FCalls->ApplySettings();
        ApplyLanguage(FCatalogue.Language->AsString());
        if (FCatalogue.SkinsEnabled->AsBoolean() && FSkins.Load(FCatalogue.Skin->AsString()))
            FSkins.SetActive(true);
        // The local system, the remote systems of the last run and of the
        // command line, their monitors and trace windows, the windows'
        // display settings and the message kinds.
        FCommands->StartSystems(MessageKindMarks(), *FStorage, ConnectAtStartup);
        ArrangeBottomViews();
    });
    UpdateActions();
}

TMessageKindMarks TfrmPortMonitor::MessageKindMarks() const {
    TMessageKindMarks Marks;
    Marks.Application = FActions->Checked(A::SettingsApplication);
    Marks.Display = FActions->Checked(A::SettingsDisplay);
    Marks.Conversation = FActions->Checked(A::SettingsConversation);
    Marks.CallInformation = FActions->Checked(A::SettingsIncomingCallInfo);
    return Marks;
}

TPortMessageKinds TfrmPortMonitor::ChosenMessageKinds() const {
    // The same rule the shell applies to the ports, from the check marks as
    // they are now.
    return FCommands->ChosenMessageKinds(MessageKindMarks());
}

TPortWindow* TfrmPortMonitor::ActiveTraceWindow() const {
    // The current child, even while a menu or box has the focus.
    QMdiSubWindow* Active = FMdiArea->currentSubWindow();
    return Active ? dynamic_cast<TPortWindow*>(Active->widget()) : nullptr;
}

TMainActionState TfrmPortMonitor::ActionState() const {
    TWindowActionFacts Facts;
    Facts.ChildWindowsExist = !FMdiArea->subWindowList().isEmpty();
    if (TPortWindow* Trace = ActiveTraceWindow()) {
        Facts.ActiveTraceHasSelection = Trace->HasSelection();
        Facts.ActiveTraceCanSelectAll = Trace->CanSelectAll();
        Facts.ActiveTraceExists = true;
    }
    Facts.PortListHasRows = FPortList->Model().rowCount() > 0;
    return FCommands->ActionState(Facts);
}

void TfrmPortMonitor::UpdateActions() {
    FActions->Update(ActionState());
}

void TfrmPortMonitor::CopyCommand() {
    if (TPortWindow* Trace = ActiveTraceWindow())
        Trace->CopySelection();
}

void TfrmPortMonitor::SelectAllCommand() {
    if (TPortWindow* Trace = ActiveTraceWindow())
        Trace->SelectAllLines();
}

bool TfrmPortMonitor::WaitForConnection(const std::function<std::string()>& Message,
                                        const std::function<bool()>& Finished) {
    if (FClosing)
        return false;
    TfrmConnectWait Wait(DisplayText(Message()), this);
    Wait.Progress = [&Message] { return DisplayText(Message()); };
    FConnectWait = &Wait;
    const bool Connected = RunConnectWait ? RunConnectWait(Wait, Finished) : Wait.Run(Finished);
    FConnectWait = nullptr;
    return Connected && !FClosing;
}

void TfrmPortMonitor::LinkStatusChanged(TPortSystem& /*System*/) {
    UpdateLinkPanel();
}

void TfrmPortMonitor::UpdateLinkPanel() {
    // Every system whose link is not up, by name, in the order of the list,
    // and the one furthest behind.
    const std::string Text = SystemsPanelText(FShell->Systems());
    FLinkPanel->setText(DisplayText(Text));
    FLinkPanel->setVisible(!Text.empty());
}

} // namespace tessaline
