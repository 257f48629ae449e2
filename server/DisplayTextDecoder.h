// DisplayTextCache and DecodeDisplayText of the local monitors: a display
// message "Module,Number,Parameter1,..." becomes the module's numbered text
// with the parameters filled in (DisplayReference.h has the rules). Texts once
// looked up are kept under "Module_Number", up to MaxCachedTexts texts and
// MaxCacheBytes bytes; beyond either, the text used least recently goes (and
// is looked up again when it is asked for). A sender that names a new module
// or number in every message therefore cannot grow the cache.
// Thread-safe: the cache has its own lock, never held while the lookup runs.
//
// - No lookup (the monitor has no server): the message stays as it came, and
//   nothing is cached.
// - A module without a usable string table: its first message, undecoded, is
//   cached under the key, so later messages with the same module and number
//   show that first message's text (with their own parameters put into any
//   "%n" it holds). Kept as the server's own monitors behave.
// - A module without that number: the text is empty and not cached.
#pragma once

#include "platform/StringModules.h"

#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tessaline {

// The module's text numbered Number: nothing when the module has no usable
// table, an empty text when it has no such number.
using TDisplayStringLookup =
    std::function<std::optional<std::string>(std::string_view Module, int32_t Number)>;

// The lookup through the server's string modules in the folder of its
// language; Folder gives nothing when the server has none.
TDisplayStringLookup
StringModulesLookup(TStringModules& Modules,
                    std::function<std::optional<std::string>()> LocalizedFolder);

class TDisplayTextDecoder {
public:
    static constexpr size_t MaxCachedTexts = 4096;
    static constexpr size_t MaxCacheBytes = 4 * 1024 * 1024;

    // An empty Lookup stands for a monitor without a server.
    explicit TDisplayTextDecoder(TDisplayStringLookup Lookup = {});
    TDisplayTextDecoder(const TDisplayTextDecoder&) = delete;
    TDisplayTextDecoder& operator=(const TDisplayTextDecoder&) = delete;

    std::string DecodeDisplayText(const std::string& Msg);
    size_t CachedTextCount();
    // Keys and texts held, in bytes.
    size_t CachedBytes();
    // Texts put out of the cache to keep it within its bounds.
    uint64_t EvictedTextCount();

private:
    struct TEntry {
        std::string Key;
        std::string Text;
    };
    using TRecency = std::list<TEntry>; // most recently used first

    static size_t EntryBytes(const TEntry& Entry) { return Entry.Key.size() + Entry.Text.size(); }
    // The cached text, now the most recently used; FCacheLock held.
    std::optional<std::string> Find(const std::string& Key);
    // Stores Text unless Key is held already (the first text holds); the text
    // that Key now maps to. FCacheLock held.
    std::string Store(const std::string& Key, std::string Text);

    const TDisplayStringLookup FLookup;
    std::mutex FCacheLock;
    TRecency FRecency;
    std::unordered_map<std::string_view, TRecency::iterator> FDisplayTextCache; // keys in FRecency
    size_t FCachedBytes = 0;
    uint64_t FEvicted = 0;
};

} // namespace tessaline
