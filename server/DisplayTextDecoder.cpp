#include "server/DisplayTextDecoder.h"

#include "platform/DisplayReference.h"

namespace tessaline {

TDisplayStringLookup
StringModulesLookup(TStringModules& Modules,
                    std::function<std::optional<std::string>()> LocalizedFolder) {
    return [&Modules, Folder = std::move(LocalizedFolder)](
               std::string_view Module, int32_t Number) -> std::optional<std::string> {
        const std::optional<std::string> Path = Folder ? Folder() : std::nullopt;
        if (!Path)
            return std::nullopt;
        return Modules.FindString(*Path, Module, Number);
    };
}

TDisplayTextDecoder::TDisplayTextDecoder(TDisplayStringLookup Lookup)
    : FLookup(std::move(Lookup)) {}

std::string TDisplayTextDecoder::DecodeDisplayText(const std::string& Msg) {
    const std::optional<TDisplayReference> Reference = ParseDisplayReference(Msg);
    if (!Reference)
        return Msg;
    const std::string Key = Reference->Key();
    std::optional<std::string> Text;
    {
        const std::lock_guard Guard(FCacheLock);
        if (const auto It = FDisplayTextCache.find(Key); It != FDisplayTextCache.end())
            Text = It->second;
    }
    if (!Text && FLookup) {
        Text = FLookup(Reference->Module, Reference->Number);
        if (!Text)
            Text = Msg; // no usable module: the message as it came
        if (!Text->empty()) {
            // Another thread may have filled the key meanwhile; the first text holds.
            const std::lock_guard Guard(FCacheLock);
            Text = FDisplayTextCache.try_emplace(Key, std::move(*Text)).first->second;
        }
    }
    return SubstituteParameters(Text ? std::move(*Text) : Msg, Reference->Parameters);
}

size_t TDisplayTextDecoder::CachedTextCount() {
    const std::lock_guard Guard(FCacheLock);
    return FDisplayTextCache.size();
}

} // namespace tessaline
