// Add + Pop through the jitter buffer for a clean feed and for a feed with
// 1% reordering and 0.1% loss, beside the floor: a std::deque push + pop of
// the same items, each under a std::mutex as a queue between the feed's two
// threads must be (and, for reference, the same without the mutex). Time is synthetic (0.25 ms per
// datagram, a busy feed of 4000 datagrams a second), so a lost datagram holds the next 400 items
// for the 100 ms wait, as it would in the program. The last case is a very busy feed: 100,000
// datagrams a second with 5% reordering and 1% loss, so about 10,000 items wait behind a gap at
// any time; its cost per item must stay that of the others.
#include "server/JitterBuffer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace tessaline {
namespace {

class TBenchData : public TJitterBufferData {
public:
    using TJitterBufferData::TJitterBufferData;
};

// A small, fast generator, so drawing the feed costs little beside the buffer.
struct TXorShift {
    uint64_t State = 0x9E3779B97F4A7C15ull;
    uint32_t Next() {
        State ^= State << 13;
        State ^= State >> 7;
        State ^= State << 17;
        return static_cast<uint32_t>(State);
    }
};

void RunFeed(benchmark::State& State, int ReorderPerMille, int LossPerMille,
             std::chrono::microseconds Step = std::chrono::microseconds(250)) {
    const double StepDays = static_cast<double>(Step.count()) / 1000.0 / MSecsPerDay;
    TDateTime Time = EncodeDateTime({2026, 12, 12, 12, 0, 0, 0});
    std::chrono::steady_clock::time_point Steady{};
    TJitterBuffer Buffer({}, [&Steady] { return Steady; });
    TXorShift Random;
    int64_t Next = 1;
    int64_t Delayed = 0; // a number held back to arrive after its successor
    for (auto _ : State) {
        int64_t Number;
        if (Delayed != 0) {
            Number = Delayed; // arrives after its successor
            Delayed = 0;
        } else {
            const uint32_t Roll = Random.Next() % 1000;
            if (Roll < static_cast<uint32_t>(ReorderPerMille)) {
                Delayed = Next;
                Number = Next + 1;
                Next += 2;
            } else if (Roll < static_cast<uint32_t>(ReorderPerMille + LossPerMille)) {
                Number = Next + 1; // Next is lost
                Next += 2;
            } else {
                Number = Next++;
            }
        }
        Time += StepDays;
        Steady += Step;
        Buffer.Add(std::make_unique<TBenchData>(&Buffer), Time, Number);
        // One call per item: Pop tells whether another can follow.
        std::unique_ptr<TJitterBufferData> Item;
        for (bool More = true; More && Buffer.Pop(Item, More);)
            benchmark::DoNotOptimize(Item);
    }
    State.SetItemsProcessed(State.iterations());
    // Items still held behind a gap when the run ended; stays small when the
    // buffer keeps up.
    State.counters["held_at_end"] = Buffer.Count();
}

void BM_JitterInOrder(benchmark::State& State) {
    RunFeed(State, 0, 0);
}
void BM_JitterReorderedAndLossy(benchmark::State& State) {
    RunFeed(State, 10, 1);
}
void BM_JitterGapsAndReorderingAt100k(benchmark::State& State) {
    RunFeed(State, 50, 10, std::chrono::microseconds(10));
}

void BM_DequePushPop(benchmark::State& State) {
    TJitterBuffer Owner; // only to construct the items alike
    std::deque<std::unique_ptr<TJitterBufferData>> Queue;
    for (auto _ : State) {
        Queue.push_back(std::make_unique<TBenchData>(&Owner));
        auto Item = std::move(Queue.front());
        Queue.pop_front();
        benchmark::DoNotOptimize(Item);
    }
    State.SetItemsProcessed(State.iterations());
}

void BM_LockedDequePushPop(benchmark::State& State) {
    TJitterBuffer Owner; // only to construct the items alike
    std::mutex Mutex;
    std::deque<std::unique_ptr<TJitterBufferData>> Queue;
    for (auto _ : State) {
        auto Offered = std::make_unique<TBenchData>(&Owner);
        {
            std::lock_guard Guard(Mutex); // the feed's thread
            Queue.push_back(std::move(Offered));
        }
        std::unique_ptr<TJitterBufferData> Item;
        {
            std::lock_guard Guard(Mutex); // the consumer's thread
            Item = std::move(Queue.front());
            Queue.pop_front();
        }
        benchmark::DoNotOptimize(Item);
    }
    State.SetItemsProcessed(State.iterations());
}

BENCHMARK(BM_DequePushPop);
BENCHMARK(BM_LockedDequePushPop);
BENCHMARK(BM_JitterInOrder);
BENCHMARK(BM_JitterReorderedAndLossy);
BENCHMARK(BM_JitterGapsAndReorderingAt100k);

} // namespace
} // namespace tessaline

BENCHMARK_MAIN();
