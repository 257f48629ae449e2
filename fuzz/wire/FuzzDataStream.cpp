// Arbitrary bytes read as a data stream: every field that look-ahead reports is
// copied into a memory data stream, then the copy is read back the same way.
// Malformed data must end in an Exception, never in a crash, hang or overflow.
#include "wire/DataStreamMemory.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using namespace tessaline;

void CopyAll(TDataStreamBase& Source, TDataStreamBase& Dest) {
    std::string Name;
    TDataStreamValueType Type;
    while (Source.PeekNext(Name, Type))
        TDataStreamBase::FieldCopy(Name, Type, Source, Dest);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TMemoryStream Raw(std::string_view(reinterpret_cast<const char*>(Data), Size));
    TDataStreamCustom Source;
    Source.SetStream(&Raw);
    TDataStreamMemory Copy;
    try {
        CopyAll(Source, Copy);
    } catch (const Exception&) {
    }
    // What was copied is well-formed and must read back completely.
    Copy.Reset();
    TDataStreamMemory Again;
    CopyAll(Copy, Again);
    if (Again.Memory().Bytes() != Copy.Memory().Bytes())
        __builtin_trap();
    return 0;
}
