// The whole application under a site's load: the real main window
// (TfrmPortMonitor with its docked system list, port list and usage chart, and
// whatever else it shows by default), offscreen, with its data folder, the
// registry store and the server bus pointed into a scratch folder, watching N
// simulated remote systems of 96 ports each. Each system is a simulated tool
// server in this process on 127.0.0.1, making R/N events a second at its own
// clock; the window connects them the way "--connect" does (its start-up step
// opens them in the background) through the real tool-server client. With W
// trace windows open as well (spread over the systems' ports).
//
//   BM_SiteLoad/systems:N/rate:R/windows:W       the window as it opens
//   BM_SiteLoadFloor/systems:N/rate:R/windows:W  the same with the system
//       list, port list, usage chart and audio/text panels hidden (their
//       View check marks off): what is left without them
//
// One benchmark run builds the site, waits until every system is up with its
// ports, lets it settle for 2 s, then runs the real event loop for
// TESSALINE_SITE_SECONDS (default 20; 300 for a long run) and reports:
//   delivered_per_s   events a second that reached the main thread (a shell
//                     observer's PortEvent); offered_per_s: events the
//                     servers made (a call's end is one notification and no
//                     event, so the two differ a little when all keeps up)
//   main_cpu_us_per_event  the main thread's own processor time per event
//                     (CLOCK_THREAD_CPUTIME_ID), and main_cpu_share of a core;
//                     main_system_share_of_cpu: the part of it spent in the
//                     kernel (/proc/thread-self/stat); main_wakeups_per_s and
//                     events_per_wakeup: how often its event loop slept and
//                     was woken (voluntary context switches), which the
//                     per-event figure pays for when events come one by one
//   tick_late_p99_ms  lateness of a 10 ms timer on the same event loop
//   age_p50_ms, age_p99_ms, age_max_ms  now minus the event's Arrived (when
//                     the client's monitor took it in) as it reaches the main
//                     thread; age_first_ms / age_last_ms: mean age over the
//                     first and the last fifth of the run; lag_grew is 1 when
//                     the last is more than 500 ms above the first
//   behind_start_ms, behind_end_ms  the largest BehindMs of the systems (the
//                     shell's periodic check) at the start and at the end
//   rss_start_MB, rss_end_MB  VmRSS at the start and at the end of the run;
//                     rss_first_MB_per_min, rss_last_MB_per_min: its growth
//                     over the first and the last fifth (a second apart)
//   loadavg_1m        the machine's load average at the end; setup_s: how
//                     long the site took to come up with its windows
//   sim_dropped, client_dropped  notifications the servers dropped for a
//                     client that did not read in time; events the client's
//                     monitors dropped (the shell's total)
// The servers share the machine's cores with the application, as a site's
// servers would not: the wall-clock figures follow the share of the cores the
// main thread gets, while its processor time per event does not.
//
// Run (release build; each run builds a fresh site, a few seconds):
//   build/release/bench/app/bench_app_site --benchmark_repetitions=5
//   TESSALINE_SITE_SECONDS=300 build/release/bench/app/bench_app_site
//       --benchmark_filter='BM_SiteLoad/systems:10/'   (one command line)
// One other case instead of the listed ones: TESSALINE_SITE_CASE=N,R,W.
// The main thread's instructions per event, the timed part only (the
// "delivered" counter is the events; two rates apart give the cost of one
// more event without the fixed cost of the timers):
//   TESSALINE_SITE_CASE=10,400,0 TESSALINE_SITE_SECONDS=10 valgrind
//       --tool=callgrind --separate-threads=yes --toggle-collect='*MeasuredRun*'
//       build/release/bench/app/bench_app_site --benchmark_filter='BM_SiteLoad/'
// Nothing of the user's is read or written: XDG_DATA_HOME, XDG_CONFIG_HOME,
// TOLVA_REGISTRY and TOLVA_BUS_ADDRESS point into a scratch folder removed at
// the end, TESSALINE_HISTORY is unset, and every link is on 127.0.0.1.
#include "app/MainActions.h"
#include "app/MainWindow.h"
#include "appcore/PortSystemFactory.h"
#include "appcore/PortSystemRemote.h"
#include "appcore/ShellObserver.h"
#include "bench/support/Percentile.h"
#include "core/PortMonitorEvent.h"
#include "platform/Exception.h"
#include "sim/SimToolServer.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

using namespace tessaline;
using tessaline::bench::Percentile;

namespace {

constexpr int PortsPerSystem = 96;
constexpr int SettleMs = 2000;
constexpr int TickMs = 10;
// A site whose systems are not all up by then has a fault, not a slow start.
constexpr int UpLimitMs = 180000;

double MainThreadCpuSeconds() {
    timespec Time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Time);
    return static_cast<double>(Time.tv_sec) + static_cast<double>(Time.tv_nsec) / 1e9;
}

// The calling thread's user and system processor time in seconds (clock
// ticks, 10 ms apart): how much of its time goes to the kernel (wake-ups,
// polls, socket and timer calls) rather than to its own code.
std::pair<double, double> ThreadUserSystemSeconds() {
    std::ifstream Stat("/proc/thread-self/stat");
    std::string Text((std::istreambuf_iterator<char>(Stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which may hold spaces, in brackets.
    const size_t Close = Text.rfind(')');
    if (Close == std::string::npos)
        return {0, 0};
    std::istringstream Fields(Text.substr(Close + 2));
    std::string Field;
    double User = 0;
    double System = 0;
    // State is field 3; utime and stime are fields 14 and 15.
    for (int Index = 3; Index <= 15 && Fields >> Field; ++Index) {
        if (Index == 14)
            User = std::strtod(Field.c_str(), nullptr);
        else if (Index == 15)
            System = std::strtod(Field.c_str(), nullptr);
    }
    const auto Ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return {User / Ticks, System / Ticks};
}

// How often the calling thread went to sleep and was woken: each time its
// event loop waited for work.
double ThreadWakeUps() {
    std::ifstream Status("/proc/thread-self/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::strtod(Line.c_str() + 24, nullptr);
    return 0;
}

double ResidentMB() {
    std::ifstream Status("/proc/self/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind("VmRSS:", 0) == 0)
            return std::strtod(Line.c_str() + 6, nullptr) / 1024.0; // kB
    return 0;
}

// The machine's one-minute load average: the runs share it with other work.
double LoadAverage() {
    std::ifstream Load("/proc/loadavg");
    double OneMinute = 0;
    Load >> OneMinute;
    return OneMinute;
}

int SiteSeconds() {
    const char* Value = std::getenv("TESSALINE_SITE_SECONDS");
    const int Seconds = Value ? std::atoi(Value) : 0;
    return Seconds > 0 ? Seconds : 20;
}

// The process's scratch folder, made before anything reads the environment
// and removed at exit; each site gets a fresh data folder inside it, so no
// run finds the systems a former one saved.
class TScratch {
public:
    TScratch() {
        std::string Pattern = (std::filesystem::temp_directory_path() / "tsl-site.XXXXXX").string();
        if (::mkdtemp(Pattern.data()) == nullptr)
            std::abort(); // nowhere safe to put the data folder
        FRoot = Pattern;
        ::setenv("XDG_CONFIG_HOME", (FRoot / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (FRoot / "data").c_str(), 1);
        ::setenv("TOLVA_REGISTRY", (FRoot / "TolvaRegistry").c_str(), 1);
        ::setenv("TOLVA_BUS_ADDRESS", ("unix:path=" + (FRoot / "no-bus").string()).c_str(), 1);
        ::unsetenv("TESSALINE_HISTORY");
    }
    ~TScratch() {
        std::error_code Ignored;
        std::filesystem::remove_all(FRoot, Ignored);
    }
    TScratch(const TScratch&) = delete;
    TScratch& operator=(const TScratch&) = delete;

    // A fresh, empty data folder for the next main window.
    void FreshDataFolder() {
        std::error_code Ignored;
        std::filesystem::remove_all(FRoot / "data", Ignored);
        std::filesystem::create_directories(FRoot / "data", Ignored);
    }

private:
    std::filesystem::path FRoot;
};
TScratch Scratch;

// Remote systems as the application makes them; no server on this machine,
// as on a desk that watches a site from afar.
class TRemoteOnlyFactory final : public TPortSystemFactory {
public:
    explicit TRemoteOnlyFactory(TMainThreadDispatcher& Dispatcher) : FDispatcher(Dispatcher) {}
    bool LocalFeedAvailable() override { return false; }
    std::unique_ptr<TPortSystem> CreateLocalUDP() override { throw Exception("No local server"); }
    std::unique_ptr<TPortSystem> CreateLocal() override { throw Exception("No local server"); }
    std::unique_ptr<TPortSystem> CreateRemote() override {
        return std::make_unique<TPortSystemRemote>(FDispatcher);
    }

private:
    TMainThreadDispatcher& FDispatcher;
};

// Ages in microseconds, in buckets 2% apart: percentiles over any run length
// in a few kilobytes, so the figure does not move the resident size.
class TAgeHistogram {
public:
    void Add(double Us) {
        const double Clamped = std::max(Us, 1.0);
        const auto Index = static_cast<size_t>(std::log(Clamped) / std::log(Step));
        ++FCounts[std::min(Index, FCounts.size() - 1)];
        ++FTotal;
        FMax = std::max(FMax, Us);
    }
    // In milliseconds, the bucket's upper edge.
    double Percentile(double P) const {
        if (FTotal == 0)
            return 0;
        const auto Wanted = static_cast<uint64_t>(std::ceil(P * static_cast<double>(FTotal)));
        uint64_t Seen = 0;
        for (size_t I = 0; I < FCounts.size(); ++I) {
            Seen += FCounts[I];
            if (Seen >= std::max<uint64_t>(Wanted, 1))
                return std::min(std::pow(Step, static_cast<double>(I + 1)), FMax) / 1000.0;
        }
        return FMax / 1000.0;
    }
    double MaxMs() const { return FMax / 1000.0; }

private:
    static constexpr double Step = 1.02;
    std::array<uint64_t, 1400> FCounts{}; // up to about 10^12 us
    uint64_t FTotal = 0;
    double FMax = 0;
};

// Follows the shell from the main thread: the ports as they are adopted, and
// every event as it reaches the main thread.
class TSiteObserver final : public TShellObserver {
public:
    void AddPort(TPort& Port) override { Ports.push_back(&Port); }
    void PortEvent(TPort&, const TPortMonitorEvent& Event) override {
        ++Delivered;
        if (!Measuring || Event.Arrived == 0)
            return;
        const double AgeUs = static_cast<double>(PortEventClockNs() - Event.Arrived) / 1000.0;
        Ages.Add(AgeUs);
        AgeSumMs += AgeUs / 1000.0;
        ++AgeCount;
    }
    void SystemForgotten(TPortSystem& System) override {
        std::erase_if(Ports, [&](TPort* Port) { return Port->System == &System; });
    }

    std::vector<TPort*> Ports;
    int64_t Delivered = 0;
    bool Measuring = false;
    TAgeHistogram Ages;
    double AgeSumMs = 0; // since the last look of the run's slices
    int64_t AgeCount = 0;
};

// The servers, the main window and its observer, in the order they go.
class TSite {
public:
    TSite(int Systems, double Rate) {
        Scratch.FreshDataFolder();
        std::vector<TOpenSystemEntry> Connect;
        for (int I = 0; I < Systems; ++I) {
            TSimServerSettings Settings;
            Settings.PortCount = PortsPerSystem;
            Settings.EventsPerSecond = Rate / Systems;
            Settings.Seed = static_cast<uint64_t>(I + 1);
            Settings.OnPortEvent = [this](int32_t, const TPortMonitorEvent&) {
                FOffered.fetch_add(1, std::memory_order_relaxed);
            };
            FServers.push_back(std::make_unique<TSimToolServer>(Settings));
            FServers.back()->Start();
            Connect.push_back({"Site " + std::to_string(I + 1), "127.0.0.1",
                               FServers.back()->Port(), Settings.UserName, Settings.Password});
        }
        Window = std::make_unique<TfrmPortMonitor>([](TMainThreadDispatcher& Dispatcher) {
            return std::make_unique<TRemoteOnlyFactory>(Dispatcher);
        });
        // A modal box would stop the run; what it would have said is counted.
        Window->MessageSink = [this](QMessageBox::Icon, const QString&) { ++Messages; };
        Window->ConnectAtStartup = std::move(Connect);
        Window->Shell().AddObserver(Observer);
        Window->show(); // the start-up step follows 100 ms later, as in the program
    }
    ~TSite() {
        Window->close();
        Window.reset();
        FServers.clear();
    }
    TSite(const TSite&) = delete;
    TSite& operator=(const TSite&) = delete;

    // Runs the event loop until every system is up with all its ports.
    bool WaitUntilUp() {
        const size_t Wanted = FServers.size() * PortsPerSystem;
        QElapsedTimer Clock;
        Clock.start();
        while (Clock.elapsed() < UpLimitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            const std::vector<TPortSystem*> Systems = Window->Shell().Systems();
            const bool AllUp =
                Systems.size() == FServers.size() &&
                std::all_of(Systems.begin(), Systems.end(), [](const TPortSystem* System) {
                    return System->LinkState == TLinkState::Up;
                });
            if (AllUp && Observer.Ports.size() >= Wanted)
                return true;
        }
        return false;
    }

    // Count trace windows, spread over the systems and over each one's ports.
    void OpenTraceWindows(int Count) {
        std::unordered_map<const TPortSystem*, std::vector<TPort*>> BySystem;
        for (TPort* Port : Observer.Ports)
            BySystem[Port->System].push_back(Port);
        const std::vector<TPortSystem*> Systems = Window->Shell().Systems();
        for (int I = 0; I < Count; ++I) {
            const std::vector<TPort*>& Ports = BySystem[Systems[size_t(I) % Systems.size()]];
            const size_t Round = size_t(I) / Systems.size();
            Window->Shell().OpenPortWindow(*Ports[(Round * 19 + size_t(I)) % Ports.size()], false);
        }
    }

    // The system list, port list, usage chart and audio/text panels hidden
    // as the user hides them: their View check marks off.
    void HideSideViews() {
        for (const TMainAction Which : {TMainAction::ViewSystemWindow, TMainAction::ViewPortsBar,
                                        TMainAction::ViewRealtimeUsage, TMainAction::ViewAudioText})
            if (QAction* Action = Window->Actions().Action(Which); Action->isChecked())
                Action->trigger();
        if (QAction* Calls = Window->Actions().Action(TMainAction::ViewCalls); Calls->isChecked())
            Calls->trigger();
    }

    // The largest lag the shell's last periodic check saw.
    int64_t BehindMs() const {
        int64_t Behind = 0;
        for (const TPortSystem* System : Window->Shell().Systems())
            Behind = std::max(Behind, System->BehindMs);
        return Behind;
    }
    int64_t Offered() const { return FOffered.load(std::memory_order_relaxed); }
    int64_t SimDropped() const {
        int64_t Dropped = 0;
        for (const auto& Server : FServers)
            Dropped += Server->DroppedNotifications();
        return Dropped;
    }

    TSiteObserver Observer; // leaves the shell by itself when it goes first
    int Messages = 0;
    std::unique_ptr<TfrmPortMonitor> Window;

private:
    std::atomic<int64_t> FOffered{0};
    std::vector<std::unique_ptr<TSimToolServer>> FServers;
};

// Runs the event loop for Ms with a 10 ms timer on it; every second the mean
// age of that second's events is kept.
// What the run's one-second timer keeps: the mean age of that second's
// events and the resident size at its end.
struct TSeconds {
    std::vector<double> Ages;
    std::vector<double> Rss;
    void Clear() {
        Ages.clear();
        Rss.clear();
    }
};

void RunLoop(TSite& Site, int Ms, std::vector<double>& Lateness, TSeconds& PerSecond) {
    QEventLoop Loop;
    QTimer Tick;
    Tick.setTimerType(Qt::PreciseTimer);
    Tick.setInterval(TickMs);
    QElapsedTimer Clock;
    Clock.start();
    qint64 Last = Clock.nsecsElapsed();
    QObject::connect(&Tick, &QTimer::timeout, [&] {
        const qint64 Now = Clock.nsecsElapsed();
        Lateness.push_back(std::max(0.0, static_cast<double>(Now - Last) / 1e6 - TickMs));
        Last = Now;
    });
    QTimer Second;
    Second.setInterval(1000);
    QObject::connect(&Second, &QTimer::timeout, [&] {
        TSiteObserver& Seen = Site.Observer;
        PerSecond.Ages.push_back(Seen.AgeCount ? Seen.AgeSumMs / double(Seen.AgeCount) : 0);
        PerSecond.Rss.push_back(ResidentMB());
        Seen.AgeSumMs = 0;
        Seen.AgeCount = 0;
    });
    QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
    Tick.start();
    Second.start();
    Loop.exec();
}

// The measured part alone, for a count of its instructions:
// valgrind --tool=callgrind --toggle-collect='*MeasuredRun*'.
[[gnu::noinline]] void MeasuredRun(TSite& Site, int Ms, std::vector<double>& Lateness,
                                   TSeconds& PerSecond) {
    RunLoop(Site, Ms, Lateness, PerSecond);
}

double MeanOf(std::vector<double>::const_iterator From, std::vector<double>::const_iterator To) {
    if (From >= To)
        return 0;
    double Sum = 0;
    for (auto It = From; It != To; ++It)
        Sum += *It;
    return Sum / static_cast<double>(To - From);
}

void RunSite(benchmark::State& State, bool Floor) {
    const auto Systems = static_cast<int>(State.range(0));
    const auto Rate = static_cast<double>(State.range(1));
    const auto Windows = static_cast<int>(State.range(2));
    const int Seconds = SiteSeconds();
    for (auto _ : State) {
        State.PauseTiming();
        QElapsedTimer Setup;
        Setup.start();
        auto Made = std::make_unique<TSite>(Systems, Rate);
        TSite& Site = *Made;
        if (!Site.WaitUntilUp()) {
            Made.reset();
            State.SkipWithError("The systems did not all come up");
            State.ResumeTiming();
            break;
        }
        Site.OpenTraceWindows(Windows);
        if (Floor)
            Site.HideSideViews();
        const double SetupSeconds = static_cast<double>(Setup.elapsed()) / 1000.0;
        std::vector<double> Lateness;
        TSeconds PerSecond;
        RunLoop(Site, SettleMs, Lateness, PerSecond);
        Lateness.clear();
        PerSecond.Clear();
        Site.Observer.AgeSumMs = 0;
        Site.Observer.AgeCount = 0;
        Site.Observer.Measuring = true;

        const double RssStart = ResidentMB();
        const int64_t BehindStart = Site.BehindMs();
        const int64_t DeliveredBefore = Site.Observer.Delivered;
        const int64_t OfferedBefore = Site.Offered();
        const int64_t SimDroppedBefore = Site.SimDropped();
        const uint64_t ClientDroppedBefore = Site.Window->Shell().DroppedEventTotal();
        QElapsedTimer Clock;
        Clock.start();
        const double CpuBefore = MainThreadCpuSeconds();
        const auto [UserBefore, SystemBefore] = ThreadUserSystemSeconds();
        const double WakeUpsBefore = ThreadWakeUps();
        State.ResumeTiming();
        MeasuredRun(Site, Seconds * 1000, Lateness, PerSecond);
        State.PauseTiming();
        const double Cpu = MainThreadCpuSeconds() - CpuBefore;
        const auto [UserAfter, SystemAfter] = ThreadUserSystemSeconds();
        const double WakeUps = ThreadWakeUps() - WakeUpsBefore;
        const double Elapsed = static_cast<double>(Clock.nsecsElapsed()) / 1e9;
        const auto Delivered = static_cast<double>(Site.Observer.Delivered - DeliveredBefore);
        const double RssEnd = ResidentMB();
        const std::vector<double>& Ages = PerSecond.Ages;
        const auto Fifth = static_cast<std::ptrdiff_t>(std::max<size_t>(1, Ages.size() / 5));
        const double AgeFirst = MeanOf(Ages.cbegin(), Ages.cbegin() + Fifth);
        const double AgeLast = MeanOf(Ages.cend() - Fifth, Ages.cend());
        // The resident size's growth a minute over the first and the last
        // fifth of the run: flat at the end once every bounded store is full.
        const std::vector<double>& Rss = PerSecond.Rss;
        const auto Growth = [&](size_t From, size_t To) {
            return To > From && To <= Rss.size()
                       ? (Rss[To - 1] - Rss[From]) * 60.0 / double(To - 1 - From)
                       : 0.0;
        };
        const size_t RssFifth = std::max<size_t>(2, Rss.size() / 5);

        State.counters["delivered_per_s"] = Delivered / Elapsed;
        State.counters["offered_per_s"] =
            static_cast<double>(Site.Offered() - OfferedBefore) / Elapsed;
        State.counters["main_cpu_us_per_event"] = Delivered > 0 ? Cpu * 1e6 / Delivered : 0;
        State.counters["main_cpu_share"] = Cpu / Elapsed;
        const double UserSystem = (UserAfter - UserBefore) + (SystemAfter - SystemBefore);
        State.counters["main_system_share_of_cpu"] =
            UserSystem > 0 ? (SystemAfter - SystemBefore) / UserSystem : 0;
        State.counters["main_wakeups_per_s"] = WakeUps / Elapsed;
        State.counters["events_per_wakeup"] = WakeUps > 0 ? Delivered / WakeUps : 0;
        State.counters["tick_late_p50_ms"] = Percentile(Lateness, 0.50);
        State.counters["tick_late_p99_ms"] = Percentile(Lateness, 0.99);
        State.counters["tick_late_max_ms"] = Percentile(Lateness, 1.0);
        State.counters["age_p50_ms"] = Site.Observer.Ages.Percentile(0.50);
        State.counters["age_p99_ms"] = Site.Observer.Ages.Percentile(0.99);
        State.counters["age_max_ms"] = Site.Observer.Ages.MaxMs();
        State.counters["age_first_ms"] = AgeFirst;
        State.counters["age_last_ms"] = AgeLast;
        State.counters["lag_grew"] = AgeLast > AgeFirst + 500 ? 1 : 0;
        State.counters["behind_start_ms"] = static_cast<double>(BehindStart);
        State.counters["behind_end_ms"] = static_cast<double>(Site.BehindMs());
        State.counters["rss_start_MB"] = RssStart;
        State.counters["rss_end_MB"] = RssEnd;
        State.counters["rss_first_MB_per_min"] = Growth(0, RssFifth);
        State.counters["rss_last_MB_per_min"] =
            Growth(Rss.size() >= RssFifth ? Rss.size() - RssFifth : 0, Rss.size());
        State.counters["sim_dropped"] = static_cast<double>(Site.SimDropped() - SimDroppedBefore);
        State.counters["client_dropped"] =
            static_cast<double>(Site.Window->Shell().DroppedEventTotal() - ClientDroppedBefore);
        State.counters["trace_windows"] = Windows;
        State.counters["messages"] = Site.Messages;
        State.counters["loadavg_1m"] = LoadAverage();
        State.counters["setup_s"] = SetupSeconds;
        State.counters["delivered"] = Delivered;
        Site.Observer.Measuring = false;
        // The site goes outside the timed part.
        Made.reset();
        State.ResumeTiming();
    }
}

void BM_SiteLoad(benchmark::State& State) {
    RunSite(State, false);
}
void BM_SiteLoadFloor(benchmark::State& State) {
    RunSite(State, true);
}

void SiteCases(benchmark::internal::Benchmark* Bench) {
    Bench->ArgNames({"systems", "rate", "windows"});
    if (const char* Case = std::getenv("TESSALINE_SITE_CASE"); Case && *Case) {
        int64_t Systems = 0;
        int64_t Rate = 0;
        int64_t Windows = 0;
        if (std::sscanf(Case, "%ld,%ld,%ld", &Systems, &Rate, &Windows) == 3 && Systems > 0 &&
            Rate > 0 && Windows >= 0) {
            Bench->Args({Systems, Rate, Windows});
            return;
        }
    }
    for (const auto& [Systems, Rate] : {std::pair<int64_t, int64_t>{10, 1000}, {50, 10000}})
        for (const int64_t Windows : {0, 50})
            Bench->Args({Systems, Rate, Windows});
}

BENCHMARK(BM_SiteLoad)->Apply(SiteCases)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_SiteLoadFloor)
    ->Apply(SiteCases)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
