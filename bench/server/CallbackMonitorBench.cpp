// Port events through the server's callbacks: the server's components emit
// one port's text events as fast as they can; measured beside each other in
// the same run, a bare subscription on the bus that only counts the signals
// and the callback monitor delivering them as events to a pedThread listener.
// Needs a bus of its own: run it under dbus-run-session (its session bus then
// serves; TOLVA_BUS_ADDRESS names another).
#include "server/bus/ServerBusClient.h"
#include "server/bus/ServerBusNames.h"
#include "server/bus/TolvaPortMonitor.h"
#include "sim/ServerComponentsHost.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace tessaline {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int Events = 20000;
const std::string Text = "State - Playback!Message 3";

bool HaveBus() {
    return std::getenv("TOLVA_BUS_ADDRESS") || std::getenv("DBUS_SESSION_BUS_ADDRESS");
}

// Emits the events and waits until Count has them all (or stops growing).
void EmitAndAwait(TServerComponentsHost& Host, const std::atomic<int64_t>& Count,
                  benchmark::State& State) {
    const auto Started = Clock::now();
    for (int I = 0; I < Events; ++I)
        Host.EmitText(1, peiState, Text);
    auto LastChange = Clock::now();
    int64_t Seen = -1;
    while (Count.load() < Events) {
        if (Count.load() != Seen) {
            Seen = Count.load();
            LastChange = Clock::now();
        } else if (Clock::now() - LastChange > std::chrono::seconds(2))
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double Seconds = std::chrono::duration<double>(Clock::now() - Started).count();
    State.counters["per_second"] = benchmark::Counter(static_cast<double>(Count.load()) / Seconds);
    State.counters["lost"] = benchmark::Counter(static_cast<double>(Events - Count.load()));
}

void BM_BareSignalSubscription(benchmark::State& State) {
    if (!HaveBus()) {
        State.SkipWithError("no bus: run under dbus-run-session");
        return;
    }
    TServerComponentsHost Host(1, {});
    for (auto _ : State) {
        TServerBusClient Client(std::chrono::milliseconds(5000));
        std::atomic<int64_t> Count{0};
        const uint32_t Cookie = Client.Subscribe(std::string(ServerBus::PortPathPrefix) + "1",
                                                 ServerBus::StateEventsInterface,
                                                 [&](sdbus::Message&) { Count.fetch_add(1); });
        EmitAndAwait(Host, Count, State);
        Client.Unsubscribe(Cookie);
    }
}

void BM_CallbackMonitor(benchmark::State& State) {
    if (!HaveBus()) {
        State.SkipWithError("no bus: run under dbus-run-session");
        return;
    }
    TServerComponentsHost Host(1, {});
    for (auto _ : State) {
        TTolvaPortMonitorSettings Settings;
        Settings.ArbiterSource = BusArbiterSource();
        TTolvaPortMonitor Monitor(std::move(Settings));
        std::atomic<int64_t> Count{0};
        Monitor.OnEvent = [&](TCustomPortMonitor*, const TPortMonitorEvent&) {
            Count.fetch_add(1);
        };
        Monitor.SetDelivery(pedThread);
        Monitor.SetEnabled(true);
        Monitor.GetPort(0)->SetMessageKinds({pmkConversation});
        Monitor.GetPort(0)->SetEnabled(true);
        EmitAndAwait(Host, Count, State);
        Monitor.SetEnabled(false);
    }
}

BENCHMARK(BM_BareSignalSubscription)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CallbackMonitor)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tessaline

BENCHMARK_MAIN();
