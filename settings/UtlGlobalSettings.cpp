// The setting objects and the process-wide registry.
#include "settings/UtlGlobalSettings.h"

#include "platform/AsciiText.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/ReadWriteLock.h"

#include <unordered_map>

namespace tessaline {

// The entries follow the enum's values, so a type's value indexes its own name.
const char* const GlobalSettingTypeNames[7] = {"Unknown", "Boolean", "DateTime", "Double",
                                               "Int64",   "Integer", "String"};

std::string GlobalSettingTypeName(TGlobalSettingType Type) {
    // The cast makes the type a direct index: gstInteger (5) gives "Integer". Any value past the
    // table's seven entries falls back to "Unknown" instead of reading beyond the array.
    const auto Index = static_cast<size_t>(Type);
    return Index < std::size(GlobalSettingTypeNames) ? GlobalSettingTypeNames[Index] : "Unknown";
}

TGlobalSetting::TGlobalSetting(std::string AName, std::string ASection)
    : FSection(std::move(ASection)), FName(std::move(AName)) {}

bool TGlobalSetting::AsBoolean() const {
    // The test is byte for byte, so a Value of "true" or "1" reads as false.
    return FValue == "True";
}

void TGlobalSetting::SetBoolean(bool B) {
    // Writes exactly the text AsBoolean tests for, so a value survives a round trip.
    FValue = B ? "True" : "False";
}

int32_t TGlobalSetting::AsInteger() const {
    int32_t Result = 0;
    // When parsing fails the result is 0, never a partly filled Result.
    return TextToNumber(FValue, Result) ? Result : 0;
}

void TGlobalSetting::SetInteger(int32_t N) {
    FValue = NumberToText(N);
}

namespace {

// Settings are held through unique_ptr, so each object keeps its address. Pointers handed out stay
// usable while the setting is listed.
struct TRegistry {
    TReadWriteLock Lock;
    std::unordered_map<std::string, std::unique_ptr<TGlobalSetting>> Settings;
};

// Created at first use and destroyed when the process ends, with every setting.
TRegistry& Registry() {
    // A function-local static is initialised once, even when the first calls come from several
    // threads at the same time.
    static TRegistry Instance;
    return Instance;
}

std::string RegistryKey(const std::string& Name, const std::string& Section) {
    // "Width" and "Main" give "width|main", so "WIDTH"/"main" reaches the same setting.
    return AsciiLowerText(Name + "|" + Section);
}

TGlobalSetting* FindUnderLock(TRegistry& R, const std::string& Key) {
    // The pointer is used after the shared lock is released. That holds because nothing removes a
    // setting before the process ends.
    TReadGuard Guard(R.Lock);
    const auto Found = R.Settings.find(Key);
    return Found == R.Settings.end() ? nullptr : Found->second.get();
}

} // namespace

TReadWriteLock& SettingRegistryLock() {
    return Registry().Lock;
}

TGlobalSetting* FindGlobalSetting(const std::string& Name, const std::string& Section) {
    return FindUnderLock(Registry(), RegistryKey(Name, Section));
}

TGlobalSetting* FindGlobalSettingOfType(const std::string& Name, const std::string& Section,
                                        TGlobalSettingType Type) {
    // An unlisted key gives nullptr. Only a listed setting of another type raises.
    TGlobalSetting* Setting = FindGlobalSetting(Name, Section);
    if (Setting != nullptr && Setting->SettingType() != Type)
        throw Exception(Format("Global setting [%s | %s] is not a %s setting, but a %s setting",
                               Name, Section, GlobalSettingTypeName(Type),
                               GlobalSettingTypeName(Setting->SettingType())));
    return Setting;
}

namespace {

[[noreturn]] void RaiseTypeClash(const std::string& Name, const std::string& Section,
                                 TGlobalSettingType Requested, TGlobalSettingType Existing) {
    throw Exception(
        Format("Already created setting [%s | %s] is not a %s setting, but a %s setting", Name,
               Section, GlobalSettingTypeName(Requested), GlobalSettingTypeName(Existing)));
}

// Lists a new setting of Type under the exclusive lock. The type is set before
// the lock is released, so another thread never finds a half-made setting of
// type Unknown. Returns the existing setting (with Existed set) when the key is
// listed already.
TGlobalSetting* ListSetting(const std::string& Name, const std::string& Section,
                            TGlobalSettingType Type, bool& Existed) {
    TRegistry& R = Registry();
    const std::string Key = RegistryKey(Name, Section);
    TWriteGuard Guard(R.Lock);
    // The writer reads under its own exclusive lock: the lock is re-entrant.
    if (TGlobalSetting* Found = FindUnderLock(R, Key)) {
        Existed = true;
        return Found;
    }
    Existed = false;
    auto Created = std::make_unique<TGlobalSetting>(Name, Section);
    Created->SetSettingType(Type);
    TGlobalSetting* Setting = Created.get();
    R.Settings.emplace(Key, std::move(Created));
    return Setting;
}

} // namespace

TGlobalSetting* RegisterGlobalSetting(const std::string& Name, const std::string& Section,
                                      bool AllowExisting) {
    bool Existed = false;
    // The new setting has type Unknown. With AllowExisting the existing setting is returned
    // whatever its type.
    TGlobalSetting* Setting = ListSetting(Name, Section, gstUnknown, Existed);
    if (Existed && !AllowExisting)
        throw Exception(Format("Global settings [%s | %s] already exists", Name, Section));
    return Setting;
}

TGlobalSetting* EnsureGlobalSetting(const std::string& Name, const std::string& Section,
                                    TGlobalSettingType Type, bool AllowExisting) {
    // This fast path takes only the shared lock. An existing setting of the requested type is
    // returned even with AllowExisting false; the flag matters only when the key appears between
    // this look-up and the listing below.
    if (TGlobalSetting* Existing = FindGlobalSetting(Name, Section)) {
        if (Existing->SettingType() != Type)
            RaiseTypeClash(Name, Section, Type, Existing->SettingType());
        return Existing;
    }
    bool Existed = false;
    // The second look-up runs under the exclusive lock, so two threads cannot both create the key.
    TGlobalSetting* Setting = ListSetting(Name, Section, Type, Existed);
    if (Existed) {
        // Another thread listed the key since the look-up above.
        if (!AllowExisting)
            throw Exception(Format("Global settings [%s | %s] already exists", Name, Section));
        // The other thread may have listed the key with a different type, so the type is checked
        // again here.
        if (Setting->SettingType() != Type)
            RaiseTypeClash(Name, Section, Type, Setting->SettingType());
    }
    return Setting;
}

TGlobalSetting* RegisterBooleanSetting(const std::string& Name, const std::string& Section,
                                       bool Default, bool AllowExisting) {
    TGlobalSetting* Setting = EnsureGlobalSetting(Name, Section, gstBoolean, AllowExisting);
    // The default is written on every call, also over an existing setting's value.
    Setting->SetBoolean(Default);
    return Setting;
}

TGlobalSetting* RegisterIntegerSetting(const std::string& Name, const std::string& Section,
                                       int32_t Default, bool AllowExisting) {
    TGlobalSetting* Setting = EnsureGlobalSetting(Name, Section, gstInteger, AllowExisting);
    Setting->SetInteger(Default);
    return Setting;
}

TGlobalSetting* RegisterStringSetting(const std::string& Name, const std::string& Section,
                                      const std::string& Default, bool AllowExisting) {
    TGlobalSetting* Setting = EnsureGlobalSetting(Name, Section, gstString, AllowExisting);
    Setting->SetString(Default);
    return Setting;
}

std::string ReadStringSetting(const std::string& Name, const std::string& Section,
                              const std::string& Default) {
    // A setting of another type raises. A listed String setting with an empty Value returns empty;
    // Default is used only when nothing is listed.
    const TGlobalSetting* Setting = FindGlobalSettingOfType(Name, Section, gstString);
    return Setting != nullptr ? Setting->Value() : Default;
}

} // namespace tessaline
