/*
 * Turns display references into module texts, keeping looked-up texts in a bounded
 * least-recently-used list indexed by a hash map. DecodeDisplayText checks the cache under the
 * lock and runs the lookup without it. It then stores under the lock again, so two threads may
 * look up one key, and Store keeps the first text.
 */
#include "server/DisplayTextDecoder.h"

#include "platform/DisplayReference.h"

namespace tessaline {

TDisplayStringLookup
StringModulesLookup(TStringModules& Modules,
                    std::function<std::optional<std::string>()> LocalizedFolder) {
    // Modules is captured by reference and must outlive the returned lookup. Folder is asked again
    // on each lookup.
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

std::optional<std::string> TDisplayTextDecoder::Find(const std::string& Key) {
    const auto It = FDisplayTextCache.find(Key);
    if (It == FDisplayTextCache.end())
        return std::nullopt;
    // splice moves the node to the front and keeps iterators valid, and with them the map's key
    // views into each node's Key.
    FRecency.splice(FRecency.begin(), FRecency, It->second);
    return It->second->Text;
}

std::string TDisplayTextDecoder::Store(const std::string& Key, std::string Text) {
    if (auto Held = Find(Key))
        return std::move(*Held); // another thread filled the key meanwhile
    TEntry Entry{Key, std::move(Text)};
    const size_t Bytes = EntryBytes(Entry);
    // A text larger than the whole budget would empty the cache and still not fit.
    if (Bytes > MaxCacheBytes)
        return std::move(Entry.Text); // used, never held
    // The ">=" makes room before the insert: at 4096 texts, one is evicted first.
    while (!FRecency.empty() &&
           (FRecency.size() >= MaxCachedTexts || FCachedBytes + Bytes > MaxCacheBytes)) {
        FCachedBytes -= EntryBytes(FRecency.back());
        // The map entry goes before the node, because its key view points into that node's Key.
        FDisplayTextCache.erase(FRecency.back().Key);
        FRecency.pop_back();
        ++FEvicted;
    }
    FRecency.push_front(std::move(Entry));
    // The view is taken from the node's Key, not the local Key, so it lives as long as the node
    // does.
    FDisplayTextCache.emplace(FRecency.front().Key, FRecency.begin());
    FCachedBytes += Bytes;
    return FRecency.front().Text;
}

std::string TDisplayTextDecoder::DecodeDisplayText(const std::string& Msg) {
    const std::optional<TDisplayReference> Reference = ParseDisplayReference(Msg);
    if (!Reference)
        return Msg;
    const std::string Key = Reference->Key();
    std::optional<std::string> Text;
    {
        const std::lock_guard Guard(FCacheLock);
        Text = Find(Key);
    }
    if (!Text && FLookup) {
        Text = FLookup(Reference->Module, Reference->Number);
        if (!Text)
            Text = Msg; // no usable module: the message as it came
        // An empty text is not cached, so it is looked up again on each message.
        if (!Text->empty()) {
            const std::lock_guard Guard(FCacheLock);
            Text = Store(Key, std::move(*Text));
        }
    }
    // When nothing was cached and there is no lookup, Msg itself is used.
    return SubstituteParameters(Text ? *Text : Msg, Reference->Parameters);
}

size_t TDisplayTextDecoder::CachedTextCount() {
    const std::lock_guard Guard(FCacheLock);
    return FRecency.size();
}

size_t TDisplayTextDecoder::CachedBytes() {
    const std::lock_guard Guard(FCacheLock);
    return FCachedBytes;
}

uint64_t TDisplayTextDecoder::EvictedTextCount() {
    const std::lock_guard Guard(FCacheLock);
    return FEvicted;
}

} // namespace tessaline
