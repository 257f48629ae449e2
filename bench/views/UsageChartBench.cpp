// The usage chart of 10 systems with 24 ports each on the offscreen
// platform: the cost of one tick (a sample of every system, the window
// scrolled, the changed steps handed to the chart and, when shown, the chart
// painted) with a full ten-minute window against the same tick with an empty
// one, its floor. Arguments: the seconds of history before the measured tick
// (0 or 600), whether the chart is shown, and the lag of every other system
// (its samples then fill in steps already drawn). Counter: paints of the
// chart a tick.
#include "appcore/PortSystem.h"
#include "core/PortItemBase.h"
#include "core/PortMonitorBase.h"
#include "platform/DateTime.h"
#include "views/RealTimeMonitor.h"

#include <QApplication>
#include <QChartView>
#include <QEvent>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace tessaline;

namespace {

constexpr int SystemCount = 10;
constexpr int PortsPerSystem = 24;
constexpr TDateTime Second = 1.0 / 86400;

// Counts the chart's paints.
class TPaintCounter final : public QObject {
public:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Paint)
            ++Paints;
        return QObject::eventFilter(Watched, Event);
    }
    int64_t Paints = 0;
};

class TChartBench {
public:
    TChartBench(int History, bool Shown, int64_t LagMs)
        : FChart(nullptr, [this] { return FClock; }) {
        FChart.UpdateTimer().stop();
        for (int S = 0; S < SystemCount; ++S) {
            auto Monitor = std::make_unique<TCustomPortMonitor>(nullptr);
            for (int P = 0; P < PortsPerSystem; ++P) {
                auto Item = std::make_unique<TCustomPortItem>();
                Item->SetPortName("Port " + std::to_string(P + 1));
                FItems.push_back(Monitor->AddPort(std::move(Item)));
            }
            auto System = std::make_unique<TPortSystem>();
            System->Name = "System " + std::to_string(S + 1);
            System->Monitor = Monitor.get();
            System->BehindMs = S % 2 == 1 ? LagMs : 0;
            FChart.AddSystemSeries(*System);
            FMonitors.push_back(std::move(Monitor));
            FSystems.push_back(std::move(System));
        }
        FChart.RecalcPortAxis();
        FChart.resize(900, 220);
        if (Shown)
            FChart.show();
        FChart.ChartView()->viewport()->installEventFilter(&FPaints);
        for (int I = 0; I < History; ++I)
            Tick();
        Settle();
    }
    // What building the chart left for the event loop (layouts, polish,
    // objects to delete) is done before the measured tick.
    static void Settle() {
        for (int Pass = 0; Pass < 3; ++Pass) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    ~TChartBench() { FChart.ChartView()->viewport()->removeEventFilter(&FPaints); }

    // One second on: some ports turn busy or idle, the chart ticks, and the
    // event loop paints what it drew.
    void Tick() {
        FClock += Second;
        for (int Turn = 0; Turn < 7; ++Turn) {
            FNext = (FNext + 97) % FItems.size();
            FItems[FNext]->SetIdle(!FItems[FNext]->GetIdle());
        }
        FChart.Tick();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    int64_t Paints() const { return FPaints.Paints; }
    size_t Columns() const { return FChart.Data().Columns().size(); }

private:
    TDateTime FClock = EncodeDateTime({2026, 3, 4, 10, 0, 0, 0});
    std::vector<std::unique_ptr<TCustomPortMonitor>> FMonitors;
    std::vector<std::unique_ptr<TPortSystem>> FSystems;
    std::vector<TCustomPortItem*> FItems;
    size_t FNext = 0;
    TfrmRealTimeMonitor FChart;
    TPaintCounter FPaints;
};

void BM_UsageChartTick(benchmark::State& State) {
    const int History = static_cast<int>(State.range(0));
    const bool Shown = State.range(1) != 0;
    const int64_t LagMs = State.range(2);
    auto Bench = std::make_unique<TChartBench>(History, Shown, LagMs);
    int64_t Paints = 0;
    size_t Columns = 0;
    for (auto _ : State) {
        if (History == 0) {
            // The floor stays empty: a fresh chart for every tick.
            State.PauseTiming();
            Bench.reset();
            Bench = std::make_unique<TChartBench>(History, Shown, LagMs);
            State.ResumeTiming();
        }
        const int64_t Before = Bench->Paints();
        Bench->Tick();
        Paints += Bench->Paints() - Before;
        Columns = Bench->Columns();
    }
    State.counters["paints_per_tick"] =
        static_cast<double>(Paints) / static_cast<double>(State.iterations());
    State.counters["columns"] = static_cast<double>(Columns);
}
BENCHMARK(BM_UsageChartTick)
    ->Args({0, 1, 0})
    ->Args({600, 1, 0})
    ->Args({600, 1, 5000})
    ->Args({0, 0, 0})
    ->Args({600, 0, 0})
    ->ArgNames({"history_s", "shown", "lag_ms"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(200);

} // namespace
