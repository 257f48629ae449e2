// A running scripted system around the monitor most such tests want: one
// whose trace switches write down what ran and on which thread, and which may
// refuse them. Used by the shell's tests and by the main window's, which put
// it behind their factories.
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

using TTraceSystem = TMonitorSystem<TTraceMonitor>;

} // namespace tessaline::test
