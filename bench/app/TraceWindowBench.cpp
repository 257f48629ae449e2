// Fifty open port trace windows, shown and painting on the offscreen
// platform, fed by one port monitor of fifty ports with synchronised delivery
// through the Qt main-thread dispatcher. A source thread keeps the monitor's
// queue full (it waits while more than QueueHigh events are queued), so the
// windows take events at the highest rate they can.
// The floor, in the same run: the same windows fed by the main thread itself
// with rows built beforehand (no source, no monitor, no hand-over, no
// building of lines), in slices as long as a delivered batch may take.
// Counters: lines a second across all windows (and per second of the main
// thread's own processor time); the lateness of a 10 ms timer
// on the same event loop (p50, p99, max, in ms); for the memory run, the peak
// resident size after 1 and 5 million events (MaxWindowsTraces 2000).
// Find and filter: the fifty windows filled, each with its find bar open and
// filtering, while the source posts a steady 20,000 lines a second and a
// timer steps to the next match in one window after another; the same with
// the worst pattern known to a backtracking engine, (\w+\s?)+$, in every bar.
#include "app/PortWindow.h"
#include "app/QtMainThreadDispatcher.h"
#include "app/TraceFindBar.h"
#include "bench/support/Percentile.h"
#include "core/PortMonitorBase.h"
#include "prompts/PromptScannerBase.h"
#include "server/TolvaGeneral.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

using namespace tessaline;
using tessaline::bench::Percentile;

namespace {

constexpr int WindowCount = 50;
constexpr size_t QueueHigh = 20000;

class TBenchHost final : public TPortWindowHost {
public:
    TPortWindowSettings PortWindowSettings() override { return {}; }
    bool AutoScrollPaused() override { return false; }
    void OpenZoltStudio(const std::string&, const std::string&) override {}
    void ShowPrompt(const TPortWindowSource&, const std::string&, const std::string&,
                    bool) override {}
    void SelectPortInList(TCustomPortItem*) override {}
    void ShowWarning(const QString&) override {}
    void PortWindowDestroyed(TPortWindow*) override {}
};

class TBenchServer final : public TTolva {
public:
    bool IsInstalled() override { return true; }
    std::string GetStreamFilesPath() override { return "/srv/streams/"; }
};

// One call of a port, as a server reports it: eight events, nine lines.
void PostCall(TCustomPortMonitor& Monitor, TCustomPortItem* Port, int Call) {
    const TDateTime Time = Now();
    Monitor.PostNewCall(Port, Call % 24, "2005550" + std::to_string(Call % 1000), "5551234", "", 0,
                        1, Time);
    Monitor.PostPortMessage(Port, pmkConversation, "State - Greeting!Main Menu", Time);
    Monitor.PostPortMessage(Port, pmkConversation, "Prompt Name - /p/ENU/Greet01.wav", Time);
    Monitor.PostPortMessage(Port, pmkDisplay, "Line " + std::to_string(Call % 24) + " busy", Time);
    // Ends in a non-word character: the case a backtracking engine takes
    // longest over with the hostile pattern below.
    Monitor.PostPortMessage(Port, pmkApplication, "Menu choice 1: account balance requested.",
                            Time);
    Monitor.PostPortMessage(Port, pmkConversation, "Play $Stream - Intro", Time);
    Monitor.PostCallEnded(Port, Time);
    Monitor.PostPortMessage(Port, pmkDisplay, "Idle", Time);
}
constexpr int EventsPerCall = 8;
constexpr int LinesPerCall = 9;

double MainThreadCpuSeconds() {
    timespec Time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Time);
    return static_cast<double>(Time.tv_sec) + static_cast<double>(Time.tv_nsec) / 1e9;
}

double PeakRssMB() {
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return static_cast<double>(Usage.ru_maxrss) / 1024.0;
}

// The rows one call makes in a window, built once for the floor.
std::vector<TTraceEventLines> PrebuiltCall(TCustomPortItem* Port, const TPromptScannerBase& Prompts,
                                           TTolva& Server) {
    TCustomPortMonitor Monitor;
    Monitor.AddPort(std::make_unique<TCustomPortItem>());
    TCustomPortItem* Scratch = Monitor.GetPort(0);
    PostCall(Monitor, Scratch, 0);
    std::vector<TTraceEventLines> Rows;
    TPortMonitorEvent Event;
    while (Monitor.PopEvent(Event)) {
        Event.Port = Port;
        Rows.push_back(BuildTraceLines(Event, !Rows.empty(), {}, {&Prompts, true, &Server}));
    }
    return Rows;
}

enum class TFeed { Monitor, PrebuiltRows };

// The windows, their monitor and the source thread.
class TTraceBench {
public:
    explicit TTraceBench(int64_t EventLimit = -1, TFeed Feed = TFeed::Monitor)
        : FMonitor(&FDispatcher) {
        TPromptINIFile* INI = FScanner.AddINIFile("/p/ENU/Greetings.ini");
        INI->AddPrompt("/p/ENU/Greet01.wav", "Greet01", "Welcome to the voice mail system");
        FScanner.RebuildLookup();
        for (int I = 0; I < WindowCount; ++I) {
            auto Item = std::make_unique<TCustomPortItem>();
            Item->SetPortName("Port " + std::to_string(I + 1));
            Item->SetMessageKinds(TPortMessageKinds::All());
            TCustomPortItem* Port = FMonitor.AddPort(std::move(Item));
            TPortWindowSource Source{Port, &FScanner, &FServer, true, "Local"};
            auto Window = std::make_unique<TfrmPort>(FHost, Source);
            Window->setAttribute(Qt::WA_DeleteOnClose, false);
            Window->move((I % 10) * 60, (I / 10) * 60);
            Window->show();
            FWindows[Port] = Window.get();
            FOwned.push_back(std::move(Window));
            FPorts.push_back(Port);
        }
        FMonitor.OnEvent = [this](TCustomPortMonitor*, const TPortMonitorEvent& Event) {
            TfrmPort* Window = FWindows.at(Event.Port);
            const int Before = Window->Model().NodeCount();
            Window->AddEvent(Event);
            const int After = Window->Model().NodeCount();
            Lines += After >= Before ? After - Before : After; // a clear started afresh
            ++Delivered;
        };
        if (Feed == TFeed::PrebuiltRows) {
            FRows = PrebuiltCall(FPorts.front(), FScanner, FServer);
            FSourceDone = true;
            QObject::connect(&FFeeder, &QTimer::timeout, [this] { FeedRows(); });
            FFeeder.start(0);
            return;
        }
        FMonitor.SetDelivery(pedSynchronized);
        FSource = std::thread([this, EventLimit] { Produce(EventLimit); });
    }
    ~TTraceBench() {
        FStop = true;
        // Let the source finish its call while the main thread still serves it.
        while (!FSourceDone.load())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (FSource.joinable())
            FSource.join();
        FFeeder.stop();
        FMonitor.OnEvent = nullptr;
        FOwned.clear();
    }

    // Runs the real event loop for Ms, sampling a 10 ms timer's lateness.
    // CpuGaps: the main thread's own processor time between two ticks, which
    // is what held the timer up when the machine is not shared.
    void Run(int Ms, std::vector<double>& Lateness, std::vector<double>& CpuGaps) {
        QEventLoop Loop;
        QTimer Tick;
        Tick.setTimerType(Qt::PreciseTimer);
        Tick.setInterval(10);
        QElapsedTimer Clock;
        Clock.start();
        qint64 Last = Clock.nsecsElapsed();
        double LastCpu = MainThreadCpuSeconds();
        QObject::connect(&Tick, &QTimer::timeout, [&] {
            const qint64 Now = Clock.nsecsElapsed();
            const double NowCpu = MainThreadCpuSeconds();
            Lateness.push_back(std::max(0.0, static_cast<double>(Now - Last) / 1e6 - 10.0));
            CpuGaps.push_back((NowCpu - LastCpu) * 1000.0);
            Last = Now;
            LastCpu = NowCpu;
        });
        QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
        Tick.start();
        Loop.exec();
    }
    // Runs the event loop until Count events have been delivered.
    void RunUntilDelivered(int64_t Count) {
        while (Delivered < Count && !FSourceDone.load())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        while (Delivered < Count)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    uint64_t Dropped() { return FMonitor.DroppedEventCount(); }
    // The source posts LinesPerSecond lines a second from now on (0: unpaced).
    void Pace(double LinesPerSecond) { FCallsPerSecond = LinesPerSecond / LinesPerCall; }
    // Lines held by the windows together.
    int64_t HeldLines() const {
        int64_t Held = 0;
        for (const auto& Window : FOwned)
            Held += Window->Model().NodeCount();
        return Held;
    }
    // Every window's find bar open, looking for what Options say and filtering.
    void FindAndFilter(const TTraceFindOptions& Options) {
        for (const auto& Window : FOwned) {
            TTraceFindBar& Bar = Window->FindBar();
            Bar.Open();
            Bar.SetOptions(Options);
            Bar.SetFiltering(true);
        }
    }
    // Matches found in all windows together.
    int64_t Matches() const {
        int64_t Found = 0;
        for (const auto& Window : FOwned)
            Found += Window->FindBar().MatchCount();
        return Found;
    }
    // The next window steps to its next match.
    void FindNextInTurn() {
        FOwned[FNextFind]->FindBar().FindNext();
        FNextFind = (FNextFind + 1) % FOwned.size();
        ++Finds;
    }
    int64_t Finds = 0; // main thread only

    int64_t Lines = 0;     // main thread only
    int64_t Delivered = 0; // main thread only

private:
    // One slice of the floor: whole calls into the windows in turn for as
    // long as the monitor may hold the main thread with one batch.
    void FeedRows() {
        QElapsedTimer Slice;
        Slice.start();
        while (Slice.elapsed() < TCustomPortMonitor::BatchTimeLimitMs) {
            TfrmPort* Window = FWindows.at(FPorts[FNextWindow]);
            FNextWindow = (FNextWindow + 1) % FPorts.size();
            // The bound of AddEvent, at a call's start so a call is never cut.
            if (Window->Model().NodeCount() > TPortWindowSettings().MaxWindowsTraces)
                Window->ClearLines();
            for (const TTraceEventLines& Rows : FRows) {
                const int Before = Window->Model().NodeCount();
                Window->InsertLines(Rows, false);
                Lines += Window->Model().NodeCount() - Before;
                ++Delivered;
            }
        }
    }

    void Produce(int64_t EventLimit) {
        int64_t Posted = 0;
        // Paced calls: counted from when the pace was set.
        double PacedRate = 0;
        int64_t PacedCalls = 0;
        auto PaceStart = std::chrono::steady_clock::now();
        for (int Call = 0; !FStop.load(); ++Call) {
            for (TCustomPortItem* Port : FPorts) {
                while (FMonitor.QueuedEventCount() > QueueHigh && !FStop.load())
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                if (FStop.load() || (EventLimit >= 0 && Posted >= EventLimit))
                    break;
                PostCall(FMonitor, Port, Call);
                Posted += EventsPerCall;
                const double Rate = FCallsPerSecond.load();
                if (Rate != PacedRate) {
                    PacedRate = Rate;
                    PacedCalls = 0;
                    PaceStart = std::chrono::steady_clock::now();
                }
                if (Rate > 0)
                    std::this_thread::sleep_until(
                        PaceStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(++PacedCalls / Rate)));
            }
            if (EventLimit >= 0 && Posted >= EventLimit)
                break;
        }
        FSourceDone = true;
    }

    TBenchHost FHost;
    TPromptScannerBase FScanner;
    TBenchServer FServer;
    TQtMainThreadDispatcher FDispatcher;
    TCustomPortMonitor FMonitor;
    std::vector<TCustomPortItem*> FPorts;
    std::unordered_map<TCustomPortItem*, TfrmPort*> FWindows;
    std::vector<std::unique_ptr<TfrmPort>> FOwned;
    std::vector<TTraceEventLines> FRows; // the floor's one call, built once
    size_t FNextWindow = 0;
    size_t FNextFind = 0;
    QTimer FFeeder;
    std::atomic<double> FCallsPerSecond{0}; // 0: as fast as the windows take them
    std::atomic<bool> FStop{false};
    std::atomic<bool> FSourceDone{false};
    std::thread FSource;
};

void RunFiftyWindows(benchmark::State& State, TFeed Feed) {
    TTraceBench Bench(-1, Feed);
    std::vector<double> Lateness;
    std::vector<double> CpuGaps;
    Bench.Run(500, Lateness, CpuGaps); // warm-up: windows laid out, queue full
    Lateness.clear();
    CpuGaps.clear();
    const int64_t LinesBefore = Bench.Lines;
    const int64_t EventsBefore = Bench.Delivered;
    QElapsedTimer Clock;
    Clock.start();
    const double CpuBefore = MainThreadCpuSeconds();
    for (auto _ : State)
        Bench.Run(2000, Lateness, CpuGaps);
    const double Seconds = static_cast<double>(Clock.nsecsElapsed()) / 1e9;
    const double CpuSeconds = MainThreadCpuSeconds() - CpuBefore;
    // Under a shared, busy machine the main thread gets less than a core:
    // lines per second of its own processor time shows what it could do.
    State.counters["lines_per_main_cpu_s"] =
        static_cast<double>(Bench.Lines - LinesBefore) / CpuSeconds;
    State.counters["main_cpu_share"] = CpuSeconds / Seconds;
    State.counters["lines_per_s"] = static_cast<double>(Bench.Lines - LinesBefore) / Seconds;
    State.counters["events_per_s"] = static_cast<double>(Bench.Delivered - EventsBefore) / Seconds;
    State.counters["tick_late_p50_ms"] = Percentile(Lateness, 0.50);
    State.counters["tick_late_p99_ms"] = Percentile(Lateness, 0.99);
    State.counters["tick_late_max_ms"] = Percentile(Lateness, 1.0);
    State.counters["tick_gap_cpu_p50_ms"] = Percentile(CpuGaps, 0.50);
    State.counters["tick_gap_cpu_p99_ms"] = Percentile(CpuGaps, 0.99);
    State.counters["ticks"] = static_cast<double>(Lateness.size());
    State.counters["dropped"] = static_cast<double>(Bench.Dropped());
}
void BM_FiftyTraceWindows(benchmark::State& State) {
    RunFiftyWindows(State, TFeed::Monitor);
}
BENCHMARK(BM_FiftyTraceWindows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The floor of the figure above: the main thread's row work, flushes and
// painting alone.
void BM_FiftyTraceWindowsFloor(benchmark::State& State) {
    RunFiftyWindows(State, TFeed::PrebuiltRows);
}
BENCHMARK(BM_FiftyTraceWindowsFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Find and filter over fifty full windows while 20,000 lines a second
// arrive: a find-next every 20 ms, in one window after another. Its floor:
// the same windows and lines without a find bar (Find null).
void RunPacedWindows(benchmark::State& State, const TTraceFindOptions* Find) {
    TTraceBench Bench;
    std::vector<double> Lateness;
    std::vector<double> CpuGaps;
    // Filled first, as fast as the windows take lines: about 1500 each.
    while (Bench.HeldLines() < int64_t(WindowCount) * 1500)
        Bench.Run(200, Lateness, CpuGaps);
    Bench.Pace(20000);
    QTimer Finder;
    if (Find) {
        Bench.FindAndFilter(*Find);
        QObject::connect(&Finder, &QTimer::timeout, [&Bench] { Bench.FindNextInTurn(); });
        Finder.start(20);
    }
    Bench.Run(500, Lateness, CpuGaps);
    Lateness.clear();
    CpuGaps.clear();
    const int64_t LinesBefore = Bench.Lines;
    const int64_t FindsBefore = Bench.Finds;
    QElapsedTimer Clock;
    Clock.start();
    for (auto _ : State)
        Bench.Run(2000, Lateness, CpuGaps);
    const double Seconds = static_cast<double>(Clock.nsecsElapsed()) / 1e9;
    Finder.stop();
    State.counters["lines_per_s"] = static_cast<double>(Bench.Lines - LinesBefore) / Seconds;
    State.counters["finds_per_s"] = static_cast<double>(Bench.Finds - FindsBefore) / Seconds;
    State.counters["tick_late_p50_ms"] = Percentile(Lateness, 0.50);
    State.counters["tick_late_p99_ms"] = Percentile(Lateness, 0.99);
    State.counters["tick_late_max_ms"] = Percentile(Lateness, 1.0);
    State.counters["held_lines"] = static_cast<double>(Bench.HeldLines());
    State.counters["matches"] = static_cast<double>(Bench.Matches());
    State.counters["dropped"] = static_cast<double>(Bench.Dropped());
}
void BM_FiftyTraceWindowsFindFilter(benchmark::State& State) {
    TTraceFindOptions Find;
    Find.Pattern = QStringLiteral("balance");
    RunPacedWindows(State, &Find);
}
BENCHMARK(BM_FiftyTraceWindowsFindFilter)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
// Nested quantifiers anchored at the end: exponential in a backtracking
// engine on a line that ends in a non-word character.
void BM_FiftyTraceWindowsHostileFind(benchmark::State& State) {
    TTraceFindOptions Find;
    Find.Pattern = QStringLiteral("(\\w+\\s?)+$");
    Find.RegularExpression = true;
    RunPacedWindows(State, &Find);
}
BENCHMARK(BM_FiftyTraceWindowsHostileFind)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
void BM_FiftyTraceWindowsPacedFloor(benchmark::State& State) {
    RunPacedWindows(State, nullptr);
}
BENCHMARK(BM_FiftyTraceWindowsPacedFloor)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// One window of 1000 lines: the cost of one repaint of its visible lines, and
// of one flush of 20 new lines (the view lays all its lines out again).
struct TOneWindow {
    TOneWindow() {
        Port.SetMessageKinds(TPortMessageKinds::All());
        TPortWindowSource Source{&Port, nullptr, nullptr, true, "Local"};
        Window = std::make_unique<TfrmPort>(Host, Source);
        Window->setAttribute(Qt::WA_DeleteOnClose, false);
        Window->show();
        for (int I = 0; I < 1000; ++I)
            Add("Menu choice 1: account balance requested " + std::to_string(I));
        Window->FlushPendingLines();
        QCoreApplication::processEvents();
    }
    void Add(const std::string& Text) {
        TPortMonitorEvent Event;
        Event.Kind = pmkApplication;
        Event.Text = Text;
        Event.Port = &Port;
        Event.Time = 1.5;
        Window->AddEvent(Event);
    }
    TBenchHost Host;
    TCustomPortItem Port;
    std::unique_ptr<TfrmPort> Window;
};

void BM_TraceWindowRepaint(benchmark::State& State) {
    TOneWindow One;
    QWidget* Viewport = One.Window->Tree().viewport();
    for (auto _ : State)
        Viewport->repaint();
}
BENCHMARK(BM_TraceWindowRepaint)->Unit(benchmark::kMicrosecond);

void BM_TraceWindowFlush(benchmark::State& State) {
    TOneWindow One;
    for (auto _ : State) {
        State.PauseTiming();
        for (int I = 0; I < 20; ++I)
            One.Add("State - Greeting!Main Menu");
        if (One.Window->Model().NodeCount() > 1900)
            One.Window->ClearLines();
        State.ResumeTiming();
        One.Window->FlushPendingLines();
    }
}
BENCHMARK(BM_TraceWindowFlush)->Unit(benchmark::kMicrosecond);

// Typing the hostile pattern key by key into the find bar of one window of
// 2,000 lines of about 60 characters ending in ".", each key's work running
// to its end: the lateness of a 1 ms timer on the same loop is the longest
// the main thread was held (a backtracking engine takes about 100 s a key).
void BM_TraceWindowHostileTyping(benchmark::State& State) {
    TOneWindow One;
    for (int I = 0; I < 1000; ++I)
        One.Add("Menu choice 1: account balance requested for caller 2005550.");
    One.Window->FlushPendingLines();
    TTraceFindBar& Bar = One.Window->FindBar();
    Bar.Open();
    std::vector<double> Lateness;
    QElapsedTimer Clock;
    qint64 Last = 0;
    QTimer Tick;
    Tick.setTimerType(Qt::PreciseTimer);
    Tick.setInterval(1);
    QObject::connect(&Tick, &QTimer::timeout, [&] {
        const qint64 Now = Clock.nsecsElapsed();
        Lateness.push_back(std::max(0.0, static_cast<double>(Now - Last) / 1e6 - 1.0));
        Last = Now;
    });
    const QString Pattern = QStringLiteral("(\\w+\\s?)+$");
    for (auto _ : State) {
        Bar.SetOptions({QString(), false, false, true});
        Clock.start();
        Last = 0;
        Tick.start();
        for (const QChar Key : Pattern) {
            Bar.PatternBox().insert(QString(Key));
            while (Bar.Busy())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        Tick.stop();
    }
    State.counters["tick_late_p50_ms"] = Percentile(Lateness, 0.50);
    State.counters["tick_late_p99_ms"] = Percentile(Lateness, 0.99);
    State.counters["tick_late_max_ms"] = Percentile(Lateness, 1.0);
    State.counters["lines"] = static_cast<double>(One.Window->Model().NodeCount());
    State.counters["matches"] = static_cast<double>(Bar.MatchCount());
}
BENCHMARK(BM_TraceWindowHostileTyping)->Unit(benchmark::kMillisecond)->Iterations(5);

// Peak resident size after 1 and 5 million events through the same windows.
void BM_FiftyTraceWindowsMemory(benchmark::State& State) {
    for (auto _ : State) {
        const double Start = PeakRssMB();
        TTraceBench Bench(5'000'000);
        Bench.RunUntilDelivered(1'000'000);
        const double After1M = PeakRssMB();
        Bench.RunUntilDelivered(5'000'000);
        const double After5M = PeakRssMB();
        State.counters["rss_start_MB"] = Start;
        State.counters["rss_peak_1M_MB"] = After1M;
        State.counters["rss_peak_5M_MB"] = After5M;
        State.counters["dropped"] = static_cast<double>(Bench.Dropped());
    }
}
BENCHMARK(BM_FiftyTraceWindowsMemory)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
