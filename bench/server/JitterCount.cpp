// Runs Add + Pop of in-order items through the jitter buffer, and push + pop
// through a mutex-guarded std::deque as the floor, a given number of times
// each, in separate functions, so that callgrind's inclusive instruction
// counts per function divided by the count give instructions per item:
//   valgrind --tool=callgrind --callgrind-out-file=/tmp/jc.out ./jitter_count 1000
//   callgrind_annotate --inclusive=yes /tmp/jc.out | grep -E 'JitterOne|FloorOne|HeldOne'
// It also prints the allocations per item of each, counted by operator new.
// HeldOne adds items while a number is missing and Held items (the second
// argument, 10000 unless given) wait behind it, as a busy feed holds them for
// the buffer's wait: its count per item must not grow with Held.
#include "server/JitterBuffer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <new>

namespace {
std::atomic<long> Allocations{0};
} // namespace

void* operator new(std::size_t Size) {
    Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* Block = std::malloc(Size == 0 ? 1 : Size))
        return Block;
    throw std::bad_alloc();
}
void operator delete(void* Block) noexcept {
    std::free(Block);
}
void operator delete(void* Block, std::size_t) noexcept {
    std::free(Block);
}

namespace tessaline {

class TCountData : public TJitterBufferData {
public:
    using TJitterBufferData::TJitterBufferData;
};

__attribute__((noinline)) int64_t JitterOne(TJitterBuffer& Buffer, int64_t Number) {
    Buffer.Add(std::make_unique<TCountData>(&Buffer), 46000.5, Number);
    int64_t Sum = 0;
    std::unique_ptr<TJitterBufferData> Item;
    for (bool More = true; More && Buffer.Pop(Item, More);)
        Sum += Item->Sequence();
    return Sum;
}

__attribute__((noinline)) int64_t FloorOne(TJitterBuffer& Owner, std::mutex& Mutex,
                                           std::deque<std::unique_ptr<TJitterBufferData>>& Queue) {
    auto Offered = std::make_unique<TCountData>(&Owner);
    {
        std::lock_guard Guard(Mutex);
        Queue.push_back(std::move(Offered));
    }
    std::unique_ptr<TJitterBufferData> Item;
    {
        std::lock_guard Guard(Mutex);
        Item = std::move(Queue.front());
        Queue.pop_front();
    }
    return Item->Sequence();
}

__attribute__((noinline)) void HeldOne(TJitterBuffer& Buffer, int64_t Number) {
    Buffer.Add(std::make_unique<TCountData>(&Buffer), 46000.5, Number);
}

} // namespace tessaline

int main(int Argc, char** Argv) {
    using namespace tessaline;
    const int Count = Argc > 1 ? std::atoi(Argv[1]) : 1000;
    std::chrono::steady_clock::time_point Steady{};
    TJitterBuffer Buffer({}, [&Steady] { return Steady; });
    std::mutex Mutex;
    std::deque<std::unique_ptr<TJitterBufferData>> Queue;
    int64_t Sum = 0;
    // One round first, so that what is allocated once is not counted.
    Sum += JitterOne(Buffer, 1) + FloorOne(Buffer, Mutex, Queue);
    const long BeforeJitter = Allocations.load();
    for (int I = 0; I < Count; ++I) {
        Steady += std::chrono::microseconds(250);
        Sum += JitterOne(Buffer, I + 2);
    }
    const long BeforeFloor = Allocations.load();
    for (int I = 0; I < Count; ++I)
        Sum += FloorOne(Buffer, Mutex, Queue);
    const long End = Allocations.load();
    std::printf("%d items (%lld): allocations per item: jitter %.2f, floor %.2f\n", Count,
                static_cast<long long>(Sum),
                static_cast<double>(BeforeFloor - BeforeJitter) / Count,
                static_cast<double>(End - BeforeFloor) / Count);

    // Number 1 missing and the clock held still, so everything after it waits.
    const int Held = Argc > 2 ? std::atoi(Argv[2]) : 10000;
    TJitterBuffer Waiting({}, [] { return std::chrono::steady_clock::time_point{}; });
    Waiting.Add(std::make_unique<TCountData>(&Waiting), 46000.5, 0);
    for (int I = 0; I < Held; ++I)
        Waiting.Add(std::make_unique<TCountData>(&Waiting), 46000.5, I + 2);
    for (int I = 0; I < Count; ++I)
        HeldOne(Waiting, Held + 2 + I);
    std::printf("held behind a gap: %d\n", Waiting.Count());
    return 0;
}
