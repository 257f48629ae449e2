// Shutting down a program that monitors several servers: building and then
// freeing ten servers whose check threads are polling. Each thread is in its
// one-second pause when it is told to stop, so the figure shows whether
// shutdown waits that pause out (about a second per server) or not.
#include "server/TolvaGeneral.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace tessaline {
namespace {

class TIdleTolva : public TTolva {
public:
    ~TIdleTolva() override { StopCheck(); }
    bool IsInstalled() override { return false; }
};

void BM_TenServersStartAndShutDown(benchmark::State& State) {
    for (auto _ : State) {
        std::vector<std::unique_ptr<TIdleTolva>> Servers;
        for (int I = 0; I < 10; ++I)
            Servers.push_back(CreateTolva<TIdleTolva>());
        Servers.clear();
    }
    State.SetItemsProcessed(State.iterations() * 10);
}

BENCHMARK(BM_TenServersStartAndShutDown)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaline
