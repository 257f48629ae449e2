// The simulated local server's registry values.
#include "sim/SimLocalRegistry.h"

#include "platform/RegistryStore.h"
#include "server/TolvaLocalKeys.h"
#include "server/feed/TraceFeedKeys.h"
#include "server/feed/TraceFeedRegistrations.h"
#include "sim/SimLocalKeys.h"
#include "sim/SimServerModel.h"

namespace tessaline {

namespace {

uint32_t HighLow(int32_t High, int32_t Low) {
    // Packs High into the top 16 bits and Low's low 16 bits into the bottom, so High 5 and Low 2
    // give 0x00050002. High is not masked, so its bits above 16 are shifted out.
    return static_cast<uint32_t>(High) << 16 | (static_cast<uint32_t>(Low) & 0xFFFF);
}

} // namespace

void WriteSimLocalValues(TRegistryStore& Store, const TSimLocalFolders& Folders,
                         const TSimServerModel& Model, bool OfferFeed) {
    namespace Keys = TolvaLocalKeys;
    const TSimProduct Product = Model.Product();
    const auto Traces = Model.Diagnostics();
    // One write, so a reader never sees half an installation.
    Store.Update([&](TRegistryTree& Tree) {
        // The version is stored as major/minor and the build as release/build, each packed into
        // one integer.
        Tree.SetValue(Keys::ProductKey, Keys::VersionNumber,
                      TRegistryValue::FromInteger(HighLow(Product.Major, Product.Minor)));
        Tree.SetValue(Keys::ProductKey, Keys::BuildNumber,
                      TRegistryValue::FromInteger(HighLow(Product.Release, Product.Build)));
        Tree.SetValue(Keys::ProductKey, Keys::SelectedDisplayLanguage,
                      TRegistryValue::FromString(Keys::DefaultLanguage));
        Tree.SetValue(Keys::FoldersKey, Keys::RootPath, TRegistryValue::FromString(Folders.Root));
        Tree.SetValue(Keys::FoldersKey, Keys::LocalizedDLLRootPath,
                      TRegistryValue::FromString(Folders.LocalizedRoot));
        for (const auto& Trace : Traces) {
            // Each diagnostic trace has its own subkey under the grid key, named after the trace.
            const std::string Key = std::string(Keys::DiagnosticGridKey) + "\\" + Trace.TraceName;
            // DefaultFlags is rewritten on every start, but Flags only when it is missing, so a
            // mask the monitors changed survives a restart.
            Tree.SetValue(Key, Keys::DefaultFlags,
                          TRegistryValue::FromInteger(static_cast<uint32_t>(Trace.Default)));
            if (!Tree.FindValue(Key, Keys::Flags))
                Tree.SetValue(Key, Keys::Flags,
                              TRegistryValue::FromInteger(static_cast<uint32_t>(Trace.Default)));
            // Switch names are stored under the value names "0", "1", … in the order of Micro.
            for (size_t I = 0; I < Trace.Micro.size(); ++I)
                Tree.SetValue(Key, std::to_string(I), TRegistryValue::FromString(Trace.Micro[I]));
        }
        // The monitors' key exists after start even when no monitor has registered.
        Tree.CreateKey(TraceFeedKeys::ExternalMonitorsKey);
        // Monitors that ended without leaving: nothing is sent to their ports,
        // which any account may have bound since.
        PurgeStaleFeedRegistrations(Tree);
        // Without the feed, the value is deleted so that an offer left by an earlier run does not
        // stay.
        if (OfferFeed)
            Tree.SetValue(TraceFeedKeys::ManagerKey, TraceFeedKeys::ExternalMonitor,
                          TRegistryValue::FromString(SimLocalKeys::ExternalMonitorOffered));
        else
            Tree.DeleteValue(TraceFeedKeys::ManagerKey, TraceFeedKeys::ExternalMonitor);
        return true;
    });
}

bool SimPromptNamesOn(TRegistryStore& Store) {
    namespace Keys = TolvaLocalKeys;
    const std::string Key = std::string(Keys::DiagnosticGridKey) + "\\" + SimMonitorTraceName;
    const uint32_t Default = Store.ReadInteger(Key, Keys::DefaultFlags).value_or(0);
    // Flags wins when it is present, then DefaultFlags, then 0.
    const uint32_t Mask = Store.ReadInteger(Key, Keys::Flags).value_or(Default);
    // Switches 10 to 12 are bits 0x400, 0x800 and 0x1000. A mask of 0x1C00 passes, and 0x0C00
    // fails at switch 12.
    for (int Switch = SimLocalKeys::FirstPromptSwitch; Switch <= SimLocalKeys::LastPromptSwitch;
         ++Switch)
        if ((Mask & (uint32_t{1} << Switch)) == 0)
            return false;
    return true;
}

bool IsPromptNameText(const std::string& Text) {
    // The test is a case-sensitive prefix match on the exact prefix text.
    return Text.starts_with(SimLocalKeys::PromptNamePrefix);
}

bool WithdrawSimFeed(TRegistryStore& Store) {
    return Store.DeleteValue(TraceFeedKeys::ManagerKey, TraceFeedKeys::ExternalMonitor);
}

} // namespace tessaline
