/*
 * Implements traces, switches and groups. A switch only sets or clears its own bit in its owning
 * trace's atomic mask through SetFlag, and a group forwards SetEnabled to each switch it lists,
 * applying that switch's trace after each one.
 */
#include "server/TolvaDiag.h"

#include "platform/Exception.h"

#include <algorithm>

namespace tessaline {

void TTolvaMicroDiag::SetEnabled(bool On) {
    FOwner.SetFlag(FBit, On);
}

TTolvaDiag::TTolvaDiag(std::string Name) : FName(std::move(Name)) {
    // Bit doubles as the array index, so the switch for bit N sits at FMicros[N], which is what
    // Micro(N) returns.
    for (int32_t Bit = 0; Bit < MicroCount; ++Bit)
        FMicros[static_cast<size_t>(Bit)] = CreateMicro(Bit);
}

TTolvaDiag::~TTolvaDiag() = default;

std::unique_ptr<TTolvaMicroDiag> TTolvaDiag::CreateMicro(int32_t Bit) {
    return std::make_unique<TTolvaMicroDiag>(Bit, *this);
}

void TTolvaDiag::Load() {
    for (auto& Micro : FMicros)
        Micro->Reset();
}

TTolvaMicroDiag& TTolvaDiag::Micro(int32_t Bit) const {
    if (Bit < 0 || Bit >= MicroCount)
        throw EListError(Format("List index out of bounds (%d)", Bit));
    return *FMicros[static_cast<size_t>(Bit)];
}

void TTolvaDiag::SetFlag(int32_t Bit, bool On) {
    // The shift is reduced mod 32 to stay below the width: Bit 33 gives mask 0x2, and Bit -1, as
    // 4294967295, leaves 31 and gives 0x80000000.
    const uint32_t Mask = uint32_t{1} << (static_cast<uint32_t>(Bit) % 32u);
    if (On)
        FFlags.fetch_or(Mask, std::memory_order_relaxed);
    else
        FFlags.fetch_and(~Mask, std::memory_order_relaxed);
}

int TTolvaMacroDiag::Add(TTolvaMicroDiag& Micro) {
    // Matching is by address, so adding one switch twice keeps a single entry, while another
    // switch with the same bit or name is listed separately.
    const auto Found = std::find(FMicros.begin(), FMicros.end(), &Micro);
    if (Found != FMicros.end())
        return static_cast<int>(Found - FMicros.begin());
    FMicros.push_back(&Micro);
    return static_cast<int>(FMicros.size()) - 1;
}

TTolvaMicroDiag& TTolvaMacroDiag::Items(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError(Format("List index out of bounds (%d)", Index));
    return *FMicros[static_cast<size_t>(Index)];
}

void TTolvaMacroDiag::SetEnabled(bool On) {
    for (TTolvaMicroDiag* Micro : FMicros) {
        Micro->SetEnabled(On);
        Micro->Owner().Apply();
    }
}

} // namespace tessaline
