// Arbitrary bytes as a registry store file. A text that reads must hold keys
// with names, and writing what was read must read back as the same keys and
// values, spelled alike and in the same order; writing that again gives the
// same text. A damaged text must be refused with ERegistryError, nothing else.
#include "platform/RegistryError.h"
#include "platform/RegistryFileFormat.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace tessaline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
    TRegistryTree Tree;
    try {
        Tree = ParseRegistryText(Text, "fuzz");
    } catch (const ERegistryError&) {
        return 0;
    }
    for (const TRegistryTree::TKey* Key : Tree.Keys()) {
        if (Key->Path.empty() || Key->Path.front() == '\\' || Key->Path.back() == '\\' ||
            Key->Path.find("\\\\") != std::string::npos)
            std::abort();
        for (const TRegistryTree::TNamedValue& Value : Key->Values)
            if (Tree.FindValue(Key->Path, Value.Name) != &Value.Value)
                std::abort(); // names are unique without regard to case
    }
    const std::string Written = RegistryText(Tree);
    TRegistryTree Again;
    try {
        Again = ParseRegistryText(Written, "fuzz");
    } catch (const ERegistryError& Error) {
        std::fprintf(stderr, "fuzz_registry_file: our own text is damaged: %s\n", Error.what());
        std::abort();
    }
    if (!Again.SameContent(Tree)) {
        std::fprintf(stderr, "fuzz_registry_file: the text read back differs\n");
        std::abort();
    }
    if (RegistryText(Again) != Written)
        std::abort();
    return 0;
}
