// Tessaline end to end under a real X server: the real simulated Tolva server
// (local side on a private bus and a private registry store, tool-server side
// on loopback) and the real main window with its shell, trace windows and
// views, on a private data folder. It waits for the simulated calls in the
// open trace windows (read through their models), runs the commands a user
// would (start all, pause, log all active, switch a message kind off, clear,
// a server stop and restart), keeps screenshots (also of every skin and in
// German) and sees the usage chart in the first window, closes it and checks
// what was saved and logged. Another restarts it with trace windows of both
// systems saved open: they come back, and no line in them is without text. A second run kills the
// tool server and starts it again on the same port: the windows are told, and the traffic comes
// back without any user action. A third sends the program SIGTERM or SIGINT while its links wait on
// servers that never answer: it ends, its systems saved.
#include "app/HistoryTraceWindow.h"
#include "app/MainCalls.h"
#include "app/MainSkins.h"
#include "app/MainWindow.h"
#include "app/PortWindow.h"
#include "app/TraceFindBar.h"
#include "appcore/PortSystem.h"
#include "appcore/StalledHosts.h"
#include "appcore/SystemListRules.h"
#include "appcore/Translations.h"
#include "core/PortMonitorBase.h"
#include "server/bus/PrivateBus.h"
#include "support/ChildProgram.h"
#include "tests/platform/TempFolder.h"
#include "views/CallsView.h"
#include "views/HistoryView.h"
#include "views/HistoryViewModel.h"
#include "views/PortList.h"
#include "views/PortListModel.h"
#include "views/RealTimeMonitor.h"
#include "views/SystemList.h"
#include "views/SystemListModel.h"

#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>

namespace tessaline::test {
namespace {

const auto* const PrivateBus = ::testing::AddGlobalTestEnvironment(new TPrivateBusEnvironment);

constexpr int WaitMs = 30000;

// Every line of a trace window, in tree order, once its pending lines are shown.
std::vector<TDataLineObj> LinesOf(TfrmPort& Window) {
    Window.FlushPendingLines();
    std::vector<TDataLineObj> Lines;
    const TPortTraceModel& Model = Window.Model();
    for (int Row = 0; Row < Model.rowCount(); ++Row) {
        const QModelIndex Call = Model.index(Row, 0);
        Lines.push_back(Model.NodeOf(Call)->Line);
        for (int Child = 0; Child < Model.rowCount(Call); ++Child)
            Lines.push_back(Model.NodeOf(Model.index(Child, 0, Call))->Line);
    }
    return Lines;
}

class AppEndToEndTest : public ::testing::Test {
protected:
    AppEndToEndTest() {
        setenv("TOLVA_REGISTRY", FFolder.File("TolvaRegistry").c_str(), 1);
        setenv("XDG_DATA_HOME", FFolder.File("data").c_str(), 1);
    }

    std::vector<TfrmPort*> TraceWindows(TfrmPortMonitor& Main) {
        std::vector<TfrmPort*> Windows;
        for (QMdiSubWindow* Sub : Main.MdiArea()->subWindowList())
            if (auto* Window = dynamic_cast<TfrmPort*>(Sub->widget()))
                Windows.push_back(Window);
        return Windows;
    }

    // Lines of every open window.
    std::vector<TDataLineObj> AllLines(TfrmPortMonitor& Main) {
        std::vector<TDataLineObj> Lines;
        for (TfrmPort* Window : TraceWindows(Main))
            for (TDataLineObj& Line : LinesOf(*Window))
                Lines.push_back(std::move(Line));
        return Lines;
    }

    int CountKind(TfrmPortMonitor& Main, TDataLineKind Kind) {
        int Count = 0;
        for (const TDataLineObj& Line : AllLines(Main))
            Count += Line.LineKind == Kind;
        return Count;
    }

    // The simulated tool server on Port (0: a free one), once it listens;
    // Port is set to where it does.
    std::unique_ptr<TChildProgram> StartToolServer(int& Port, const std::string& Name) {
        const std::string PortFile = FFolder.File(Name + ".port");
        auto Sim = std::make_unique<TChildProgram>(
            TOLVA_SIM_PROGRAM,
            std::vector<std::string>{"--tool-server", "--listen",
                                     "127.0.0.1:" + std::to_string(Port), "--port-file", PortFile,
                                     "--ports", "3", "--rate", "100", "--duration", "240"});
        EXPECT_TRUE(PollUntil(
            [&] { return std::filesystem::exists(PortFile) && !ReadWholeFile(PortFile).empty(); }));
        Port = std::stoi(ReadWholeFile(PortFile));
        return Sim;
    }

    // The simulated local server with its tool server, once both run; Port is
    // set to where the tool server listens.
    std::unique_ptr<TChildProgram> StartLocalServer(int& Port, const std::string& Name,
                                                    const std::string& Ports,
                                                    const std::string& Rate) {
        const std::string PortFile = FFolder.File(Name + ".port");
        const std::string SimSaid = FFolder.File(Name + "-sim.err");
        auto Sim = std::make_unique<TChildProgram>(
            TOLVA_SIM_PROGRAM,
            std::vector<std::string>{"--local", "--tool-server", "--listen", "127.0.0.1:0",
                                     "--port-file", PortFile, "--ports", Ports, "--rate", Rate,
                                     "--duration", "240"},
            "/dev/null", SimSaid);
        if (!PollUntil([&] {
                return std::filesystem::exists(PortFile) &&
                       ReadWholeFile(SimSaid).find("local server in") != std::string::npos;
            })) {
            ADD_FAILURE() << ReadWholeFile(SimSaid);
            return Sim;
        }
        Port = std::stoi(ReadWholeFile(PortFile));
        return Sim;
    }

    TTempFolder FFolder;
};

TEST_F(AppEndToEndTest, SimulatedCallsReachTheTraceWindowsAndTheCommandsWork) {
    int ToolServerPort = 0;
    const auto Sim = StartLocalServer(ToolServerPort, "tool-server", "4", "200");
    ASSERT_FALSE(HasFailure());

    std::vector<std::string> Messages;
    auto Main = std::make_unique<TfrmPortMonitor>();
    Main->MessageSink = [&](QMessageBox::Icon, const QString& Text) {
        Messages.push_back(Text.toStdString());
    };
    Main->ConnectAtStartup.push_back(
        {"Simulated Remote", "127.0.0.1", ToolServerPort, "tolva", "tolva"});
    Main->resize(1200, 900);
    Main->show();

    // The local system and the remote one, each with its ports.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto Systems = Main->Shell().Systems();
            // Each one's ports are the shell's once its link is up (the local
            // one's once its monitor has been switched on in the background).
            return Systems.size() == 2 && Systems[0]->LinkState == TLinkState::Up &&
                   Systems[0]->Monitor->GetPortCount() == 4 &&
                   Systems[1]->LinkState == TLinkState::Up &&
                   Systems[1]->Monitor->GetPortCount() == 4;
        },
        WaitMs))
        << "messages: " << (Messages.empty() ? "" : Messages.front());
    EXPECT_TRUE(Main->Shell().Systems()[0]->IsLocal);

    Main->Actions().Action(TMainAction::PortsStartAll)->trigger();
    ASSERT_EQ(TraceWindows(*Main).size(), 8U);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const TDataLineObj& Line : AllLines(*Main))
                if (Line.LineKind == dlkCallHeader && Line.Message.rfind("New Call Trunk=", 0) == 0)
                    return CountKind(*Main, dlkApplication) > 0;
            return false;
        },
        WaitMs))
        << "no simulated call reached a trace window";

    Main->Actions().Action(TMainAction::PortsPauseAutoScroll)->trigger();
    EXPECT_TRUE(Main->Actions().Action(TMainAction::PortsPauseAutoScroll)->isChecked());

    Main->Actions().Action(TMainAction::PortsLog)->trigger();
    ASSERT_TRUE(Main->Shell().LogChecked());
    const std::string LogFile = Main->Shell().LogFile().FileName();
    EXPECT_EQ(Main->LogPanel()->toolTip().toStdString(), LogFile);

    // Conversation messages off, then every window cleared: none come back.
    Main->Actions().Action(TMainAction::SettingsConversation)->trigger();
    // The servers are asked in the background: the windows are cleared once
    // every port has its new kinds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (TPortSystem* System : Main->Shell().Systems())
                if (System->Monitor->SourceCommandsBusy())
                    return false;
            return true;
        },
        WaitMs));
    Main->Actions().Action(TMainAction::PortsClearAll)->trigger();
    const int AppLinesAfterClear = CountKind(*Main, dlkApplication);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return CountKind(*Main, dlkApplication) > AppLinesAfterClear + 4; }, WaitMs));
    EXPECT_EQ(CountKind(*Main, dlkConversation), 0);
    EXPECT_EQ(CountKind(*Main, dlkPromptText), 0);

    // The servers stop and start again: every window says so.
    Sim->Signal(SIGUSR1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountKind(*Main, dlkServerStopped) >= 8; }, WaitMs))
        << CountKind(*Main, dlkServerStopped) << " of 8 windows were told";
    Sim->Signal(SIGUSR2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountKind(*Main, dlkServerRestarted) >= 8; }, WaitMs))
        << CountKind(*Main, dlkServerRestarted) << " of 8 windows were told";
    const int AppLinesAtRestart = CountKind(*Main, dlkApplication);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return CountKind(*Main, dlkApplication) > AppLinesAtRestart; }, WaitMs))
        << "the traffic did not come back after the restart";

    // The side views: every port in the port list, also sorted by activity;
    // both systems in the system list.
    ASSERT_NE(Main->PortList(), nullptr);
    ASSERT_NE(Main->SystemList(), nullptr);
    EXPECT_EQ(Main->PortList()->Model().rowCount(), 8);
    EXPECT_EQ(Main->SystemList()->Model().rowCount(), 2);
    Main->PortList()->SortBox().setCurrentIndex(1); // by activity
    QTest::qWait(200);
    EXPECT_EQ(Main->PortList()->Model().rowCount(), 8);

    // Every side view shown for the screenshots, the audio/text view too.
    if (!Main->Actions().Action(TMainAction::ViewAudioText)->isChecked())
        Main->Actions().Action(TMainAction::ViewAudioText)->trigger();
    QTest::qWait(100);

    const char* Artefacts = std::getenv("TESSALINE_ARTEFACTS");
    const std::filesystem::path Shots(Artefacts ? Artefacts : FFolder.Path());
    std::filesystem::create_directories(Shots);
    EXPECT_TRUE(
        Main->grab().save(QString::fromStdString((Shots / "e2e-main-window.png").string())));

    // The usage chart is in sight in the first window, tall enough to read.
    ASSERT_NE(Main->UsageChart(), nullptr);
    EXPECT_TRUE(Main->UsageChart()->isVisible());
    EXPECT_GE(Main->UsageChart()->ChartView()->height(), TfrmRealTimeMonitor::MinimumChartHeight);

    // Every built-in skin, then the program's own look again.
    for (const std::string& Skin : TSkinEngine::SkinNames()) {
        ASSERT_TRUE(Main->SkinEngine().Load(Skin));
        Main->SkinEngine().SetActive(true);
        QTest::qWait(100);
        std::string File = "e2e-skin-" + Skin + ".png";
        std::replace(File.begin(), File.end(), ' ', '-');
        EXPECT_TRUE(Main->grab().save(QString::fromStdString((Shots / File).string()))) << File;
        Main->SkinEngine().SetActive(false);
    }

    // A trace window's find bar with its matches highlighted, in a
    // screenshot of its own; closed again afterwards.
    {
        TfrmPort* Traced = TraceWindows(*Main).front();
        auto* Sub = qobject_cast<QMdiSubWindow*>(Traced->parentWidget());
        if (Sub)
            Sub->showMaximized();
        TTraceFindBar& Find = Traced->FindBar();
        Find.Open();
        TTraceFindOptions Options;
        Options.Pattern = QStringLiteral("Tolva"); // the stop and restart lines
        Find.SetOptions(Options);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Find.MatchCount() > 0; }, WaitMs));
        Find.FindNext();
        QTest::qWait(100);
        EXPECT_TRUE(
            Main->grab().save(QString::fromStdString((Shots / "e2e-find-bar.png").string())));
        Find.Close();
        if (Sub)
            Sub->showNormal();
    }

    // The calls view: the simulated calls of both systems, live, in a
    // screenshot of its own.
    Main->Actions().Action(TMainAction::ViewCalls)->trigger();
    TfrmCalls& Calls = Main->Calls().View();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            Calls.Model().Flush();
            std::set<std::string> Systems;
            for (const THistoryCall& Call : Calls.ShownCalls())
                Systems.insert(Call.System);
            return Systems.size() == 2;
        },
        WaitMs))
        << "the calls view did not show calls of both systems";
    QTest::qWait(100);
    EXPECT_TRUE(Main->grab().save(QString::fromStdString((Shots / "e2e-calls.png").string())));
    Main->Calls().Dock().hide();

    // German and back, at once in every window.
    const QString English = Main->Actions().Action(TMainAction::PortsStartAll)->text();
    SetCatalogueFolder(TESSALINE_CATALOGUE_FOLDER);
    Main->ApplyLanguage("de");
    QTest::qWait(100);
    EXPECT_NE(Main->Actions().Action(TMainAction::PortsStartAll)->text(), English);
    EXPECT_TRUE(
        Main->grab().save(QString::fromStdString((Shots / "e2e-main-window-de.png").string())));
    Main->ApplyLanguage("");
    EXPECT_EQ(Main->Actions().Action(TMainAction::PortsStartAll)->text(), English);

    // The call history: the traffic so far is found in the History view, and
    // a found call opens read-only with its lines.
    ASSERT_TRUE(Main->History().Flush(std::chrono::milliseconds(WaitMs)));
    Main->Actions().Action(TMainAction::ViewHistory)->trigger();
    TfrmHistory* History = Main->HistoryView();
    ASSERT_NE(History, nullptr);
    History->btnSearch->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !History->Busy(); }, WaitMs));
    EXPECT_GT(History->CallsModel().rowCount(), 0) << History->lblStatus->text().toStdString();
    EXPECT_GT(History->EventsModel().rowCount(), 0);
    QMdiSubWindow* HistoryFrame = Main->MdiArea()->activeSubWindow();
    HistoryFrame->showMaximized();
    QTest::qWait(100);
    EXPECT_TRUE(Main->grab().save(QString::fromStdString((Shots / "e2e-history.png").string())));
    History->OpenCallAt(0);
    TfrmHistoryTrace* PastCall = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QMdiSubWindow* Active = Main->MdiArea()->activeSubWindow();
            PastCall = Active ? dynamic_cast<TfrmHistoryTrace*>(Active->widget()) : nullptr;
            return PastCall != nullptr;
        },
        WaitMs));
    EXPECT_GT(PastCall->Model().rowCount(), 0);
    Main->MdiArea()->activeSubWindow()->showMaximized();
    QTest::qWait(100);
    EXPECT_TRUE(
        Main->grab().save(QString::fromStdString((Shots / "e2e-history-call.png").string())));
    Main->MdiArea()->activeSubWindow()->close();
    HistoryFrame->close();
    QTest::qWait(50);

    // The remote system removed: its windows and rows go, the local one stays.
    TPortSystem* Remote = Main->Shell().Systems()[1];
    Main->Shell().RemoveSystem(*Remote);
    EXPECT_EQ(Main->Shell().Systems().size(), 1U);
    EXPECT_EQ(TraceWindows(*Main).size(), 4U);
    EXPECT_EQ(Main->PortList()->Model().rowCount(), 4);
    EXPECT_EQ(Main->SystemList()->Model().rowCount(), 1);

    Main->Actions().Action(TMainAction::PortsLog)->trigger(); // logging off closes the file
    Main->close();
    Main.reset();

    // Logged: trace log lines of the windows' ports, no conversation lines
    // once that kind was switched off.
    std::ifstream Log(LogFile, std::ios::binary);
    ASSERT_TRUE(Log.good()) << LogFile;
    const std::regex Line(
        R"re("[^"]+","\d{4}/\d\d/\d\d","\d\d:\d\d:\d\d","(Appl|Disp|Conv|Call)",".*"\r)re");
    int Lines = 0;
    for (std::string Text; std::getline(Log, Text); ++Lines)
        EXPECT_TRUE(std::regex_match(Text, Line)) << Text;
    EXPECT_GT(Lines, 0);

    // Saved: the settings file with the window's stored values.
    const std::string Settings = ReadWholeFile(FFolder.File("data/Tarvolt/Tessaline/Settings.xml"));
    EXPECT_NE(Settings.find("frmPortMonitor"), std::string::npos);
    EXPECT_NE(Settings.find("OpenSystems"), std::string::npos);
    EXPECT_NE(Settings.find("frmPortList"), std::string::npos) << "the port list's columns";
    EXPECT_NE(Settings.find("PortPos"), std::string::npos);
}

TEST_F(AppEndToEndTest, TraceWindowsSavedOpenComeBackAfterARestartWithoutEmptyLines) {
    int ToolServerPort = 0;
    const auto Sim = StartLocalServer(ToolServerPort, "restart", "2", "100");
    ASSERT_FALSE(HasFailure());
    const auto BothUp = [](TfrmPortMonitor& Main) {
        const auto Systems = Main.Shell().Systems();
        return Systems.size() == 2 && Systems[0]->LinkState == TLinkState::Up &&
               Systems[0]->Monitor->GetPortCount() == 2 &&
               Systems[1]->LinkState == TLinkState::Up && Systems[1]->Monitor->GetPortCount() == 2;
    };

    // First run: every port's window open while the traffic runs, then closed
    // with the windows still open, so they are saved.
    {
        TfrmPortMonitor Main;
        Main.MessageSink = [](QMessageBox::Icon, const QString&) {};
        Main.ConnectAtStartup.push_back(
            {"Simulated Remote", "127.0.0.1", ToolServerPort, "tolva", "tolva"});
        Main.resize(1000, 700);
        Main.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return BothUp(Main); }, WaitMs));
        Main.Actions().Action(TMainAction::PortsStartAll)->trigger();
        ASSERT_EQ(TraceWindows(Main).size(), 4U);
        ASSERT_TRUE(QTest::qWaitFor([&] { return CountKind(Main, dlkApplication) > 4; }, WaitMs));
        Main.close();
    }

    // Second run: the windows come back, local and remote, and every message
    // line in them says something. At start-up a port has said nothing yet
    // (the local monitor is switched on in the background, the remote ports
    // are read once the link is up): a window then starts without lines
    // rather than with lines of only an icon and a time.
    TfrmPortMonitor Main;
    Main.MessageSink = [](QMessageBox::Icon, const QString&) {};
    Main.resize(1000, 700);
    Main.show();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return BothUp(Main) && TraceWindows(Main).size() == 4; }, WaitMs))
        << TraceWindows(Main).size() << " windows restored";
    const auto ExpectNoEmptyLines = [&](const char* When) {
        SCOPED_TRACE(When);
        for (TfrmPort* Window : TraceWindows(Main))
            for (const TDataLineObj& Line : LinesOf(*Window))
                if (Line.LineKind == dlkApplication || Line.LineKind == dlkConversation ||
                    Line.LineKind == dlkDisplay) {
                    EXPECT_FALSE(Line.Message.empty())
                        << Window->windowTitle().toStdString() << ": a line of kind "
                        << int(Line.LineKind) << " without text";
                }
    };
    ExpectNoEmptyLines("as restored");
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountKind(Main, dlkApplication) > 4; }, WaitMs))
        << "the restored windows get the traffic";
    ExpectNoEmptyLines("with the traffic");
    const char* Artefacts = std::getenv("TESSALINE_ARTEFACTS");
    const std::filesystem::path Shots(Artefacts ? Artefacts : FFolder.Path());
    std::filesystem::create_directories(Shots);
    EXPECT_TRUE(
        Main.grab().save(QString::fromStdString((Shots / "e2e-restored-windows.png").string())));
    Main.close();
}

TEST_F(AppEndToEndTest, AToolServerKilledAndStartedAgainIsFoundAgainWithoutTheUser) {
    int Port = 0;
    auto Sim = StartToolServer(Port, "first");
    std::vector<std::string> Messages;
    auto Main = std::make_unique<TfrmPortMonitor>();
    Main->MessageSink = [&](QMessageBox::Icon, const QString& Text) {
        Messages.push_back(Text.toStdString());
    };
    Main->ConnectAtStartup.push_back({"Killed Remote", "127.0.0.1", Port, "tolva", "tolva"});
    Main->resize(1000, 700);
    Main->show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            TPortSystem* Remote = Main->Shell().FindSystem("Killed Remote");
            return Remote && Remote->LinkState == TLinkState::Up &&
                   Remote->Monitor->GetPortCount() == 3;
        },
        WaitMs));
    TPortSystem& Remote = *Main->Shell().FindSystem("Killed Remote");
    Main->Actions().Action(TMainAction::PortsStartAll)->trigger();
    const size_t Windows = TraceWindows(*Main).size();
    ASSERT_GE(Windows, 3U);
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountKind(*Main, dlkApplication) > 3; }, WaitMs));

    Sim.reset(); // killed: no goodbye on the link
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountKind(*Main, dlkServerStopped) >= 3; }, WaitMs))
        << CountKind(*Main, dlkServerStopped) << " of 3 windows were told";
    EXPECT_EQ(SystemStateText(Remote).rfind("Disconnected: ", 0), 0U) << SystemStateText(Remote);
    EXPECT_NE(Main->LinkPanel()->text().toStdString().find("Killed Remote: Disconnected: "),
              std::string::npos);
    const QString ShotFolder = QString::fromLocal8Bit(std::getenv("TESSALINE_ARTEFACTS")
                                                          ? std::getenv("TESSALINE_ARTEFACTS")
                                                          : FFolder.Path().c_str());
    std::filesystem::create_directories(ShotFolder.toStdString());
    EXPECT_TRUE(Main->grab().save(ShotFolder + QStringLiteral("/e2e-link-lost.png")));

    Sim = StartToolServer(Port, "second");
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountKind(*Main, dlkServerRestarted) >= 3; }, WaitMs))
        << CountKind(*Main, dlkServerRestarted) << " of 3 windows were told";
    const int AppLinesAtRestart = CountKind(*Main, dlkApplication);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return CountKind(*Main, dlkApplication) > AppLinesAtRestart; }, WaitMs))
        << "the traffic did not come back";
    // Told once each, and never in a box.
    EXPECT_EQ(CountKind(*Main, dlkServerStopped), static_cast<int>(Windows));
    EXPECT_EQ(CountKind(*Main, dlkServerRestarted), static_cast<int>(Windows));
    EXPECT_TRUE(Main->LinkPanel()->text().isEmpty());
    EXPECT_TRUE(Messages.empty()) << Messages.front();
    Main->close();
    Main.reset();
}

TEST_F(AppEndToEndTest, ASignalEndsTheProgramWithItsSystemsSavedWhateverItsLinksDo) {
    const std::string Settings = FFolder.File("data/Tarvolt/Tessaline/Settings.xml");
    for (const int Signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(Signal));
        TSilentHost Silent;
        TFullQueueHost FullQueue;
        ASSERT_TRUE(FullQueue.Full);
        std::filesystem::remove(Settings);
        const std::string Systems = "Silent;127.0.0.1;" + std::to_string(Silent.Port()) +
                                    ";tolva;tolva|Full;127.0.0.1;" +
                                    std::to_string(FullQueue.Port()) + ";tolva;tolva|";
        TChildProgram App(TESSALINE_PROGRAM, {"--connect", Systems}, "/dev/null",
                          FFolder.File("tessaline.err"));
        // The start-up step has run once the silent host has a connection
        // waiting: both links are now stuck, one in its handshake, one in
        // its connect.
        ASSERT_NE(Silent.Listener.Accept(WaitMs), nullptr);
        const auto Sent = std::chrono::steady_clock::now();
        App.Signal(Signal);
        EXPECT_EQ(App.AwaitExit(), 0) << ReadWholeFile(FFolder.File("tessaline.err"));
        std::cout << "[signal] " << strsignal(Signal) << " to exit: "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - Sent)
                         .count()
                  << " ms\n";
        // The orderly close ran: the settings were written, the open systems with them.
        EXPECT_NE(ReadWholeFile(Settings).find("OpenSystems"), std::string::npos);
    }
}

} // namespace
} // namespace tessaline::test
