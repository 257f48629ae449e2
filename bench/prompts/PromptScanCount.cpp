// One cold scan and one rescan after a cache load of the generated prompt tree,
// each in a function of its own, for instruction counts under callgrind (the
// figure that stays stable on a busy machine; it counts our code and the C
// library, not the time the kernel spends answering file status calls):
//   valgrind --tool=callgrind ./bench_prompt_scan_count
//   callgrind_annotate --inclusive=yes callgrind.out.<pid> | grep -E 'ColdScanOnce|RescanOnce'
#include "prompts/PromptScannerXML.h"

#include "PromptTree.h"

#include <cstdio>

namespace tessaline {

__attribute__((noinline)) size_t ColdScanOnce(TPromptScannerXML& Scanner) {
    Scanner.Scan();
    return Scanner.LookupCount();
}

__attribute__((noinline)) size_t RescanOnce(TPromptScannerXML& Scanner) {
    Scanner.Scan();
    return Scanner.LookupCount();
}

} // namespace tessaline

int main() {
    using namespace tessaline;
    const bench::TPromptTree Tree;
    TPromptScannerXML Cold;
    Cold.Folder = Tree.Prompts();
    const size_t ColdCount = ColdScanOnce(Cold);
    Cold.SaveCache(Tree.Cache);
    TPromptScannerXML Loaded;
    Loaded.Folder = Tree.Prompts();
    Loaded.LoadCache(Tree.Cache);
    const size_t RescanCount = RescanOnce(Loaded);
    std::printf("prompts: cold scan %zu, rescan %zu\n", ColdCount, RescanCount);
    return ColdCount == RescanCount && ColdCount > 0 ? 0 : 1;
}
