/*
 * Holds registry keys in one map ordered case-blind by normalised path; each key owns its values
 * in a vector kept in write order. Every public call normalises the path it is given, then reads
 * through FindKey or writes through ForceKey, the only place that adds map entries and checks
 * names. The subtree calls (KeyExists, SubkeyNames, DeleteKey) rely on the case-blind order
 * putting all paths that start with "Key\" in one contiguous run, which lower_bound finds.
 */
#include "platform/RegistryTree.h"

#include "platform/AsciiText.h"
#include "platform/LineEscape.h"
#include "platform/RegistryError.h"

#include <algorithm>

namespace tessaline {

namespace {

constexpr char Separator = '\\';

// Used with prefixes that end in the separator, so "A\B" matches "a\" but "AB" does not.
bool StartsWithText(std::string_view Text, std::string_view Prefix) {
    return Text.size() >= Prefix.size() && SameText(Text.substr(0, Prefix.size()), Prefix);
}

// "A" gives "A\"; the root gives "", which every path starts with, so root queries cover the whole
// map.
std::string ChildPrefix(const std::string& Key) {
    return Key.empty() ? std::string() : Key + Separator;
}

// Runs on normalised paths, whose separators are printable and pass. A control byte in any
// component rejects the whole path. Refusing the empty path keeps the root out of the map, so
// CreateKey or SetValue on the root raises.
void CheckKeyName(const std::string& Key) {
    if (Key.empty())
        throw ERegistryError("The registry root holds no values; name a key");
    for (const char C : Key)
        if (static_cast<unsigned char>(C) < 32 || C == 127)
            throw ERegistryError(
                Format("Invalid registry key name %s: control characters are not allowed",
                       EscapeLineText(Key)));
}

} // namespace

bool TRegistryTree::TPathLess::operator()(std::string_view A, std::string_view B) const {
    // Bytes are lower-cased with AsciiLower and compared as unsigned values, so "ABC" and "abc"
    // are one map key.
    return std::lexicographical_compare(A.begin(), A.end(), B.begin(), B.end(), [](char X, char Y) {
        return static_cast<unsigned char>(AsciiLower(X)) <
               static_cast<unsigned char>(AsciiLower(Y));
    });
}

// Keeps only the non-empty pieces between separators. For "\A\\B\" (six bytes), the pieces
// starting at 0, 3 and 6 are empty, and those at 1 and 4 give "A" and "B", so the result is "A\B".
// Looping while Start <= size still examines the piece after the last separator. An empty path, or
// one made only of separators, gives the root "".
std::string TRegistryTree::NormalisePath(std::string_view Path) {
    std::string Result;
    Result.reserve(Path.size());
    size_t Start = 0;
    while (Start <= Path.size()) {
        size_t End = Path.find(Separator, Start);
        if (End == std::string_view::npos)
            End = Path.size();
        if (End > Start) {
            if (!Result.empty())
                Result += Separator;
            Result.append(Path.substr(Start, End - Start));
        }
        Start = End + 1;
    }
    return Result;
}

// The path must already be normalised: "A\\B" and "A\B" are different map keys.
TRegistryTree::TKey* TRegistryTree::FindKey(std::string_view NormalisedPath) {
    const auto It = FKeys.find(NormalisedPath);
    return It == FKeys.end() ? nullptr : &It->second;
}

const TRegistryTree::TKey* TRegistryTree::FindKey(std::string_view NormalisedPath) const {
    const auto It = FKeys.find(NormalisedPath);
    return It == FKeys.end() ? nullptr : &It->second;
}

// The key's Path keeps the spelling of the first call. A later call in other letter case finds the
// same entry and leaves that spelling.
TRegistryTree::TKey& TRegistryTree::ForceKey(std::string NormalisedPath) {
    CheckKeyName(NormalisedPath);
    auto It = FKeys.find(NormalisedPath);
    if (It == FKeys.end()) {
        TKey Key{NormalisedPath, {}};
        It = FKeys.emplace(std::move(NormalisedPath), std::move(Key)).first;
    }
    return It->second;
}

// A linear case-blind search that returns the first match. SetValue keeps names unique regardless
// of case.
const TRegistryValue* TRegistryTree::FindValue(std::string_view Key, std::string_view Name) const {
    const TKey* Found = FindKey(NormalisePath(Key));
    if (Found == nullptr)
        return nullptr;
    for (const TNamedValue& Value : Found->Values)
        if (SameText(Value.Name, Name))
            return &Value.Value;
    return nullptr;
}

// Apart from created keys, a key exists when a created key lies below it. lower_bound on "A\"
// lands on the first path at or after that prefix, and only a path that starts with it is a
// descendant. After SetValue("A\B\C", ...), both "A" and "a\b" exist.
bool TRegistryTree::KeyExists(std::string_view Key) const {
    const std::string Path = NormalisePath(Key);
    if (Path.empty() || FindKey(Path) != nullptr)
        return true;
    const std::string Prefix = ChildPrefix(Path);
    const auto It = FKeys.lower_bound(Prefix);
    return It != FKeys.end() && StartsWithText(It->first, Prefix);
}

// A missing key gives the same empty list as a key with no values.
std::vector<std::string> TRegistryTree::ValueNames(std::string_view Key) const {
    std::vector<std::string> Names;
    if (const TKey* Found = FindKey(NormalisePath(Key)))
        for (const TNamedValue& Value : Found->Values)
            Names.push_back(Value.Name);
    return Names;
}

std::vector<std::string> TRegistryTree::SubkeyNames(std::string_view Key) const {
    const std::string Prefix = ChildPrefix(NormalisePath(Key));
    // Children of one name need not be neighbours in the map ("B c" sorts
    // between "B" and "B\x"), so they are gathered by their lower-case name.
    std::map<std::string, std::string> Children;
    for (auto It = FKeys.lower_bound(Prefix);
         It != FKeys.end() && StartsWithText(It->first, Prefix); ++It) {
        // The first component after the prefix names the child, so "A\B\C" under "A\" adds only
        // "B".
        const std::string_view Rest = std::string_view(It->first).substr(Prefix.size());
        const std::string_view Child = Rest.substr(0, Rest.find(Separator));
        // emplace keeps the first spelling met for a name.
        Children.emplace(AsciiLowerText(Child), std::string(Child));
    }
    std::vector<std::string> Names;
    Names.reserve(Children.size());
    for (auto& Child : Children)
        Names.push_back(std::move(Child.second));
    return Names;
}

// Only the key itself gets an entry; KeyExists derives the keys above it.
void TRegistryTree::CreateKey(std::string_view Key) {
    ForceKey(NormalisePath(Key));
}

// Setting "Port" after "PORT" replaces that value in place and keeps the name "PORT" and its
// position.
void TRegistryTree::SetValue(std::string_view Key, std::string_view Name, TRegistryValue Value) {
    TKey& Target = ForceKey(NormalisePath(Key));
    for (TNamedValue& Existing : Target.Values)
        if (SameText(Existing.Name, Name)) {
            Existing.Value = std::move(Value);
            return;
        }
    Target.Values.push_back({std::string(Name), std::move(Value)});
}

bool TRegistryTree::DeleteValue(std::string_view Key, std::string_view Name) {
    TKey* Found = FindKey(NormalisePath(Key));
    if (Found == nullptr)
        return false;
    const auto It =
        std::find_if(Found->Values.begin(), Found->Values.end(),
                     [&](const TNamedValue& Value) { return SameText(Value.Name, Name); });
    if (It == Found->Values.end())
        return false;
    Found->Values.erase(It);
    return true;
}

// Removes the key's own entry, then the run of paths under "Key\", so deleting "A" removes "a\b"
// but not "AB". Comparing map sizes makes a key that existed only through its descendants still
// report true.
bool TRegistryTree::DeleteKey(std::string_view Key) {
    const std::string Path = NormalisePath(Key);
    const size_t Before = FKeys.size();
    if (Path.empty()) {
        FKeys.clear();
        return Before != 0;
    }
    FKeys.erase(Path);
    const std::string Prefix = ChildPrefix(Path);
    auto It = FKeys.lower_bound(Prefix);
    while (It != FKeys.end() && StartsWithText(It->first, Prefix))
        It = FKeys.erase(It);
    return FKeys.size() != Before;
}

// Each pointer stays valid until its key is deleted, as std::map entries do not move.
std::vector<const TRegistryTree::TKey*> TRegistryTree::Keys() const {
    std::vector<const TKey*> Result;
    Result.reserve(FKeys.size());
    for (const auto& Entry : FKeys)
        Result.push_back(&Entry.second);
    return Result;
}

// Walks both maps in step, so equal sizes and the same comparator pair keys by position. Paths and
// value names are then compared exactly, so "Key" and "KEY" differ, and values must match in
// order.
bool TRegistryTree::SameContent(const TRegistryTree& Other) const {
    if (FKeys.size() != Other.FKeys.size())
        return false;
    auto Mine = FKeys.begin();
    auto Theirs = Other.FKeys.begin();
    for (; Mine != FKeys.end(); ++Mine, ++Theirs) {
        const TKey& A = Mine->second;
        const TKey& B = Theirs->second;
        if (A.Path != B.Path || A.Values.size() != B.Values.size())
            return false;
        for (size_t I = 0; I < A.Values.size(); ++I)
            if (A.Values[I].Name != B.Values[I].Name || A.Values[I].Value != B.Values[I].Value)
                return false;
    }
    return true;
}

} // namespace tessaline
