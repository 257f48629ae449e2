// Closing the main window while its history cannot write (its PostgreSQL
// server takes the connection and never answers, with no time limit of its
// own): the open systems and their trace windows' places are on disk when
// close() returns, before anything waits; the window then goes without
// waiting for the history beyond its half second, the recorder left to end
// on its own, and the events it could not write are told on standard error.
#include "app/MainWindow.h"
#include "appcore/ShellTestSupport.h"
#include "appcore/StalledHosts.h"
#include "platform/DataFolder.h"
#include "settings/ConfigurationStore.h"
#include "settings/FormStorages.h"
#include "settings/SettingsCatalogue.h"
#include "settings/TempDataHome.h"
#include "settings/WindowStorage.h"
#include "sim/SimToolServer.h"
#include "views/PortList.h"
#include "views/PortListModel.h"

#include "tests/app/ProcessEventsUntil.h"

#include <QMdiArea>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <regex>
#include <unistd.h>

using namespace tessaline;

namespace {

using test::ProcessEventsUntil;

// What the program writes on standard error while Run runs.
std::string StandardErrorOf(const std::string& FileName, const std::function<void()>& Run) {
    std::fflush(stderr);
    const int Saved = ::dup(STDERR_FILENO);
    const int File = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(File, STDERR_FILENO);
    ::close(File);
    Run();
    std::fflush(stderr);
    ::dup2(Saved, STDERR_FILENO);
    ::close(Saved);
    return ReadWholeFile(FileName);
}

// The main window's stored value Name as the settings file on disk holds it.
std::string StoredOnDisk(const std::string& Name) {
    TConfigurationStore Store;
    Store.FileName = SettingsFileName(DataFolder());
    Store.Load();
    const std::unique_ptr<TWindowStorage> Storage = CreateMainWindowStorage(Store);
    Storage->Restore();
    return Storage->StoredValue(Name);
}

TEST(MainClosing, TheSettingsAreOnDiskBeforeTheHistoryIsWaitedForAndWhatItLostIsTold) {
    TTempDataHome Home;
    TSimServerSettings SimSettings;
    SimSettings.UserName = "operator";
    SimSettings.Password = "secret";
    SimSettings.PortCount = 3;
    SimSettings.EventsPerSecond = 100;
    auto Server = std::make_unique<TSimToolServer>(SimSettings);
    Server->Start();
    auto Database = std::make_unique<test::TSilentHost>();

    auto Window = std::make_unique<TfrmPortMonitor>([](TMainThreadDispatcher& Dispatcher) {
        auto Made = std::make_unique<test::TScriptedFactory>(Dispatcher);
        Made->LocalFails = true;
        return Made;
    });
    std::vector<std::string> Messages;
    Window->MessageSink = [&](QMessageBox::Icon, const QString& Text) {
        Messages.push_back(Text.toStdString());
    };
    const std::string Port = std::to_string(Server->Port());
    Window->ConnectAtStartup =
        ParseOpenSystems("Remote A;127.0.0.1;" + Port + ";operator;secret|Remote B;127.0.0.1;" +
                         Port + ";operator;secret|");
    Window->StartupStep();
    Window->Catalogue().HistoryLocation->SetString(
        "postgresql://tolva@127.0.0.1:" + std::to_string(Database->Port()) +
        "/history?connect_timeout=0");
    Window->ApplyHistorySettings();
    TPortMonitorShell& Shell = Window->Shell();
    ASSERT_EQ(Shell.Systems().size(), 2U);
    ASSERT_TRUE(ProcessEventsUntil([&] {
        for (TPortSystem* System : Shell.Systems())
            if (System->LinkState != TLinkState::Up)
                return false;
        return Window->PortList()->Model().rowCount() == 6;
    }));
    Window->StartPortsCommand(true);
    ASSERT_EQ(Window->MdiArea()->subWindowList().size(), 6);
    // Events wait behind the history's connection, which never gets an answer.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Window->History().Status().Queued > 0; }));
    ASSERT_EQ(Window->History().Status().State, THistoryRecorderState::Opening);

    Window->close();
    // On disk already: both systems, and the places of their six windows.
    const std::string OpenSystems = StoredOnDisk("OpenSystems");
    const std::string Positions = StoredOnDisk("PortPos");
    for (const std::string System : {"Remote A", "Remote B"}) {
        SCOPED_TRACE(System);
        EXPECT_NE(OpenSystems.find(System + ";127.0.0.1;" + Port), std::string::npos)
            << OpenSystems;
        for (const std::string Item : {"Port 1", "Port 2", "Port 3"})
            EXPECT_NE(Positions.find(Item + "_" + System + "_X1="), std::string::npos) << Positions;
    }

    // The window goes while the history is still held: the history was given
    // its half second, not waited for, and what it held is told.
    const std::string Told =
        StandardErrorOf(Home.Path() + "/stderr", [&Window] { Window.reset(); });
    std::smatch Line;
    ASSERT_TRUE(std::regex_search(
        Told, Line,
        std::regex(
            R"(tessaline: (\d+) events? w(as|ere) not recorded \((\d+) still unwritten when )"
            R"(the history's 0\.5 s at the end ran out)")))
        << Told;
    EXPECT_GT(std::stoull(Line[3].str()), 0U);
    EXPECT_EQ(Told.find("dropped while running"), std::string::npos) << Told;
    EXPECT_TRUE(TShellHistory::AnyLeftRunning());
    EXPECT_TRUE(Messages.empty());

    // Its database gone, the recorder left running ends on its own.
    Database.reset();
    EXPECT_TRUE(ProcessEventsUntil([] { return !TShellHistory::AnyLeftRunning(); }));
}

TEST(MainClosing, TheLineOnStandardErrorSaysWhyEventsWereNotRecorded) {
    struct TCase {
        THistoryStopReport Report;
        std::string Line;
    };
    const auto Report = [](uint64_t NotRecorded, uint64_t Left, uint64_t Came,
                           std::string Error = {}) {
        THistoryStopReport Made;
        Made.NotRecorded = NotRecorded;
        Made.LeftAtEnd = Left;
        Made.CameAtEnd = Came;
        Made.LastError = std::move(Error);
        return Made;
    };
    const TCase Cases[] = {
        {Report(0, 0, 0, "The history x cannot be reached"), ""},
        {Report(1, 0, 1), "tessaline: 1 event was not recorded (1 came after the history had "
                          "stopped taking events)"},
        {Report(120, 100, 0), "tessaline: 120 events were not recorded (100 still unwritten when "
                              "the history's 0.5 s at the end ran out; 20 dropped while running)"},
        {Report(7, 0, 2, "The history x cannot be written: disk full"),
         "tessaline: 7 events were not recorded (2 came after the history had stopped taking "
         "events; 5 dropped while running; last error: The history x cannot be written: disk "
         "full)"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Line);
        EXPECT_EQ(ClosingReportText(Case.Report, TMainCommands::HistoryStopBudget), Case.Line);
    }
}

} // namespace
