// The keys and values of the registry store held in memory: what one store
// file says. Key paths are backslash-separated ("SOFTWARE\Quenmark\QmOvMgr\1.0")
// and value names are compared without regard to ASCII letter case, as the
// server's own registry does; both keep the spelling they were first given.
// Not thread-safe: its owner (the store, a parser) guards it.
//
// - A path is normalised before use: empty components (leading, trailing or
//   doubled backslashes) are dropped, so "\A\\B\" names A\B. The empty path is
//   the root, which always exists and holds no values.
// - A key exists when it was created or when a key below it exists; writing a
//   value creates its key. Deleting the last value leaves the key.
// - Values keep the order they were first written in; subkeys are listed in
//   ascending order of their lower-case names.
// - Key components may not hold control bytes (0-31, 127): creating such a key
//   raises ERegistryError; reading one finds nothing.
#pragma once

#include "platform/RegistryValue.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

class TRegistryTree {
public:
    struct TNamedValue {
        std::string Name;
        TRegistryValue Value;
        bool operator==(const TNamedValue&) const = default;
    };
    struct TKey {
        std::string Path; // normalised, as first spelled
        std::vector<TNamedValue> Values;
    };

    // Path without its empty components.
    static std::string NormalisePath(std::string_view Path);

    const TRegistryValue* FindValue(std::string_view Key, std::string_view Name) const;
    bool KeyExists(std::string_view Key) const;
    std::vector<std::string> ValueNames(std::string_view Key) const;
    std::vector<std::string> SubkeyNames(std::string_view Key) const;

    void CreateKey(std::string_view Key);
    // Creates the key when missing; replaces a value of the same name in place.
    void SetValue(std::string_view Key, std::string_view Name, TRegistryValue Value);
    // True when there was such a value.
    bool DeleteValue(std::string_view Key, std::string_view Name);
    // Deletes the key and every key below it; true when anything went.
    bool DeleteKey(std::string_view Key);

    // The keys that were created, in ascending order of their lower-case paths
    // (keys that exist only because a key below them does are not listed).
    std::vector<const TKey*> Keys() const;

    // The same keys, spelled alike, with the same values in the same order.
    bool SameContent(const TRegistryTree& Other) const;

private:
    struct TPathLess {
        using is_transparent = void;
        bool operator()(std::string_view A, std::string_view B) const;
    };
    TKey* FindKey(std::string_view NormalisedPath);
    const TKey* FindKey(std::string_view NormalisedPath) const;
    TKey& ForceKey(std::string NormalisedPath);

    std::map<std::string, TKey, TPathLess> FKeys;
};

} // namespace tessaline
