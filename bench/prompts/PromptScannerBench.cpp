// The prompt table over a generated prompt tree of 1,000 INI files with 30
// prompts each and their 30,000 WAV files: a cold scan, saving and loading the
// cache, and a rescan after a load with nothing changed on disk (the figure to
// hold against the cold scan). The look-up is measured on tables of growing
// size to show that it does not grow with them.
//
// Run: bench_prompt_scanner [--benchmark_filter=...]; the tree is written once
// under the temporary folder and removed at exit.
#include "prompts/PromptScannerXML.h"

#include "PromptTree.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>
#include <string>

using namespace tessaline;
using namespace tessaline::bench;

namespace {

const TPromptTree& Tree() {
    static const TPromptTree Instance;
    return Instance;
}

void BM_ColdScan(benchmark::State& State) {
    const TPromptTree& T = Tree();
    for (auto _ : State) {
        auto Scanner = std::make_unique<TPromptScannerXML>();
        Scanner->Folder = T.Prompts();
        Scanner->Scan();
        benchmark::DoNotOptimize(Scanner->LookupCount());
        State.PauseTiming();
        Scanner.reset();
        State.ResumeTiming();
    }
}
BENCHMARK(BM_ColdScan)->Unit(benchmark::kMillisecond);

void BM_SaveCache(benchmark::State& State) {
    const TPromptTree& T = Tree();
    TPromptScannerXML Scanner;
    Scanner.Folder = T.Prompts();
    Scanner.Scan();
    for (auto _ : State)
        Scanner.SaveCache(T.Cache);
    State.counters["bytes"] = static_cast<double>(std::filesystem::file_size(T.Cache));
}
BENCHMARK(BM_SaveCache)->Unit(benchmark::kMillisecond);

void BM_LoadCache(benchmark::State& State) {
    const TPromptTree& T = Tree();
    {
        TPromptScannerXML Scanner;
        Scanner.Folder = T.Prompts();
        Scanner.Scan();
        Scanner.SaveCache(T.Cache);
    }
    for (auto _ : State) {
        auto Scanner = std::make_unique<TPromptScannerXML>();
        Scanner->LoadCache(T.Cache);
        benchmark::DoNotOptimize(Scanner->LookupCount());
        State.PauseTiming();
        Scanner.reset();
        State.ResumeTiming();
    }
}
BENCHMARK(BM_LoadCache)->Unit(benchmark::kMillisecond);

// The start of a session: the table comes from the cache, then the user asks
// for a scan and nothing has changed on disk.
void BM_RescanAfterLoad(benchmark::State& State) {
    const TPromptTree& T = Tree();
    {
        TPromptScannerXML Scanner;
        Scanner.Folder = T.Prompts();
        Scanner.Scan();
        Scanner.SaveCache(T.Cache);
    }
    for (auto _ : State) {
        State.PauseTiming();
        auto Scanner = std::make_unique<TPromptScannerXML>();
        Scanner->Folder = T.Prompts();
        Scanner->LoadCache(T.Cache);
        State.ResumeTiming();
        Scanner->Scan();
        benchmark::DoNotOptimize(Scanner->LookupCount());
        State.PauseTiming();
        Scanner.reset();
        State.ResumeTiming();
    }
}
BENCHMARK(BM_RescanAfterLoad)->Unit(benchmark::kMillisecond);

// The parts of a rescan that no cache can save. Every prompt's audio file is
// checked on disk (existence, time, size) at every scan, one status call each,
// by name within its folder as the scan does it; by full path for comparison.
void BM_AudioChecksOnly(benchmark::State& State) {
    const TPromptTree& T = Tree();
    TPromptScannerXML Scanner;
    Scanner.Folder = T.Prompts();
    Scanner.Scan();
    for (auto _ : State)
        for (int I = 0; I < Scanner.INIFileCount(); ++I) {
            TPromptFolderReader Reader;
            for (const std::unique_ptr<TPromptFile>& Prompt : Scanner.INIFile(I)->Prompts())
                benchmark::DoNotOptimize(
                    Prompt->ApplyStatus(Prompt->FileName, Reader.Read(Prompt->FileName)));
        }
}
BENCHMARK(BM_AudioChecksOnly)->Unit(benchmark::kMillisecond);

void BM_AudioChecksByFullPath(benchmark::State& State) {
    const TPromptTree& T = Tree();
    TPromptScannerXML Scanner;
    Scanner.Folder = T.Prompts();
    Scanner.Scan();
    for (auto _ : State)
        for (int I = 0; I < Scanner.INIFileCount(); ++I)
            for (const std::unique_ptr<TPromptFile>& Prompt : Scanner.INIFile(I)->Prompts())
                benchmark::DoNotOptimize(Prompt->Refresh());
}
BENCHMARK(BM_AudioChecksByFullPath)->Unit(benchmark::kMillisecond);

// And the INI files are found again by listing every folder of the tree.
void BM_ListINIFilesOnly(benchmark::State& State) {
    const TPromptTree& T = Tree();
    for (auto _ : State)
        benchmark::DoNotOptimize(ListPromptINIFiles(T.Prompts()).size());
}
BENCHMARK(BM_ListINIFilesOnly)->Unit(benchmark::kMillisecond);

// Look-up of a prompt named in a trace, in another letter case, as the table grows.
void BM_FindPrompt(benchmark::State& State) {
    const int Count = static_cast<int>(State.range(0));
    TPromptScannerBase Scanner;
    for (int I = 0; I < Count / PromptsPerINI; ++I) {
        TPromptINIFile* INI = Scanner.AddINIFile(Join({"/srv/P/Set", std::to_string(I), ".ini"}));
        for (int P = 0; P < PromptsPerINI; ++P)
            INI->AddPrompt(
                Join({"/srv/P/Lang/S", std::to_string(I), "Prompt", std::to_string(P), ".wav"}),
                "S", "text");
    }
    Scanner.RebuildLookup();
    const std::string Wanted =
        Join({"/SRV/p/LANG/s", std::to_string(Count / PromptsPerINI / 2), "PROMPT7.WAV"});
    for (auto _ : State)
        benchmark::DoNotOptimize(Scanner.FindPrompt(Wanted));
    if (Scanner.FindPrompt(Wanted) == nullptr)
        State.SkipWithError("prompt not found");
}
BENCHMARK(BM_FindPrompt)->Arg(1000)->Arg(30000)->Arg(300000)->Arg(3000000);

} // namespace

BENCHMARK_MAIN();
