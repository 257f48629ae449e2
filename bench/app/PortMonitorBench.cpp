// Costs of handing port events over: posting (1 and 4 threads), delivery to a
// listener on the generator thread, and synchronised delivery to the main
// thread through the headless and the Qt dispatcher. Beside them the floor: a
// plain mutex + deque + condition variable hand-over, and each dispatcher's
// own round trip.
#include "app/QtMainThreadDispatcher.h"
#include "core/PortMonitorBase.h"
#include "platform/HeadlessDispatcher.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <thread>

using namespace tessaline;

namespace {

const std::string Text60(60, 'x');

// The floor: a consumer thread drains a mutex-guarded deque.
class TFloorQueue {
public:
    TFloorQueue() : Consumer([this] { Drain(); }) {}
    ~TFloorQueue() {
        {
            std::lock_guard Guard(Mutex);
            Stop = true;
        }
        Ready.notify_one();
        Consumer.join();
    }
    void Push(TPortMonitorEvent Event) {
        {
            std::lock_guard Guard(Mutex);
            Queue.push_back(std::move(Event));
        }
        Ready.notify_one();
    }

private:
    void Drain() {
        std::unique_lock Guard(Mutex);
        while (!Stop) {
            Ready.wait(Guard, [this] { return Stop || !Queue.empty(); });
            while (!Queue.empty()) {
                TPortMonitorEvent Event = std::move(Queue.front());
                Queue.pop_front();
                Guard.unlock();
                benchmark::DoNotOptimize(Event);
                Guard.lock();
            }
        }
    }
    std::mutex Mutex;
    std::condition_variable Ready;
    std::deque<TPortMonitorEvent> Queue;
    bool Stop = false;
    std::thread Consumer;
};

TFloorQueue* Floor = nullptr;
TCustomPortMonitor* Shared = nullptr;
TCustomPortItem* SharedPort = nullptr;

void BM_FloorPush(benchmark::State& State) {
    if (State.thread_index() == 0)
        Floor = new TFloorQueue;
    TPortMonitorEvent Event;
    Event.Text = Text60;
    for (auto _ : State)
        Floor->Push(Event);
    if (State.thread_index() == 0)
        delete Floor;
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_FloorPush)->Threads(1)->Threads(4)->UseRealTime();

// Posting while the generator thread hands events to an empty listener.
void BM_Post(benchmark::State& State) {
    if (State.thread_index() == 0) {
        Shared = new TCustomPortMonitor;
        SharedPort = Shared->AddPort(std::make_unique<TCustomPortItem>());
        Shared->OnEvent = [](TCustomPortMonitor*, const TPortMonitorEvent&) {};
        Shared->SetDelivery(pedThread);
    }
    for (auto _ : State)
        Shared->PostPortMessage(SharedPort, pmkApplication, Text60, 1.0);
    if (State.thread_index() == 0)
        delete Shared;
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_Post)->Threads(1)->Threads(4)->UseRealTime();

constexpr int Batch = 1000;

// Post a batch, then wait until the listener has seen all of it.
void BM_PostToListenerThread(benchmark::State& State) {
    TCustomPortMonitor Monitor;
    auto* Port = Monitor.AddPort(std::make_unique<TCustomPortItem>());
    std::atomic<int> Seen{0};
    Monitor.OnEvent = [&](TCustomPortMonitor*, const TPortMonitorEvent&) {
        Seen.fetch_add(1, std::memory_order_release);
    };
    Monitor.SetDelivery(pedThread);
    int Expected = 0;
    for (auto _ : State) {
        for (int I = 0; I < Batch; ++I)
            Monitor.PostPortMessage(Port, pmkApplication, Text60, 1.0);
        Expected += Batch;
        while (Seen.load(std::memory_order_acquire) < Expected)
            std::this_thread::yield();
    }
    State.SetItemsProcessed(State.iterations() * Batch);
}
BENCHMARK(BM_PostToListenerThread)->UseRealTime();

// Synchronised delivery: this thread is the main thread and pumps.
template <typename TDispatcher, typename TPump>
void SynchronisedDelivery(benchmark::State& State, TDispatcher& Dispatcher, TPump Pump) {
    TCustomPortMonitor Monitor(&Dispatcher);
    auto* Port = Monitor.AddPort(std::make_unique<TCustomPortItem>());
    int Seen = 0;
    Monitor.OnEvent = [&](TCustomPortMonitor*, const TPortMonitorEvent&) { ++Seen; };
    Monitor.SetDelivery(pedSynchronized);
    for (auto _ : State) {
        for (int I = 0; I < Batch; ++I)
            Monitor.PostPortMessage(Port, pmkApplication, Text60, 1.0);
        const int Expected = Seen + Batch;
        while (Seen < Expected)
            Pump();
    }
    State.SetItemsProcessed(State.iterations() * Batch);
}

// The dispatcher's own rate: a worker thread synchronises empty calls.
template <typename TDispatcher, typename TPump>
void DispatcherRoundTrip(benchmark::State& State, TDispatcher& Dispatcher, TPump Pump) {
    TSyncGate Gate;
    for (auto _ : State) {
        std::atomic<bool> Done{false};
        std::thread Worker([&] {
            for (int I = 0; I < Batch; ++I)
                Dispatcher.Synchronize(Gate, [] {});
            Done = true;
        });
        while (!Done)
            Pump();
        Worker.join();
    }
    State.SetItemsProcessed(State.iterations() * Batch);
}

void BM_SynchronizedHeadless(benchmark::State& State) {
    THeadlessDispatcher Dispatcher;
    SynchronisedDelivery(State, Dispatcher, [&] { Dispatcher.ProcessPending(1); });
}
BENCHMARK(BM_SynchronizedHeadless)->UseRealTime();

void BM_RoundTripHeadless(benchmark::State& State) {
    THeadlessDispatcher Dispatcher;
    DispatcherRoundTrip(State, Dispatcher, [&] { Dispatcher.ProcessPending(1); });
}
BENCHMARK(BM_RoundTripHeadless)->UseRealTime();

void BM_SynchronizedQt(benchmark::State& State) {
    TQtMainThreadDispatcher Dispatcher;
    SynchronisedDelivery(State, Dispatcher, [] { QCoreApplication::processEvents(); });
}
BENCHMARK(BM_SynchronizedQt)->UseRealTime();

void BM_RoundTripQt(benchmark::State& State) {
    TQtMainThreadDispatcher Dispatcher;
    DispatcherRoundTrip(State, Dispatcher, [] { QCoreApplication::processEvents(); });
}
BENCHMARK(BM_RoundTripQt)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
