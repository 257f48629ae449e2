// The port list of 10 systems with 100 ports each, shown and painting on the
// offscreen platform, while the event loop hands it port events as fast as it
// can: bursts of Burst events per pass of the loop, each stored in its port
// (DispatchEvent) and reported to the list (PortChanged), as the shell does
// for every event. Every fourth event of a port is "Idle", so "By Activity"
// has ports turning idle and busy all the time.
// Counters: PortChanged calls a second; the lateness of a 10 ms timer on the
// same event loop (p50, p99, max, in ms); flushes (dataChanged signals) and
// paints of the grid a second. Argument: the order (0 By System/Port,
// 1 By Activity).
#include "appcore/PortMonitorShell.h"
#include "bench/support/Percentile.h"
#include "core/PortItemBase.h"
#include "core/PortMonitorBase.h"
#include "settings/ConfigurationStore.h"
#include "settings/SettingsCatalogue.h"
#include "views/PortList.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTableView>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace tessaline;
using tessaline::bench::Percentile;

namespace {

constexpr int SystemCount = 10;
constexpr int PortsPerSystem = 100;

class TBenchHost final : public TShellHost {
public:
    void ShowWarning(const std::string&) override {}
    void ShowInformation(const std::string&) override {}
    TPortWindow* CreatePortWindow(TPort&, const std::string&) override { return nullptr; }
    void PlacePortWindow(TPort&, const TPortWindowPosition&) override {}
    void DestroyPortWindow(TPort&) override {}
};

class TNoSystems final : public TPortSystemFactory {
public:
    bool LocalFeedAvailable() override { return false; }
    std::unique_ptr<TPortSystem> CreateLocalUDP() override { return nullptr; }
    std::unique_ptr<TPortSystem> CreateLocal() override { return nullptr; }
    std::unique_ptr<TPortSystem> CreateRemote() override { return nullptr; }
};

// Counts the grid's paints.
class TPaintCounter final : public QObject {
public:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Paint)
            ++Paints;
        return QObject::eventFilter(Watched, Event);
    }
    int64_t Paints = 0;
};

std::string TempDataFolder() {
    std::string Pattern = (std::filesystem::temp_directory_path() / "portlist-bench-XXXXXX");
    if (!mkdtemp(Pattern.data()))
        std::abort();
    return Pattern;
}

class TPortListBench {
public:
    TPortListBench(int Order, int Burst)
        : FBurst(Burst), FFolder(TempDataFolder()), FSettings(FFolder),
          FShell(FSettings, FHost, std::make_unique<TNoSystems>()), FList(FShell, FHost, FStore) {
        AttachPortList(FShell, FList);
        for (int S = 0; S < SystemCount; ++S) {
            auto System = std::make_unique<TPortSystem>();
            System->Name = "System " + std::to_string(S + 1);
            System->IsLocal = S == 0;
            auto Monitor = std::make_unique<TCustomPortMonitor>(nullptr);
            for (int P = 0; P < PortsPerSystem; ++P) {
                auto Item = std::make_unique<TCustomPortItem>();
                Item->SetPortName("Port " + std::to_string(P + 1));
                TCustomPortItem* Added = Monitor->AddPort(std::move(Item));
                auto Port = std::make_unique<TPort>();
                Port->Item = Added;
                Port->System = System.get();
                FList.AddPort(*Port);
                FPorts.push_back(std::move(Port));
            }
            System->Monitor = Monitor.get();
            FMonitors.push_back(std::move(Monitor));
            FSystems.push_back(std::move(System));
        }
        FList.SortBox().setCurrentIndex(Order);
        FList.resize(300, 700);
        FList.show();
        FList.Grid().viewport()->installEventFilter(&FPaints);
        QObject::connect(&FList.Model(), &QAbstractItemModel::dataChanged, [this] { ++Flushes; });
    }
    ~TPortListBench() {
        DetachPortList(FShell, FList);
        std::error_code Ignored;
        std::filesystem::remove_all(FFolder, Ignored);
    }

    // Runs the real event loop for Ms: bursts of events on every pass, and a
    // 10 ms timer whose lateness is sampled.
    void Run(int Ms, std::vector<double>& Lateness) {
        QEventLoop Loop;
        QTimer Feed;
        Feed.setInterval(0);
        QObject::connect(&Feed, &QTimer::timeout, [this] { FeedBurst(); });
        QTimer Tick;
        Tick.setTimerType(Qt::PreciseTimer);
        Tick.setInterval(10);
        QElapsedTimer Clock;
        Clock.start();
        qint64 Last = Clock.nsecsElapsed();
        QObject::connect(&Tick, &QTimer::timeout, [&] {
            const qint64 Now = Clock.nsecsElapsed();
            Lateness.push_back(std::max(0.0, static_cast<double>(Now - Last) / 1e6 - 10.0));
            Last = Now;
        });
        QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
        Feed.start();
        Tick.start();
        Loop.exec();
    }

    int64_t Calls = 0;
    int64_t Flushes = 0;
    int64_t Paints() const { return FPaints.Paints; }

private:
    void FeedBurst() {
        for (int I = 0; I < FBurst; ++I) {
            // Ports in a scattered order, so that changed rows are not adjacent.
            FNext = (FNext + 389) % FPorts.size();
            TPort& Port = *FPorts[FNext];
            TPortMonitorEvent Event;
            Event.Kind = pmkDisplay;
            Event.Port = Port.Item;
            Event.Time = 0;
            Event.Text = (++FSerial % 4 == 0) ? "Idle" : "Line " + std::to_string(FSerial % 97);
            Port.Item->GetMonitor()->DispatchEvent(Event);
            FList.PortChanged(Port);
            ++Calls;
        }
    }

    const int FBurst;
    std::string FFolder;
    TSettingsCatalogue FSettings;
    TBenchHost FHost;
    TConfigurationStore FStore;
    TPortMonitorShell FShell;
    TfrmPortList FList;
    TPaintCounter FPaints;
    std::vector<std::unique_ptr<TCustomPortMonitor>> FMonitors;
    std::vector<std::unique_ptr<TPortSystem>> FSystems;
    std::vector<std::unique_ptr<TPort>> FPorts;
    size_t FNext = 0;
    int64_t FSerial = 0;
};

void BM_PortList1000Ports(benchmark::State& State) {
    TPortListBench Bench(static_cast<int>(State.range(0)), static_cast<int>(State.range(1)));
    std::vector<double> Lateness;
    Bench.Run(500, Lateness); // warm-up: laid out and painted once
    Lateness.clear();
    const int64_t CallsBefore = Bench.Calls;
    const int64_t FlushesBefore = Bench.Flushes;
    const int64_t PaintsBefore = Bench.Paints();
    QElapsedTimer Clock;
    Clock.start();
    for (auto _ : State)
        Bench.Run(2000, Lateness);
    const double Seconds = static_cast<double>(Clock.nsecsElapsed()) / 1e9;
    State.counters["portchanged_per_s"] = static_cast<double>(Bench.Calls - CallsBefore) / Seconds;
    State.counters["datachanged_per_s"] =
        static_cast<double>(Bench.Flushes - FlushesBefore) / Seconds;
    State.counters["paints_per_s"] = static_cast<double>(Bench.Paints() - PaintsBefore) / Seconds;
    State.counters["tick_late_p50_ms"] = Percentile(Lateness, 0.50);
    State.counters["tick_late_p99_ms"] = Percentile(Lateness, 0.99);
    State.counters["tick_late_max_ms"] = Percentile(Lateness, 1.0);
    State.counters["ticks"] = static_cast<double>(Lateness.size());
}
BENCHMARK(BM_PortList1000Ports)
    ->Args({0, 100})
    ->Args({1, 100})
    ->Args({1, 1})
    ->Args({0, 0})
    ->ArgNames({"by_activity", "burst"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
