// The real tessaline ended by a signal under load: real tolva-sim tool servers
// on loopback, many ports each at a few hundred events a second, all connected
// from the command line and recorded into the history, the program offscreen
// on a private data folder. Once every system's events reach the history,
// the signal: the program ends by itself with status 0 (the time it took is
// written out, not judged), and Settings.xml names every system.
#include "history/HistoryStore.h"
#include "settings/ConfigurationStore.h"
#include "settings/FormStorages.h"
#include "settings/WindowStorage.h"
#include "support/ChildProgram.h"
#include "tests/platform/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace tessaline::test {
namespace {

constexpr int SystemCount = 4;
constexpr int PortsPerSystem = 48;
constexpr int EventsPerSecond = 300; // per system

// Generous: the program's own end is due within a second of the signal.
constexpr std::chrono::milliseconds EndLimit{5000};

class ProgramEndTest : public ::testing::Test {
protected:
    ProgramEndTest() {
        // The program's environment: no display, no local server, the
        // history in its default place inside the data folder.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_DATA_HOME", FFolder.File("data").c_str(), 1);
        setenv("TOLVA_REGISTRY", FFolder.File("TolvaRegistry").c_str(), 1);
        unsetenv("TESSALINE_HISTORY");
        for (int I = 0; I < SystemCount; ++I) {
            const std::string PortFile = FFolder.File("sim" + std::to_string(I) + ".port");
            FSims.push_back(std::make_unique<TChildProgram>(
                TOLVA_SIM_PROGRAM,
                std::vector<std::string>{"--tool-server", "--listen", "127.0.0.1:0", "--port-file",
                                         PortFile, "--ports", std::to_string(PortsPerSystem),
                                         "--rate", std::to_string(EventsPerSecond), "--seed",
                                         std::to_string(I + 1), "--duration", "300"}));
            EXPECT_TRUE(PollUntil([&] { return !ReadWholeFile(PortFile).empty(); }));
            FEntries.push_back("Site " + std::to_string(I) + ";127.0.0.1;" +
                               std::to_string(std::stoi(ReadWholeFile(PortFile))));
        }
    }

    std::string DataFolder() const { return FFolder.File("data/Tarvolt/Tessaline"); }

    // Whether the history holds events of every system; looked at every
    // 200 ms at most, so the waiting test does not load the machine.
    bool EverySystemRecorded() {
        const auto Now = std::chrono::steady_clock::now();
        if (Now < FNextLook)
            return false;
        FNextLook = Now + std::chrono::milliseconds(200);
        const std::string File = DataFolder() + "/History.sqlite";
        if (!std::filesystem::exists(File))
            return false;
        try {
            const auto Store = OpenHistoryStore("sqlite:" + File);
            for (int I = 0; I < SystemCount; ++I) {
                THistoryCriteria Criteria;
                Criteria.System = "Site " + std::to_string(I);
                Criteria.Count = 1;
                if (Store->Search(Criteria).Events.empty())
                    return false;
            }
            return true;
        } catch (const std::exception&) {
            return false; // being made, or busy: looked at again
        }
    }

    // The open systems as the settings file on disk holds them.
    std::string StoredOpenSystems() const {
        TConfigurationStore Store;
        Store.FileName = DataFolder() + "/Settings.xml";
        Store.Load();
        const std::unique_ptr<TWindowStorage> Storage = CreateMainWindowStorage(Store);
        Storage->Restore();
        return Storage->StoredValue("OpenSystems");
    }

    TTempFolder FFolder;
    std::vector<std::unique_ptr<TChildProgram>> FSims;
    std::vector<std::string> FEntries; // name;host;port
    std::chrono::steady_clock::time_point FNextLook{};
};

TEST_F(ProgramEndTest, ASignalUnderLoadEndsTheProgramWithEverySystemSaved) {
    std::string Connect;
    for (const std::string& Entry : FEntries)
        Connect += Entry + ";tolva;tolva|";
    for (const int Signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(Signal));
        std::filesystem::remove_all(FFolder.File("data"));
        const std::string Errors = FFolder.File("tessaline.err");
        TChildProgram App(TESSALINE_PROGRAM, {"--connect", Connect}, "/dev/null", Errors);
        ASSERT_TRUE(PollUntil([&] { return EverySystemRecorded(); }))
            << "the systems' events did not reach the history\n"
            << ReadWholeFile(Errors);

        const auto Sent = std::chrono::steady_clock::now();
        App.Signal(Signal);
        EXPECT_EQ(App.AwaitExit(EndLimit), 0) << ReadWholeFile(Errors);
        std::cout << "[end] " << strsignal(Signal) << " to exit under load: "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - Sent)
                         .count()
                  << " ms\n"
                  << ReadWholeFile(Errors);
        const std::string OpenSystems = StoredOpenSystems();
        for (const std::string& Entry : FEntries) {
            SCOPED_TRACE(Entry);
            EXPECT_NE(OpenSystems.find(Entry), std::string::npos) << OpenSystems;
        }
    }
}

} // namespace
} // namespace tessaline::test
