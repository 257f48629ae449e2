// Sustained hand-over of port events, posted on one thread and delivered to a
// listener: on the generator thread (pedThread) and on the main thread
// through the headless and the Qt dispatcher (pedSynchronized). Beside them
// the floor: the same events through a mutex-guarded deque to a consumer
// thread. Each figure is events per second from posting to the listener; the
// ratio to the floor is the figure that matters (see the README).
#include "app/QtMainThreadDispatcher.h"
#include "core/PortMonitorBase.h"
#include "platform/HeadlessDispatcher.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <thread>

using namespace tessaline;

namespace {

const std::string Text60(60, 'x');
constexpr int Burst = 10000; // events per iteration, posted as fast as the queue takes them

// The floor: a consumer thread drains a mutex-guarded deque of the same events.
class TFloorQueue {
public:
    TFloorQueue() : FConsumer([this] { Drain(); }) {}
    ~TFloorQueue() {
        {
            std::lock_guard Guard(FMutex);
            FStop = true;
        }
        FReady.notify_one();
        FConsumer.join();
    }
    void Push(TPortMonitorEvent Event) {
        {
            std::lock_guard Guard(FMutex);
            FQueue.push_back(std::move(Event));
        }
        FReady.notify_one();
    }
    std::atomic<int64_t> Seen{0};

private:
    void Drain() {
        std::unique_lock Guard(FMutex);
        while (!FStop) {
            FReady.wait(Guard, [this] { return FStop || !FQueue.empty(); });
            while (!FQueue.empty()) {
                TPortMonitorEvent Event = std::move(FQueue.front());
                FQueue.pop_front();
                Guard.unlock();
                benchmark::DoNotOptimize(Event);
                Seen.fetch_add(1, std::memory_order_release);
                Guard.lock();
            }
        }
    }
    std::mutex FMutex;
    std::condition_variable FReady;
    std::deque<TPortMonitorEvent> FQueue;
    bool FStop = false;
    std::thread FConsumer;
};

void BM_Floor(benchmark::State& State) {
    TFloorQueue Floor;
    TPortMonitorEvent Event;
    Event.Text = Text60;
    int64_t Expected = 0;
    for (auto _ : State) {
        for (int I = 0; I < Burst; ++I)
            Floor.Push(Event);
        Expected += Burst;
        while (Floor.Seen.load(std::memory_order_acquire) < Expected)
            std::this_thread::yield();
    }
    State.SetItemsProcessed(State.iterations() * Burst);
}
BENCHMARK(BM_Floor)->UseRealTime();

void BM_DeliverOnGeneratorThread(benchmark::State& State) {
    TCustomPortMonitor Monitor;
    auto* Port = Monitor.AddPort(std::make_unique<TCustomPortItem>());
    std::atomic<int64_t> Seen{0};
    Monitor.OnEvent = [&](TCustomPortMonitor*, const TPortMonitorEvent&) {
        Seen.fetch_add(1, std::memory_order_release);
    };
    Monitor.SetDelivery(pedThread);
    int64_t Expected = 0;
    for (auto _ : State) {
        for (int I = 0; I < Burst; ++I)
            Monitor.PostPortMessage(Port, pmkApplication, Text60, 1.0);
        Expected += Burst;
        while (Seen.load(std::memory_order_acquire) < Expected)
            std::this_thread::yield();
    }
    State.SetItemsProcessed(State.iterations() * Burst);
    State.counters["dropped"] = static_cast<double>(Monitor.DroppedEventCount());
}
BENCHMARK(BM_DeliverOnGeneratorThread)->UseRealTime();

// This thread is the main thread: a source thread posts a burst while this
// thread waits for calls and runs them, until the listener has seen it all.
template <typename TWait>
void DeliverToMainThread(benchmark::State& State, TMainThreadDispatcher& Dispatcher, TWait Wait) {
    TCustomPortMonitor Monitor(&Dispatcher);
    auto* Port = Monitor.AddPort(std::make_unique<TCustomPortItem>());
    int64_t Seen = 0;
    Monitor.OnEvent = [&](TCustomPortMonitor*, const TPortMonitorEvent&) { ++Seen; };
    Monitor.SetDelivery(pedSynchronized);
    int64_t Expected = 0;
    for (auto _ : State) {
        std::thread Source([&] {
            for (int I = 0; I < Burst; ++I)
                Monitor.PostPortMessage(Port, pmkApplication, Text60, 1.0);
        });
        Expected += Burst;
        while (Seen < Expected)
            Wait();
        Source.join();
    }
    State.SetItemsProcessed(State.iterations() * Burst);
    State.counters["dropped"] = static_cast<double>(Monitor.DroppedEventCount());
}

void BM_DeliverToMainThreadHeadless(benchmark::State& State) {
    THeadlessDispatcher Dispatcher;
    DeliverToMainThread(State, Dispatcher, [&] { Dispatcher.ProcessPending(10); });
}
BENCHMARK(BM_DeliverToMainThreadHeadless)->UseRealTime();

void BM_DeliverToMainThreadQt(benchmark::State& State) {
    TQtMainThreadDispatcher Dispatcher;
    // Waits for the next posted call instead of spinning the event loop.
    DeliverToMainThread(State, Dispatcher,
                        [] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); });
}
BENCHMARK(BM_DeliverToMainThreadQt)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
