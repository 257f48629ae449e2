// The main window against the simulated tool server in this process: a
// remote system added from the menu's form, its ports started from the port
// list with live events in their trace windows, remembered at exit and
// connected again at the next start; rejected user information told once.
#include "app/MainActions.h"
#include "app/MainWindow.h"
#include "app/PortWindow.h"
#include "appcore/ShellTestSupport.h"
#include "settings/TempDataHome.h"
#include "sim/SimToolServer.h"
#include "views/AddSystemDialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

using namespace tessaline;

namespace {

using A = TMainAction;

const std::string User = "operator";
const std::string Password = "secret";

bool ProcessEventsUntil(const std::function<bool()>& Done) {
    QDeadlineTimer Deadline(20000);
    while (!Done() && !Deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return Done();
}

class MainRemoteTest : public ::testing::Test {
protected:
    MainRemoteTest() {
        TSimServerSettings SimSettings;
        SimSettings.UserName = User;
        SimSettings.Password = Password;
        SimSettings.PortCount = 3;
        SimSettings.EventsPerSecond = 50;
        SimSettings.Seed = 5;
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
    // Its trace windows come back too.
    EXPECT_EQ(Window->MdiArea()->subWindowList().size(), 3);
    EXPECT_TRUE(Messages.empty());
}

TEST_F(MainRemoteTest, SystemsNamedOnTheCommandLineAreConnectedOnceAfterStartUp) {
    const std::string Port = std::to_string(Server->Port());
    OpenWindow(ParseOpenSystems("Demo;127.0.0.1;" + Port + ";" + User + ";" + Password +
                                "|DEMO;127.0.0.1;" + Port + ";" + User + ";" + Password +
                                "|Gone;127.0.0.1;1;" + User + ";" + Password + "|"));
    ASSERT_EQ(Window->Shell().Systems().size(), 1U);
    EXPECT_EQ(Window->Shell().Systems()[0]->Name, "Demo");
    ASSERT_EQ(Messages.size(), 1U);
    EXPECT_EQ(Messages[0].second, "Unable to connect to remote system [Gone]");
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

} // namespace
