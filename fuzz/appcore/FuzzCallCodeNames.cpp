// Arbitrary bytes as the operator's meanings of call codes ("ReasonNames",
// "OriginNames"): reading them never fails, and whatever is kept is a
// trimmed, non-empty one-line meaning without ";" that the cell and tooltip
// texts show whole.
#include "appcore/CallCodeNames.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

using namespace tessaline;

namespace {

void Check(bool Condition) {
    if (!Condition)
        std::abort();
}

bool IsControl(char C) {
    const auto Byte = static_cast<unsigned char>(C);
    return Byte < 0x20 || Byte == 0x7F;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
    const TCallCodeNames Names = TCallCodeNames::Parse(Text);
    Check(Names.Count() <= Text.size() / 3); // each entry needs "c=m" at least
    // The codes the input names, and a few fixed ones.
    int32_t Code = 0;
    if (Size >= sizeof(Code))
        std::memcpy(&Code, Data, sizeof(Code));
    for (const int32_t Probe : {Code, 0, -1, 1, INT32_MIN, INT32_MAX}) {
        const std::string_view Meaning = Names.Find(Probe);
        const std::string Cell = CallCodeText(Probe, Names);
        Check(Cell.rfind(std::to_string(Probe), 0) == 0);
        if (Meaning.empty()) {
            Check(Cell == std::to_string(Probe));
            continue;
        }
        Check(Meaning.find(';') == std::string_view::npos);
        Check(Meaning.front() != ' ' && Meaning.back() != ' ');
        for (const char C : Meaning)
            Check(!IsControl(C));
        Check(Meaning.size() < Text.size());
        Check(Cell == std::to_string(Probe) + " (" + std::string(Meaning) + ")");
        const std::string Tip = CallCodeMeanings(Probe, Probe, Names, Names);
        Check(Tip == "Reason " + std::to_string(Probe) + ": " + std::string(Meaning) + "\nOrigin " +
                         std::to_string(Probe) + ": " + std::string(Meaning));
    }
    return 0;
}
