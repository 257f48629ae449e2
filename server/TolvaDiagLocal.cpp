/*
 * Binds one trace to its registry key. ReadMasks fills both masks, Load adds the switch names
 * after the base reset, and Apply commits the current mask with a timestamp signal inside one
 * store update.
 */
#include "server/TolvaDiagLocal.h"

#include "platform/Exception.h"
#include "platform/RegistryError.h"
#include "platform/RegistryStore.h"
#include "server/DiagnosticGridTime.h"
#include "server/TolvaLocalKeys.h"

namespace tessaline {

TTolvaDiagLocal::TTolvaDiagLocal(std::string Name, TRegistryStore& Store)
    : TTolvaDiag(std::move(Name)), FStore(Store) {}

std::string TTolvaDiagLocal::Key() const {
    return std::string(TolvaLocalKeys::DiagnosticGridKey) + "\\" + Name();
}

void TTolvaDiagLocal::ReadMasks() {
    const std::string TraceKey = Key();
    // Flags falls back to the stored default, not to 0: with DefaultFlags 5 and no Flags value,
    // Flags loads as 5.
    const uint32_t Default = FStore.ReadInteger(TraceKey, TolvaLocalKeys::DefaultFlags).value_or(0);
    SetDefaultFlags(Default);
    SetFlags(FStore.ReadInteger(TraceKey, TolvaLocalKeys::Flags).value_or(Default));
}

void TTolvaDiagLocal::Load() {
    TTolvaDiag::Load();
    ReadMasks();
    const std::string TraceKey = Key();
    for (int32_t Bit = 0; Bit < MicroCount; ++Bit)
        Micro(Bit).SetName(FStore.ReadString(TraceKey, std::to_string(Bit))
                               .value_or(TolvaLocalKeys::ReservedSwitchName));
}

void TTolvaDiagLocal::Apply() {
    const std::string TraceKey = Key();
    // The mask and the signal are built before Update, so the callback only checks and writes; the
    // signal's time is taken once, from Now() and the local time zone bias.
    const TRegistryValue Mask = TRegistryValue::FromInteger(Flags());
    const TRegistryValue Signal = TRegistryValue::FromBytes(
        DiagnosticGridTimeBytes(DiagnosticGridTime(Now(), LocalTimeZoneBias())));
    FStore.Update([&](TRegistryTree& Tree) {
        // The key is tested inside the update, against the tree being written, and throwing here
        // leaves both the mask and the signal unwritten.
        if (!Tree.KeyExists(TraceKey))
            throw ERegistryError(Format("Cannot open the registry key %s of %s for writing",
                                        TraceKey, FStore.FileName()));
        Tree.SetValue(TraceKey, TolvaLocalKeys::Flags, Mask);
        Tree.SetValue(TolvaLocalKeys::BroadcastKey, TolvaLocalKeys::DiagnosticGridTimeSet, Signal);
        return true;
    });
    TTolvaDiag::Apply();
}

void TTolvaDiagLocal::Refresh() {
    TTolvaDiag::Refresh();
    ReadMasks();
}

} // namespace tessaline
