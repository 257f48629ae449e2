// The UDP trace feed under a blast: one sender thread sends numbered
// datagrams over loopback as fast as it can. Measured beside each other in
// the same run: the raw rate (a bare receiver that only counts what its
// socket takes) and the monitor's rate (datagrams parsed, ordered by the
// jitter buffer, assembled and delivered as events to a pedThread listener).
// Counters: events (or datagrams) per second received and the share lost.
#include "platform/FormatString.h"
#include "platform/RegistryStore.h"
#include "platform/UdpSocket.h"
#include "server/TolvaUDPPortMonitor.h"
#include "server/TraceFeedKeys.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace tessaline {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int Datagrams = 200000;
constexpr int Ports = 100;

// The datagrams a busy server sends: conversation messages of every port.
std::vector<std::string> MakeDatagrams() {
    std::vector<std::string> Result;
    Result.reserve(Datagrams);
    for (int I = 0; I < Datagrams; ++I)
        Result.push_back(
            Format("%X|3|Port %d|*|State - Playback!Message %d", I + 1, I % Ports + 1, I % 7));
    return Result;
}

void Blast(uint16_t Port, const std::vector<std::string>& Items) {
    TUdpSocket Sender(0, TUdpScope::Loopback);
    for (const std::string& Item : Items)
        Sender.SendTo(Item.data(), Item.size(), "127.0.0.1", Port);
}

// Waits until Count stops growing for a while after the sender is done.
double AwaitQuiet(const std::atomic<int64_t>& Count, Clock::time_point Started,
                  Clock::time_point& LastChange) {
    int64_t Seen = -1;
    for (;;) {
        const int64_t Now = Count.load();
        if (Now != Seen) {
            Seen = Now;
            LastChange = Clock::now();
        } else if (Now >= Datagrams || Clock::now() - LastChange > std::chrono::milliseconds(300))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::chrono::duration<double>(LastChange - Started).count();
}

void Report(benchmark::State& State, int64_t Received, double Seconds) {
    State.counters["per_second"] = benchmark::Counter(static_cast<double>(Received) / Seconds);
    State.counters["lost_percent"] =
        benchmark::Counter(100.0 * static_cast<double>(Datagrams - Received) / Datagrams);
}

void BM_UdpFeedRawLoopback(benchmark::State& State) {
    const std::vector<std::string> Items = MakeDatagrams();
    for (auto _ : State) {
        TUdpSocket Receiver(0, TUdpScope::Loopback);
        std::atomic<int64_t> Count{0};
        std::atomic<bool> Stop{false};
        std::thread Reader([&] {
            char Buffer[2048];
            while (!Stop.load())
                if (Receiver.Receive(Buffer, sizeof Buffer, 50))
                    Count.fetch_add(1, std::memory_order_relaxed);
        });
        const auto Started = Clock::now();
        Blast(Receiver.Port(), Items);
        Clock::time_point Last;
        const double Seconds = AwaitQuiet(Count, Started, Last);
        Stop.store(true);
        Reader.join();
        Report(State, Count.load(), Seconds);
    }
}

void BM_UdpFeedMonitor(benchmark::State& State) {
    const std::vector<std::string> Items = MakeDatagrams();
    const std::filesystem::path Folder = std::filesystem::temp_directory_path() /
                                         Format("tsl-feed-bench-%d", static_cast<int>(getpid()));
    std::filesystem::create_directories(Folder);
    for (auto _ : State) {
        TRegistryStore Registry((Folder / "TolvaRegistry").string());
        Registry.WriteValue(TraceFeedKeys::ManagerKey, TraceFeedKeys::ExternalMonitor,
                            TRegistryValue::FromString("1"));
        TUDPPortMonitorSettings Settings;
        Settings.Registry = &Registry;
        Settings.PortCount = []() -> std::optional<int> { return Ports; };
        Settings.RegistryValueName = "FeedBench";
        TTolvaUDPPortMonitor Monitor(std::move(Settings));
        std::atomic<int64_t> Count{0};
        Monitor.OnEvent = [&](TCustomPortMonitor*, const TPortMonitorEvent&) {
            Count.fetch_add(1, std::memory_order_relaxed);
        };
        Monitor.SetDelivery(pedThread);
        Monitor.SetEnabled(true);
        for (int I = 0; I < Monitor.GetPortCount(); ++I) {
            Monitor.GetPort(I)->SetMessageKinds(TPortMessageKinds::All());
            Monitor.GetPort(I)->SetEnabled(true);
        }
        const auto Started = Clock::now();
        Blast(Monitor.ListenPort(), Items);
        Clock::time_point Last;
        const double Seconds = AwaitQuiet(Count, Started, Last);
        Monitor.SetEnabled(false);
        Report(State, Count.load(), Seconds);
        State.counters["dropped_by_queue"] =
            benchmark::Counter(static_cast<double>(Monitor.DroppedEventCount()));
    }
    std::filesystem::remove_all(Folder);
}

BENCHMARK(BM_UdpFeedRawLoopback)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UdpFeedMonitor)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tessaline
BENCHMARK_MAIN();
