// Helpers of the shell's tests: a scripted system (a plain monitor with
// recording ports, a server object whose state the test sets, a prompt
// table), a factory handing them out, a trace window and a host that record
// what they are told, and a fixture that builds a shell on a headless
// dispatcher with its log folder in a temporary folder.
#pragma once

#include "../core/PortTestSupport.h"
#include "../platform/TempFolder.h"
#include "CallbackObserver.h"
#include "appcore/PortMonitorShell.h"
#include "appcore/PortSystemRemote.h"
#include "appcore/PortWindowInterface.h"
#include "appcore/ShellTexts.h"
#include "core/PortMonitorBase.h"
#include "platform/HeadlessDispatcher.h"
#include "prompts/PromptScannerBase.h"
#include "server/TolvaGeneral.h"
#include "settings/SettingsCatalogue.h"
#include "support/Awaiter.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tessaline::test {

// A server object whose state the test sets; it polls nothing.
class TScriptedTolva : public TTolva {
public:
    bool IsInstalled() override { return true; }
};

// A monitor with recording ports that a test can make unreachable.
class TScriptedMonitor : public TCustomPortMonitor {
public:
    TScriptedMonitor(TMainThreadDispatcher& Dispatcher, int Ports)
        : TCustomPortMonitor(&Dispatcher) {
        for (int I = 1; I <= Ports; ++I)
            AddPort(std::make_unique<TRecordingPort>("Port " + std::to_string(I)));
    }
    // The generator thread calls through this object's table: it ends first.
    ~TScriptedMonitor() override { ShutdownGenerator(); }
    void StartPorts() override {
        if (Unreachable)
            throw EPortMonitorInitialize("The server is not available");
        // The ports start one by one when the shell enables them.
    }
    TRecordingPort& Port(int Index) { return static_cast<TRecordingPort&>(*GetPort(Index)); }

    bool Unreachable = false;
};

// A system whose server runs, with Monitor and Scanner (a plain prompt table
// unless given).
template <typename TMonitor> class TMonitorSystem : public TPortSystem {
public:
    TMonitorSystem(const std::string& AName, std::unique_ptr<TMonitor> AMonitor,
                   std::unique_ptr<TPromptScannerBase> Scanner = nullptr)
        : FScanner(Scanner ? std::move(Scanner) : std::make_unique<TPromptScannerBase>()),
          FMonitor(std::move(AMonitor)) {
        Name = AName;
        Monitor = FMonitor.get();
        Server = &FServer;
        PromptScanner = FScanner.get();
        FServer.SetState(tsRunning);
    }
    ~TMonitorSystem() override { FMonitor.reset(); }

    TMonitor& Scripted() { return *FMonitor; }
    TScriptedTolva& ScriptedServer() { return FServer; }

private:
    TScriptedTolva FServer;
    std::unique_ptr<TPromptScannerBase> FScanner;
    std::unique_ptr<TMonitor> FMonitor;
};

// The plain kind: a scripted monitor with Ports recording ports.
class TScriptedSystem : public TMonitorSystem<TScriptedMonitor> {
public:
    TScriptedSystem(TMainThreadDispatcher& Dispatcher, const std::string& AName, int Ports = 2)
        : TMonitorSystem(AName, std::make_unique<TScriptedMonitor>(Dispatcher, Ports)) {}
};

// Local systems are scripted (or refused); remote ones are real.
class TScriptedFactory : public TPortSystemFactory {
public:
    explicit TScriptedFactory(TMainThreadDispatcher& Dispatcher) : FDispatcher(Dispatcher) {}

    bool LocalFeedAvailable() override { return FeedAvailable; }
    std::unique_ptr<TPortSystem> CreateLocalUDP() override {
        ++UDPCreations;
        if (LocalFails)
            throw Exception("No local server");
        return std::make_unique<TScriptedSystem>(FDispatcher, LocalName);
    }
    std::unique_ptr<TPortSystem> CreateLocal() override {
        ++CallbackCreations;
        if (LocalFails)
            throw Exception("No local server");
        return std::make_unique<TScriptedSystem>(FDispatcher, LocalName);
    }
    std::unique_ptr<TPortSystem> CreateRemote() override {
        return std::make_unique<TPortSystemRemote>(FDispatcher);
    }

    bool FeedAvailable = true;
    bool LocalFails = false;
    std::string LocalName = "Local System";
    int UDPCreations = 0;
    int CallbackCreations = 0;

private:
    TMainThreadDispatcher& FDispatcher;
};

// A trace window that writes down what it is told, one line per call.
class TFakeWindow : public TPortWindow {
public:
    void SetColumnOption(int Option, bool On) override {
        Lines.push_back("Option " + std::to_string(Option) + (On ? " on" : " off"));
    }
    void ApplyDisplaySettings() override { Lines.push_back("ApplyDisplaySettings"); }
    bool HasSelection() override { return false; }
    bool CanSelectAll() override { return false; }
    void ClearLines() override { Lines.push_back("Clear"); }
    void CopySelection() override {}
    void SelectAllLines() override {}
    void AddServerStoppedLine() override { Lines.push_back("Stopped"); }
    void AddServerRestartedLine() override { Lines.push_back("Restarted"); }
    void AddEvent(const TPortMonitorEvent& Event) override {
        Lines.push_back(std::string(PortMessageKindShortName(Event.Kind)) + " " + Event.Text);
    }
    void AddDroppedEventsLine(uint64_t Count) override {
        Lines.push_back("Dropped " + std::to_string(Count));
    }
    void AddLaggedEventsLine(uint64_t Count, TDateTime First, TDateTime Last) override {
        Lines.push_back("Lagged " + std::to_string(Count) + " " +
                        FormatDateTime("hh:nn:ss", First) + "-" + FormatDateTime("hh:nn:ss", Last));
    }
    void ShowWindow() override { Lines.push_back("Show"); }

    std::vector<std::string> Lines;
};

// The main window as the shell sees it: records messages and owns the windows.
class TRecordingHost : public TShellHost {
public:
    void ShowWarning(const std::string& Text) override {
        Warnings.push_back(Text);
        if (OnWarning)
            OnWarning(); // as a modal box would, while the box is open
    }
    // The wait dialogs as "open <text>", "progress <index>/<count>", "close
    // <id>"; each open one's Cancel by its id.
    int OpenWaitDialog(const std::string& Message, const std::function<void()>& Cancel) override {
        WaitDialogs.push_back("open " + Message);
        WaitCancels[++LastWaitId] = Cancel;
        return LastWaitId;
    }
    void SetWaitProgress(int /*Id*/, int Index, int Count) override {
        WaitDialogs.push_back("progress " + std::to_string(Index) + "/" + std::to_string(Count));
    }
    void CloseWaitDialog(int Id) override {
        WaitDialogs.push_back("close " + std::to_string(Id));
        WaitCancels.erase(Id);
    }
    void ShowInformation(const std::string& Text) override { Informations.push_back(Text); }
    void ShowStatus(const std::string& Text) override { Statuses.push_back(Text); }
    TPortWindow* CreatePortWindow(TPort& Port, const std::string& Caption) override {
        Captions.push_back(Caption);
        auto Window = std::make_unique<TFakeWindow>();
        TFakeWindow* Result = Window.get();
        Windows[&Port] = std::move(Window);
        return Result;
    }
    void PlacePortWindow(TPort& Port, const TPortWindowPosition& Position) override {
        Placements[&Port] = Position;
    }
    void DestroyPortWindow(TPort& Port) override {
        const auto Found = Windows.find(&Port);
        ASSERT_NE(Found, Windows.end());
        std::unique_ptr<TFakeWindow> Window = std::move(Found->second);
        Windows.erase(Found);
        ++DestroyedWindows;
        if (Shell)
            Shell->PortWindowDestroyed(Window.get());
    }
    void LoggingStopped(const std::string& Message) override { LogFailures.push_back(Message); }
    // Writes down each text the wait window would show, as it changes.
    bool WaitForConnection(const std::function<std::string()>& Message,
                           const std::function<bool()>& Finished) override {
        const auto Look = [&] {
            if (std::string Text = Message(); WaitMessages.empty() || WaitMessages.back() != Text)
                WaitMessages.push_back(Text);
        };
        Look();
        return Wait && Wait([&] {
                   Look();
                   return Finished();
               });
    }
    void LinkStatusChanged(TPortSystem& System) override {
        LinkChanges.push_back(System.Name + ": " + LinkStatusText(System));
    }

    TFakeWindow* WindowOf(const TPort* Port) {
        const auto Found = Windows.find(Port);
        return Found == Windows.end() ? nullptr : Found->second.get();
    }

    TPortMonitorShell* Shell = nullptr;
    std::function<void()> OnWarning;
    std::vector<std::string> WaitDialogs;
    std::map<int, std::function<void()>> WaitCancels;
    int LastWaitId = 0;
    // Add System's wait for a link: the fixture pumps the dispatcher.
    std::function<bool(const std::function<bool()>& Finished)> Wait;
    std::vector<std::string> WaitMessages;
    std::vector<std::string> LinkChanges;
    std::vector<std::string> Warnings;
    std::vector<std::string> Informations;
    std::vector<std::string> Statuses;
    std::vector<std::string> Captions;
    std::vector<std::string> LogFailures;
    std::map<const TPort*, std::unique_ptr<TFakeWindow>> Windows;
    std::map<const TPort*, TPortWindowPosition> Placements;
    int DestroyedWindows = 0;
};

class ShellTest : public testing::Test {
protected:
    ShellTest() {
        Settings.AutoLoad->SetInteger(0);
        Settings.UseText->SetBoolean(false);
        auto OwnedFactory = std::make_unique<TScriptedFactory>(Dispatcher);
        Factory = OwnedFactory.get();
        Shell = std::make_unique<TPortMonitorShell>(Settings, Host, std::move(OwnedFactory),
                                                    [this] { return LogTime; });
        Host.Shell = Shell.get();
        Shell->AddObserver(Views);
        Host.Wait = [this](const std::function<bool()>& Finished) { return PumpUntil(Finished); };
    }
    ~ShellTest() override {
        // The tests' view callbacks refer to their own locals, gone by now.
        Views.Clear();
        Shell.reset();
        Dispatcher.ProcessPending();
    }

    // A scripted system added to the shell.
    TScriptedSystem& Add(const std::string& Name, int Ports = 2) {
        return static_cast<TScriptedSystem&>(
            Shell->AddSystem(std::make_unique<TScriptedSystem>(Dispatcher, Name, Ports)));
    }
    TPort& PortOf(TScriptedSystem& System, int Index) {
        TPort* Port = Shell->FindPort(System.Monitor->GetPort(Index));
        EXPECT_NE(Port, nullptr);
        return *Port;
    }
    TFakeWindow& Open(TPort& Port) {
        Shell->OpenPortWindow(Port, false);
        TFakeWindow* Window = Host.WindowOf(&Port);
        EXPECT_NE(Window, nullptr);
        Window->Lines.clear();
        return *Window;
    }
    void Post(TScriptedSystem& System, int Port, TPortMessageKind Kind, const std::string& Text) {
        System.Monitor->PostPortMessage(System.Monitor->GetPort(Port), Kind, Text, EventTime);
    }
    // Pumps until Done holds (with a deadline).
    bool PumpUntil(const std::function<bool()>& Done) { return Dispatcher.PumpUntil(Done, 20000); }

    TTempFolder Folder;
    THeadlessDispatcher Dispatcher;
    TSettingsCatalogue Settings{Folder.Path()};
    TRecordingHost Host;
    TScriptedFactory* Factory = nullptr;
    TDateTime LogTime = EncodeDateTime({2009, 7, 21, 14, 5, 9, 0});
    TDateTime EventTime = EncodeDateTime({2009, 7, 21, 14, 6, 1, 0});
    std::unique_ptr<TPortMonitorShell> Shell;
    TCallbackObserver Views;
};

} // namespace tessaline::test
