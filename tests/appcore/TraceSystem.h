// A running scripted system around a monitor of the test's own kind, and the
// monitor most such tests want: one whose trace switches write down what ran
// and on which thread, and which may refuse them. Used by the shell's tests
// and by the main window's, which put it behind their factories.
#pragma once

#include "ShellTestSupport.h"

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tessaline::test {

class TTraceMonitor : public TScriptedMonitor {
public:
    // Refusal, when given, is the error every trace switch raises.
    TTraceMonitor(TMainThreadDispatcher& Dispatcher, int Ports, std::string Refusal = {})
        : TScriptedMonitor(Dispatcher, Ports), FRefusal(std::move(Refusal)) {}
    // The command thread calls the overrides below: it ends first.
    ~TTraceMonitor() override { ShutdownGenerator(); }

    void EnableTraces() override { Switch("on"); }
    void DisableTraces() override { Switch("off"); }

    // How often the traces were switched on.
    int SwitchedOn() {
        int Count = 0;
        for (const auto& [What, Thread] : Switches.Get())
            Count += What == "on" ? 1 : 0;
        return Count;
    }

    // "on" or "off", with the thread it ran on.
    TAwaiter<std::vector<std::pair<std::string, std::thread::id>>> Switches;

private:
    void Switch(const std::string& What) {
        Switches.Change([&](auto& List) { List.emplace_back(What, std::this_thread::get_id()); });
        if (!FRefusal.empty())
            throw Exception(FRefusal);
    }
    const std::string FRefusal;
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

using TTraceSystem = TMonitorSystem<TTraceMonitor>;

} // namespace tessaline::test
