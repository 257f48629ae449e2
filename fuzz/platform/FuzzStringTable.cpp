// Arbitrary bytes as a display-string table. Whatever lines it keeps must
// write and read back as the same numbered texts, with no line skipped.
#include "platform/StringTable.h"

#include <cstdlib>
#include <string_view>

using namespace tessaline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const TStringTable Table(std::string_view(reinterpret_cast<const char*>(Data), Size));
    for (const auto& Entry : Table.Strings())
        if (Entry.first > TStringTable::MaxNumber || Table.Find(Entry.first) != &Entry.second)
            std::abort();
    const TStringTable Again(StringTableText(Table.Strings()));
    if (Again.Strings() != Table.Strings() || Again.SkippedLines() != 0)
        std::abort();
    return 0;
}
