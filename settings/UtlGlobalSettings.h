// The global settings registry: every user preference is a named, typed value
// that exists once per process, reached by Name and Section from any window.
// Collections of setting items sit on top of it; they refer to the registry's
// objects, so a value written through one collection is seen through every
// other at once.
//
// Registry keys are Name|Section, letters compared without regard to case
// (ASCII). The registry owns its settings and lives until the end of the
// process; nothing removes a setting before that. Look-ups take
// SettingRegistryLock shared, registration takes it exclusively (and may read
// under it). A setting's Value has no lock of its own: it is read and written on
// the user-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessaline {

class TReadWriteLock;

enum TGlobalSettingType : uint8_t {
    gstUnknown = 0,
    gstBoolean = 1,
    gstDateTime = 2,
    gstDouble = 3,
    gstInt64 = 4,
    gstInteger = 5,
    gstString = 6,
};

// The text of each type in messages, indexed by the type's value.
extern const char* const GlobalSettingTypeNames[7];
std::string GlobalSettingTypeName(TGlobalSettingType Type);

class TGlobalSetting {
public:
    TGlobalSetting() = default;
    TGlobalSetting(std::string AName, std::string ASection);
    virtual ~TGlobalSetting() = default;
    TGlobalSetting(const TGlobalSetting&) = delete;
    TGlobalSetting& operator=(const TGlobalSetting&) = delete;

    // The class name messages print for a setting object.
    static constexpr const char* ClassName = "TGlobalSetting";

    const std::string& Section() const { return FSection; }
    const std::string& Name() const { return FName; }
    TGlobalSettingType SettingType() const { return FSettingType; }
    void SetSettingType(TGlobalSettingType Type) { FSettingType = Type; }
    const std::string& Value() const { return FValue; }

    // The accessors convert the text Value on every call; they ignore SettingType.
    // True exactly when Value is "True" (byte for byte).
    bool AsBoolean() const;
    void SetBoolean(bool B);
    // Value as a signed 32-bit decimal integer; 0 when it does not parse.
    int32_t AsInteger() const;
    void SetInteger(int32_t N);
    const std::string& AsString() const { return FValue; }
    void SetString(const std::string& T) { FValue = T; }

private:
    std::string FSection;
    std::string FName;
    TGlobalSettingType FSettingType = gstUnknown;
    std::string FValue;
};

// The registry's multi-reader/single-writer lock.
TReadWriteLock& SettingRegistryLock();

TGlobalSetting* FindGlobalSetting(const std::string& Name, const std::string& Section);
// Raises "Global setting [%s | %s] is not a %s setting, but a %s setting" for a
// setting of another type; nullptr when none is listed.
TGlobalSetting* FindGlobalSettingOfType(const std::string& Name, const std::string& Section,
                                        TGlobalSettingType Type);
// Lists a new setting (type Unknown, empty Value). An existing key raises
// "Global settings [%s | %s] already exists" unless AllowExisting, which returns it.
TGlobalSetting* RegisterGlobalSetting(const std::string& Name, const std::string& Section,
                                      bool AllowExisting);
// The setting of this key, created with Type when absent; an existing one of
// another type raises "Already created setting [%s | %s] is not a %s setting,
// but a %s setting". The new setting gets its type while the registry is
// still locked, so a concurrent look-up never sees it as Unknown; when another
// thread lists the key first, the result is as if it had been there already
// (with AllowExisting false: "already exists").
TGlobalSetting* EnsureGlobalSetting(const std::string& Name, const std::string& Section,
                                    TGlobalSettingType Type, bool AllowExisting);
// EnsureGlobalSetting, then the default is written, also over an existing value.
TGlobalSetting* RegisterBooleanSetting(const std::string& Name, const std::string& Section,
                                       bool Default, bool AllowExisting);
TGlobalSetting* RegisterIntegerSetting(const std::string& Name, const std::string& Section,
                                       int32_t Default, bool AllowExisting);
TGlobalSetting* RegisterStringSetting(const std::string& Name, const std::string& Section,
                                      const std::string& Default, bool AllowExisting);
// The Value of the String setting of this key, or Default when none is listed.
std::string ReadStringSetting(const std::string& Name, const std::string& Section,
                              const std::string& Default);

class TGlobalSettingCollection;

// One entry of a collection; Setting refers to a registry setting and is not
// owned. An item without a setting is invalid. Owned by its collection.
class TGlobalSettingItem {
public:
    TGlobalSettingItem() = default;
    virtual ~TGlobalSettingItem() = default;
    TGlobalSettingItem(const TGlobalSettingItem&) = delete;
    TGlobalSettingItem& operator=(const TGlobalSettingItem&) = delete;

    TGlobalSetting* Setting = nullptr;

    TGlobalSettingCollection* Collection() const { return FCollection; }
    // Position in the collection.
    int Index() const;

    virtual std::string GetSection();
    virtual std::string GetName();
    // Raises "Attempting to access and invalid setting" when invalid and asked to.
    virtual bool IsValid(bool RaiseIfInvalid);

private:
    friend class TGlobalSettingCollection;
    TGlobalSettingCollection* FCollection = nullptr;
};

// Makes a new, empty item of a given class.
using TGlobalSettingItemClass = std::function<std::unique_ptr<TGlobalSettingItem>()>;

// An ordered collection of setting items; it owns its items. Used on the
// user-interface thread only.
class TGlobalSettingCollection {
public:
    // ItemClass makes the collection's items; empty means TGlobalSettingItem.
    explicit TGlobalSettingCollection(TGlobalSettingItemClass ItemClass = {});
    virtual ~TGlobalSettingCollection();
    TGlobalSettingCollection(const TGlobalSettingCollection&) = delete;
    TGlobalSettingCollection& operator=(const TGlobalSettingCollection&) = delete;

    // The collection operations every collection has.
    int Count() const { return static_cast<int>(FItems.size()); }
    // A new item of the collection's item class, appended.
    TGlobalSettingItem* Add();
    // Destroys the item at Index; an index outside the list raises EListError.
    void Delete(int Index);
    void Clear();
    int IndexOf(const TGlobalSettingItem* Item) const;

    // The item at Index; raises EListError "List index out of bounds (%d)".
    virtual TGlobalSettingItem* Items(int Index);
    // FindItem without errors; otherwise a new item without a setting, made by
    // ItemClass when given, else by the collection's item class.
    virtual TGlobalSettingItem* FindOrAdd(const std::string& Name, const std::string& Section,
                                          const TGlobalSettingItemClass& ItemClass = {});
    virtual bool ContainsItem(const TGlobalSettingItem* Item,
                              const std::vector<TGlobalSettingItem*>& List);
    // FindOrAdd, then register the setting with its default and bind it; when
    // registration fails the item is destroyed and the error passed on.
    virtual TGlobalSettingItem* AddBoolean(const std::string& Name, const std::string& Section,
                                           bool Default);
    virtual TGlobalSettingItem* AddInteger(const std::string& Name, const std::string& Section,
                                           int32_t Default);
    virtual TGlobalSettingItem* AddString(const std::string& Name, const std::string& Section,
                                          const std::string& Default);
    // The first valid item whose setting's Name and Section equal the arguments
    // exactly (letter case counts). Raises "Setting [%s][%s] was not found in
    // the collection" when none and RaiseIfMissing.
    virtual TGlobalSettingItem* FindItem(const std::string& Name, const std::string& Section,
                                         bool RaiseIfMissing);
    // FindItem; with RaiseErrors an item of another type raises "Collection
    // setting [%s][%s] is not a %s setting, but a %s setting".
    virtual TGlobalSettingItem* FindTypedItem(const std::string& Name, const std::string& Section,
                                              bool RaiseErrors, TGlobalSettingType Type);
    virtual bool GetBoolean(const std::string& Name, const std::string& Section);
    virtual int32_t GetInteger(const std::string& Name, const std::string& Section);
    virtual std::string GetString(const std::string& Name, const std::string& Section);

protected:
    TGlobalSettingItem* Append(std::unique_ptr<TGlobalSettingItem> Item);

private:
    template <typename Register>
    TGlobalSettingItem* AddTyped(const std::string& Name, const std::string& Section,
                                 Register&& RegisterSetting);

    TGlobalSettingItemClass FItemClass;
    std::vector<std::unique_ptr<TGlobalSettingItem>> FItems;
};

} // namespace tessaline
