// The main window against the simulated tool server in this process: a
// remote system added from the menu's form, its ports started from the port
// list with live events in their trace windows, remembered at exit and
// connected again at the next start; rejected user information told once.
// The main thread keeps answering while Add System waits on a server that
// never answers and while a lost link is made again: the event loop's
// lateness is measured (a 5 ms timer) and written out.
#include "app/MainActions.h"
#include "app/MainWindow.h"
#include "app/PortWindow.h"
#include "appcore/ShellTestSupport.h"
#include "appcore/StalledHosts.h"
#include "settings/TempDataHome.h"
#include "sim/SimToolServer.h"
#include "views/AddSystemDialog.h"

#include "tests/app/ProcessEventsUntil.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <iostream>

using namespace tessaline;

namespace {

using A = TMainAction;

const std::string User = "operator";
const std::string Password = "secret";

using test::ProcessEventsUntil;

// How late the main thread's event loop serves a timer due every 5 ms, from
// its start until Stop.
class TLatenessProbe {
public:
    static constexpr int IntervalMs = 5;

    TLatenessProbe() {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(IntervalMs);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const qint64 Now = FClock.nsecsElapsed();
            FLateness.push_back(std::max(0.0, double(Now - FLast) / 1e6 - IntervalMs));
            FLast = Now;
        });
        FClock.start();
        FTimer.start();
    }
    void Stop() {
        FTimer.stop();
        // The time since the last tick counts too: a loop that never came
        // back is as late as that.
        const qint64 Now = FClock.nsecsElapsed();
        FLateness.push_back(std::max(0.0, double(Now - FLast) / 1e6 - IntervalMs));
        std::sort(FLateness.begin(), FLateness.end());
    }
    double Percentile(double Share) const {
        const size_t Index =
            std::min(FLateness.size() - 1, size_t(Share * double(FLateness.size())));
        return FLateness[Index];
    }
    double Max() const { return FLateness.back(); }
    // One line for the test's output, read by whoever collects the figures.
    void Report(const std::string& What) const {
        std::cout << "[lateness] " << What << ": samples=" << FLateness.size()
                  << " p50=" << Percentile(0.5) << "ms p99=" << Percentile(0.99)
                  << "ms max=" << Max() << "ms\n";
        ::testing::Test::RecordProperty("p99_ms_" + What, std::to_string(Percentile(0.99)));
    }

private:
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLast = 0;
    std::vector<double> FLateness;
};

// A frozen event loop is late by the whole connect or handshake time
// (seconds); one that runs is late by a scheduling slice. The bound lies far
// from both, so it tells a freeze and never a slow machine.
constexpr double FrozenMs = 1000;

class MainRemoteTest : public ::testing::Test {
protected:
    MainRemoteTest() { StartServer(0); }
    void StartServer(uint16_t Port) {
        TSimServerSettings SimSettings;
        SimSettings.UserName = User;
        SimSettings.Password = Password;
        SimSettings.PortCount = 3;
        SimSettings.EventsPerSecond = 50;
        SimSettings.Seed = 5;
        SimSettings.ListenPort = Port;
        Server = std::make_unique<TSimToolServer>(SimSettings);
        Server->Start();
    }
    ~MainRemoteTest() override {
        Window.reset();
        Server.reset();
    }
    void OpenWindow(std::vector<TOpenSystemEntry> Connect = {}) {
        // No local server here: the scripted local kind refuses, as on a
        // machine without the server.
        Window = std::make_unique<TfrmPortMonitor>([](TMainThreadDispatcher& Dispatcher) {
            auto Made = std::make_unique<test::TScriptedFactory>(Dispatcher);
            Made->LocalFails = true;
            return Made;
        });
        Window->MessageSink = [this](QMessageBox::Icon Icon, const QString& Text) {
            Messages.push_back({Icon, Text.toStdString()});
        };
        Window->ConnectAtStartup = std::move(Connect);
        Window->StartupStep();
    }
    TAddSystemEntry Entry(const std::string& Name, const std::string& Pass) {
        TAddSystemEntry E;
        E.Name = Name;
        E.Host = "127.0.0.1";
        E.Port = Server->Port();
        E.UserName = User;
        E.Password = Pass;
        return E;
    }

    TTempDataHome Home;
    std::unique_ptr<TSimToolServer> Server;
    std::unique_ptr<TfrmPortMonitor> Window;
    std::vector<std::pair<QMessageBox::Icon, std::string>> Messages;
};

TEST_F(MainRemoteTest, ARemoteSystemAddedFromTheMenuShowsLiveTracesAndComesBackAtTheNextStart) {
    OpenWindow();
    EXPECT_EQ(Window->Shell().LocalSystem(), nullptr);
    EXPECT_TRUE(Window->AddSystemEntered(Entry("Remote A", Password)));
    ASSERT_EQ(Window->Shell().Systems().size(), 1U);
    EXPECT_TRUE(Messages.empty());

    Window->Actions().Action(A::PortsStartAll)->trigger();
    const QList<QMdiSubWindow*> Subs = Window->MdiArea()->subWindowList();
    ASSERT_EQ(Subs.size(), 3);
    auto* Trace = dynamic_cast<TfrmPort*>(Subs.front()->widget());
    ASSERT_NE(Trace, nullptr);
    EXPECT_TRUE(ProcessEventsUntil([&] {
        Trace->FlushPendingLines();
        return Trace->Model().NodeCount() >= 6;
    }));

    Window->close();
    Window.reset();
    OpenWindow();
    ASSERT_EQ(Window->Shell().Systems().size(), 1U);
    EXPECT_EQ(Window->Shell().Systems()[0]->Name, "Remote A");
    // Its trace windows come back too, once it is up.
    EXPECT_TRUE(ProcessEventsUntil([&] { return Window->MdiArea()->subWindowList().size() == 3; }));
    EXPECT_TRUE(Messages.empty());
}

TEST_F(MainRemoteTest, SystemsNamedOnTheCommandLineAreConnectedOnceAfterStartUp) {
    const std::string Port = std::to_string(Server->Port());
    OpenWindow(ParseOpenSystems("Demo;127.0.0.1;" + Port + ";" + User + ";" + Password +
                                "|DEMO;127.0.0.1;" + Port + ";" + User + ";" + Password +
                                "|Gone;127.0.0.1;1;" + User + ";" + Password + "|"));
    // Listed at once; one that cannot be reached stays, told in the status
    // bar, not in a box.
    ASSERT_EQ(Window->Shell().Systems().size(), 2U);
    TPortSystem& Demo = *Window->Shell().Systems()[0];
    TPortSystem& Gone = *Window->Shell().Systems()[1];
    EXPECT_EQ(Demo.Name, "Demo");
    EXPECT_EQ(Gone.Name, "Gone");
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return Demo.LinkState == TLinkState::Up && Gone.LinkState == TLinkState::Lost; }));
    EXPECT_EQ(Window->LinkPanel()->text().toStdString().rfind("Gone: Disconnected: ", 0), 0U)
        << Window->LinkPanel()->text().toStdString();
    EXPECT_TRUE(Messages.empty());
}

TEST_F(MainRemoteTest, RejectedUserInformationIsToldOnceAndAddsNothing) {
    OpenWindow();
    EXPECT_FALSE(Window->AddSystemEntered(Entry("Remote B", "wrong"))) << "the dialog comes back";
    ASSERT_EQ(Messages.size(), 1U);
    EXPECT_EQ(Messages[0].first, QMessageBox::Warning);
    EXPECT_EQ(Messages[0].second, "Invalid user name or password provided for [Remote B]");
    EXPECT_TRUE(Window->Shell().Systems().empty());

    // A server that cannot be reached is told too, and nothing is added.
    Messages.clear();
    TAddSystemEntry Unreachable = Entry("Remote C", Password);
    Unreachable.Port = 1;
    EXPECT_FALSE(Window->AddSystemEntered(Unreachable));
    ASSERT_EQ(Messages.size(), 1U);
    EXPECT_EQ(Messages[0].first, QMessageBox::Critical);
    EXPECT_TRUE(Window->Shell().Systems().empty());
}

TEST_F(MainRemoteTest, TheWindowKeepsAnsweringWhileAddSystemWaitsOnAServerThatNeverAnswers) {
    OpenWindow();
    test::TSilentHost Silent;
    test::TFullQueueHost FullQueue;
    ASSERT_TRUE(FullQueue.Full);
    const std::pair<const char*, uint16_t> Cases[] = {{"stalled_handshake", Silent.Port()},
                                                      {"stalled_connect", FullQueue.Port()}};
    for (const auto& [Name, Port] : Cases) {
        SCOPED_TRACE(Name);
        std::string Told;
        // The user waits a second and a half, then cancels.
        Window->RunConnectWait = [&](TfrmConnectWait& Wait, const std::function<bool()>& Finished) {
            Told = Wait.MessageLabel()->text().toStdString();
            QTimer::singleShot(1500, &Wait, [&Wait] { Wait.CancelButton()->click(); });
            return Wait.Run(Finished);
        };
        TAddSystemEntry Stalled = Entry("Stalled", Password);
        Stalled.Port = Port;
        TLatenessProbe Probe;
        EXPECT_FALSE(Window->AddSystemEntered(Stalled)) << "the dialog comes back";
        Probe.Stop();
        Probe.Report(Name);
        EXPECT_EQ(Told, "Connecting to Stalled...");
        EXPECT_LT(Probe.Max(), FrozenMs);
        EXPECT_TRUE(Window->Shell().Systems().empty());
        EXPECT_TRUE(Messages.empty());
    }
}

TEST_F(MainRemoteTest, ALostLinkIsToldInTheStatusBarAndMadeAgainWhileTheWindowAnswers) {
    OpenWindow();
    ASSERT_TRUE(Window->AddSystemEntered(Entry("Remote A", Password)));
    TPortSystem& Remote = *Window->Shell().Systems()[0];
    Window->Actions().Action(A::PortsStartAll)->trigger();
    auto* Trace = dynamic_cast<TfrmPort*>(Window->MdiArea()->subWindowList().front()->widget());
    ASSERT_NE(Trace, nullptr);
    const uint16_t Port = Server->Port();

    // The server goes and comes back on a thread of the test's own, so the
    // probe measures the window alone.
    TLatenessProbe Probe;
    auto Stopped = std::async(std::launch::async, [this] { Server.reset(); });
    ASSERT_TRUE(ProcessEventsUntil([&] { return Remote.LinkState == TLinkState::Lost; }));
    EXPECT_EQ(Window->LinkPanel()->text().toStdString().rfind("Remote A: Disconnected: ", 0), 0U)
        << Window->LinkPanel()->text().toStdString();
    Stopped.get();
    auto Started = std::async(std::launch::async, [this, Port] { StartServer(Port); });
    ASSERT_TRUE(ProcessEventsUntil([&] { return Remote.LinkState == TLinkState::Up; }));
    Started.get();
    Trace->FlushPendingLines();
    const int Nodes = Trace->Model().NodeCount();
    EXPECT_TRUE(ProcessEventsUntil([&] {
        Trace->FlushPendingLines();
        return Trace->Model().NodeCount() > Nodes;
    })) << "the traffic did not come back";
    Probe.Stop();
    Probe.Report("link_lost_and_made_again");
    EXPECT_LT(Probe.Max(), FrozenMs);
    EXPECT_TRUE(Window->LinkPanel()->text().isEmpty());
    EXPECT_TRUE(Messages.empty()) << Messages.front().second;
}

TEST_F(MainRemoteTest, ClosingTheWindowGivesUpAnAddSystemThatWaits) {
    OpenWindow();
    test::TSilentHost Silent;
    Window->RunConnectWait = [&](TfrmConnectWait& Wait, const std::function<bool()>& Finished) {
        QTimer::singleShot(100, Window.get(), [this] { Window->close(); });
        return Wait.Run(Finished);
    };
    TAddSystemEntry Stalled = Entry("Stalled", Password);
    Stalled.Port = Silent.Port();
    EXPECT_FALSE(Window->AddSystemEntered(Stalled));
    EXPECT_TRUE(Window->Shell().Systems().empty());
    EXPECT_TRUE(Messages.empty());
}

} // namespace