// Setting items and their collections.
#include "platform/Exception.h"
#include "settings/UtlGlobalSettings.h"

#include <algorithm>

namespace tessaline {

// Index is found by a linear search through the owning collection, so it costs O(Count) per call.
// An item that was never appended has no collection and gives -1.
int TGlobalSettingItem::Index() const {
    return FCollection != nullptr ? FCollection->IndexOf(this) : -1;
}

// IsValid(true) raises for an item with no bound setting, so the null Setting is never
// dereferenced. GetName below does the same.
std::string TGlobalSettingItem::GetSection() {
    IsValid(true);
    return Setting->Section();
}

std::string TGlobalSettingItem::GetName() {
    IsValid(true);
    return Setting->Name();
}

// "Valid" means only that Setting is bound. FindItem passes false so that unbound items are
// skipped instead of raising.
bool TGlobalSettingItem::IsValid(bool RaiseIfInvalid) {
    if (Setting != nullptr)
        return true;
    if (RaiseIfInvalid)
        throw Exception("Attempting to access and invalid setting");
    return false;
}

TGlobalSettingCollection::TGlobalSettingCollection(TGlobalSettingItemClass ItemClass)
    : FItemClass(std::move(ItemClass)) {}

TGlobalSettingCollection::~TGlobalSettingCollection() = default;

// The back-pointer is set before the vector takes ownership, and Item must not be null. The
// returned pointer stays usable until Delete, Clear or the collection's destruction destroys the
// item.
TGlobalSettingItem* TGlobalSettingCollection::Append(std::unique_ptr<TGlobalSettingItem> Item) {
    Item->FCollection = this;
    FItems.push_back(std::move(Item));
    return FItems.back().get();
}

TGlobalSettingItem* TGlobalSettingCollection::Add() {
    // With an empty FItemClass a plain TGlobalSettingItem is made, so every appended item is
    // non-null either way.
    return Append(FItemClass ? FItemClass() : std::make_unique<TGlobalSettingItem>());
}

void TGlobalSettingCollection::Delete(int Index) {
    if (Index < 0 || Index >= Count())
        throw EListError(Format("List index out of bounds (%d)", Index));
    // Erasing destroys the item and shifts later items down by one. With three items, deleting
    // index 1 moves the old index 2 to 1, and any pointer kept to the deleted item dangles.
    FItems.erase(FItems.begin() + Index);
}

void TGlobalSettingCollection::Clear() {
    // Only the items are destroyed. The registry settings they referred to are not owned here and
    // stay listed.
    FItems.clear();
}

int TGlobalSettingCollection::IndexOf(const TGlobalSettingItem* Item) const {
    // Matches by address alone, so only the exact object counts. The result is -1 when Item
    // belongs to another collection or is nullptr.
    const auto Found = std::find_if(FItems.begin(), FItems.end(),
                                    [Item](const auto& Each) { return Each.get() == Item; });
    return Found == FItems.end() ? -1 : static_cast<int>(Found - FItems.begin());
}

TGlobalSettingItem* TGlobalSettingCollection::Items(int Index) {
    if (Index < 0 || Index >= Count())
        throw EListError(Format("List index out of bounds (%d)", Index));
    return FItems[static_cast<size_t>(Index)].get();
}

TGlobalSettingItem* TGlobalSettingCollection::FindOrAdd(const std::string& Name,
                                                        const std::string& Section,
                                                        const TGlobalSettingItemClass& ItemClass) {
    // FindItem skips unbound items. So calling FindOrAdd again for a key that has no bound item
    // appends another unbound item each time.
    if (TGlobalSettingItem* Found = FindItem(Name, Section, false))
        return Found;
    if (ItemClass)
        return Append(ItemClass());
    return Add();
}

bool TGlobalSettingCollection::ContainsItem(const TGlobalSettingItem* Item,
                                            const std::vector<TGlobalSettingItem*>& List) {
    // Compares addresses within the caller's List only. It neither reads nor changes this
    // collection's items.
    return std::find(List.begin(), List.end(), Item) != List.end();
}

template <typename Register>
TGlobalSettingItem* TGlobalSettingCollection::AddTyped(const std::string& Name,
                                                       const std::string& Section,
                                                       Register&& RegisterSetting) {
    // Existed has to be taken before FindOrAdd. Afterwards the item is always present, and the
    // catch block could no longer tell a new item from an old one.
    const bool Existed = FindItem(Name, Section, false) != nullptr;
    TGlobalSettingItem* Item = FindOrAdd(Name, Section);
    TGlobalSetting* Setting = nullptr;
    try {
        // Registration passes AllowExisting false, but EnsureGlobalSetting returns a same-type
        // setting from its first look-up anyway. A second AddBoolean for a key therefore rebinds
        // the same setting and rewrites its value with Default, while a key of another type
        // raises.
        Setting = RegisterSetting();
    } catch (...) {
        // An item this call created leaves with the failure, so the collection
        // is as it was before the call; an item it already held stays.
        const int Index = Existed ? -1 : IndexOf(Item);
        if (Index >= 0)
            FItems.erase(FItems.begin() + Index);
        throw;
    }
    // The setting is bound only after registration succeeds. Until then the item is unbound, and
    // FindItem cannot return it.
    Item->Setting = Setting;
    return Item;
}

TGlobalSettingItem* TGlobalSettingCollection::AddBoolean(const std::string& Name,
                                                         const std::string& Section, bool Default) {
    return AddTyped(Name, Section,
                    [&] { return RegisterBooleanSetting(Name, Section, Default, false); });
}

TGlobalSettingItem* TGlobalSettingCollection::AddInteger(const std::string& Name,
                                                         const std::string& Section,
                                                         int32_t Default) {
    return AddTyped(Name, Section,
                    [&] { return RegisterIntegerSetting(Name, Section, Default, false); });
}

TGlobalSettingItem* TGlobalSettingCollection::AddString(const std::string& Name,
                                                        const std::string& Section,
                                                        const std::string& Default) {
    return AddTyped(Name, Section,
                    [&] { return RegisterStringSetting(Name, Section, Default, false); });
}

TGlobalSettingItem* TGlobalSettingCollection::FindItem(const std::string& Name,
                                                       const std::string& Section,
                                                       bool RaiseIfMissing) {
    // The comparison is exact, unlike the case-blind registry. An item bound to "Width"/"Main" is
    // not found by "width"/"main", even though FindGlobalSetting would find that setting.
    for (const auto& Item : FItems)
        if (Item->IsValid(false) && Item->Setting->Name() == Name &&
            Item->Setting->Section() == Section)
            return Item.get();
    if (RaiseIfMissing)
        throw Exception(Format("Setting [%s][%s] was not found in the collection", Name, Section));
    return nullptr;
}

TGlobalSettingItem* TGlobalSettingCollection::FindTypedItem(const std::string& Name,
                                                            const std::string& Section,
                                                            bool RaiseErrors,
                                                            TGlobalSettingType Type) {
    TGlobalSettingItem* Item = FindItem(Name, Section, RaiseErrors);
    // With RaiseErrors false the type is not checked at all, so the caller may get an item of any
    // type, or nullptr.
    if (Item != nullptr && RaiseErrors && Item->Setting->SettingType() != Type)
        throw Exception(Format("Collection setting [%s][%s] is not a %s setting, but a %s setting",
                               Name, Section, GlobalSettingTypeName(Type),
                               GlobalSettingTypeName(Item->Setting->SettingType())));
    return Item;
}

bool TGlobalSettingCollection::GetBoolean(const std::string& Name, const std::string& Section) {
    // Passing true means a missing key or a wrong type raises. The returned item is then always
    // valid, and the value is never converted across types.
    return FindTypedItem(Name, Section, true, gstBoolean)->Setting->AsBoolean();
}

int32_t TGlobalSettingCollection::GetInteger(const std::string& Name, const std::string& Section) {
    // A stored value that does not parse reads as 0 rather than raising.
    return FindTypedItem(Name, Section, true, gstInteger)->Setting->AsInteger();
}

std::string TGlobalSettingCollection::GetString(const std::string& Name,
                                                const std::string& Section) {
    return FindTypedItem(Name, Section, true, gstString)->Setting->AsString();
}

} // namespace tessaline
