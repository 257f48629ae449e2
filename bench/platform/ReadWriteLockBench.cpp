// The read side of the re-entrant reader-writer lock, which the settings
// registry takes on every access, beside the floor: a plain
// std::shared_mutex lock_shared + unlock_shared. Run with 1 and 2 threads to
// see both the uncontended cost and the cost of readers sharing the lock.
#include "platform/ReadWriteLock.h"

#include <benchmark/benchmark.h>

#include <shared_mutex>

namespace tessaline {
namespace {

void BM_ReadWriteLock_Read(benchmark::State& State) {
    static TReadWriteLock Lock;
    for (auto _ : State) {
        Lock.BeginRead();
        Lock.EndRead();
    }
}
BENCHMARK(BM_ReadWriteLock_Read)->Threads(1)->Threads(2)->UseRealTime();

// A read taken while the thread already holds one, as the settings registry
// does when a typed accessor calls another.
void BM_ReadWriteLock_NestedRead(benchmark::State& State) {
    static TReadWriteLock Lock;
    Lock.BeginRead();
    for (auto _ : State) {
        Lock.BeginRead();
        Lock.EndRead();
    }
    Lock.EndRead();
}
BENCHMARK(BM_ReadWriteLock_NestedRead)->Threads(1)->Threads(2)->UseRealTime();

void BM_SharedMutex_Read(benchmark::State& State) {
    static std::shared_mutex Lock;
    for (auto _ : State) {
        Lock.lock_shared();
        Lock.unlock_shared();
    }
}
BENCHMARK(BM_SharedMutex_Read)->Threads(1)->Threads(2)->UseRealTime();

} // namespace
} // namespace tessaline

BENCHMARK_MAIN();
