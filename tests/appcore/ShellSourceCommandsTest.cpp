// The shell's commands that reach the servers' sources in the background:
// Enable/Disable Traces switch every system off the main thread and then
// report once, naming each system that failed and why; a system's failed
// port commands become one status message; a prompt update the user
// cancelled ends quietly.
#include "ShellTestSupport.h"
#include "TraceSystem.h"
#include "appcore/OperationCancelled.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tessaline::test {
namespace {

// A prompt table whose update the user cancels from the wait window.
class TCancelledScanner : public TPromptScannerBase {
public:
    void Scan() override { throw EOperationCancelled(); }
};

// Writes down the wait dialogs as well.
class TStatusHost : public TRecordingHost {
public:
    int OpenWaitDialog(const std::string& Message,
                       const std::function<void()>& /*Cancel*/) override {
        Waits.push_back("open " + Message);
        return 7;
    }
    void CloseWaitDialog(int Id) override { Waits.push_back("close " + std::to_string(Id)); }

    std::vector<std::string> Waits;
};

class ShellSourceCommandsTest : public testing::Test {
protected:
    ShellSourceCommandsTest() {
        Settings.AutoLoad->SetInteger(0);
        Settings.UseText->SetBoolean(false);
        Shell = std::make_unique<TPortMonitorShell>(Settings, Host,
                                                    std::make_unique<TScriptedFactory>(Dispatcher));
        Host.Shell = Shell.get();
    }
    ~ShellSourceCommandsTest() override {
        Shell.reset();
        Dispatcher.ProcessPending();
    }
    TTraceSystem& Add(const std::string& Name, const std::string& Refusal = {}) {
        return static_cast<TTraceSystem&>(Shell->AddSystem(std::make_unique<TTraceSystem>(
            Name, std::make_unique<TTraceMonitor>(Dispatcher, 1, Refusal),
            std::make_unique<TCancelledScanner>())));
    }
    bool Told() {
        return Dispatcher.PumpUntil(
            [&] {
                return !Host.Informations.empty() || !Host.Warnings.empty() ||
                       !Host.Statuses.empty();
            },
            20000);
    }

    TTempFolder Folder;
    THeadlessDispatcher Dispatcher;
    TSettingsCatalogue Settings{Folder.Path()};
    TStatusHost Host;
    std::unique_ptr<TPortMonitorShell> Shell;
};

TEST_F(ShellSourceCommandsTest, TraceCommandsSwitchInTheBackgroundAndReportEveryFailedSystemOnce) {
    struct TCase {
        const char* Name;
        bool Enable;
        bool ByUser;
        std::string AlphaRefusal, BetaRefusal;
        std::vector<std::string> Informations, Warnings, Statuses;
    };
    const std::string Enabled = "VuvazuZadezo to Monitor diagnostics have been enabled.";
    const std::string Disabled = "VuvazuZadezo to Monitor diagnostics have been disabled.";
    const std::string NotEnabled =
        "VuvazuZadezo to Monitor diagnostics could not be enabled on these systems:";
    const std::string NotDisabled =
        "VuvazuZadezo to Monitor diagnostics could not be disabled on these systems:";
    const std::vector<TCase> Cases{
        {"enabled by the user", true, true, "", "", {Enabled}, {}, {}},
        {"one refuses the user",
         true,
         true,
         "",
         "registry key missing",
         {},
         {NotEnabled + "\nBeta: registry key missing"},
         {}},
        {"one refuses the program",
         true,
         false,
         "",
         "registry key missing",
         {},
         {},
         {NotEnabled + " Beta: registry key missing"}},
        {"disabled", false, true, "", "", {Disabled}, {}, {}},
        {"both refuse to disable",
         false,
         true,
         "read-only",
         "gone",
         {},
         {NotDisabled + "\nAlpha: read-only\nBeta: gone"},
         {}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Host.Informations.clear();
        Host.Warnings.clear();
        Host.Statuses.clear();
        for (TPortSystem* System : Shell->Systems())
            Shell->RemoveSystem(*System);
        TTraceSystem& Alpha = Add("Alpha", Case.AlphaRefusal);
        TTraceSystem& Beta = Add("Beta", Case.BetaRefusal);
        if (Case.Enable)
            Shell->EnableTraces(Case.ByUser);
        else
            Shell->DisableTraces();
        // Nothing is told before the switches were written.
        EXPECT_TRUE(Host.Informations.empty() && Host.Warnings.empty() && Host.Statuses.empty());
        ASSERT_TRUE(Told());
        Dispatcher.ProcessPending();
        EXPECT_EQ(Host.Informations, Case.Informations);
        EXPECT_EQ(Host.Warnings, Case.Warnings);
        EXPECT_EQ(Host.Statuses, Case.Statuses);
        for (TTraceSystem* System : {&Alpha, &Beta}) {
            const auto Switches = System->Scripted().Switches.Get();
            ASSERT_EQ(Switches.size(), 1U);
            EXPECT_EQ(Switches[0].first, Case.Enable ? "on" : "off");
            EXPECT_NE(Switches[0].second, std::this_thread::get_id());
        }
    }
}

TEST_F(ShellSourceCommandsTest, FailedPortCommandsOfASystemBecomeOneStatusMessage) {
    TTraceSystem& Alpha = Add("Alpha");
    for (const char* Port : {"1", "2"})
        Alpha.Monitor->RunSourceCommand(PortCommandKey(Port),
                                        [] { throw Exception("Timed out waiting for response"); });
    ASSERT_TRUE(Told());
    Dispatcher.ProcessPending();
    EXPECT_EQ(Host.Statuses, std::vector<std::string>{"Alpha: message kinds not applied to 2 "
                                                      "port(s): Timed out waiting for response"});
    EXPECT_TRUE(Host.Warnings.empty());
}

TEST_F(ShellSourceCommandsTest, APromptUpdateCancelledFromItsWaitEndsQuietlyAndTheSystemStays) {
    Settings.AutoLoad->SetInteger(1);
    Add("Alpha");
    EXPECT_EQ(Host.Waits,
              (std::vector<std::string>{"open Updating prompt text for Alpha...", "close 7"}));
    EXPECT_EQ(Shell->WaitId(), -1);
    ASSERT_NE(Shell->FindSystem("Alpha"), nullptr);
    EXPECT_TRUE(Host.Warnings.empty());
}

} // namespace
} // namespace tessaline::test
