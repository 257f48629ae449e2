/*
 * Saves and restores a window's state through a configuration store, prefixing every key. The
 * state is the placement, typed properties and named stored values, each held in memory as text.
 * Restore reads only when the stored FormVersion is at least this storage's; it reads placement,
 * then properties, then values, and calls OnRestore last. Save calls OnSave first, then writes
 * FormVersion, placement, properties and values. Values with a KeyString pass through
 * EncodeStoredValue and DecodeStoredValue, and all others through typed text conversions.
 */
#include "settings/WindowStorage.h"

#include "platform/Exception.h"
#include "settings/ConfigValueText.h"
#include "settings/ConfigurationStore.h"

#include <algorithm>

namespace tessaline {

namespace {

std::string BooleanValueText(bool Value) {
    return Value ? "True" : "False";
}

} // namespace

// The store is kept by reference, so it must outlive this storage.
TWindowStorage::TWindowStorage(TConfigurationStore& Store, std::string Prefix, int32_t FormVersion)
    : FStore(Store), FPrefix(std::move(Prefix)), FFormVersion(FormVersion) {}

int32_t TWindowStorage::ReadInteger(const std::string& Name, int32_t Default) {
    // Every key is Prefix followed by Name: a prefix "Main." and name "ShowCmd" use
    // "Main.ShowCmd". The other read and write helpers do the same.
    return FStore.ReadInteger(FPrefix + Name, Default);
}

void TWindowStorage::WriteInteger(const std::string& Name, int32_t Value) {
    FStore.WriteInteger(FPrefix + Name, Value);
}

bool TWindowStorage::ReadBoolean(const std::string& Name, bool Default) {
    return FStore.ReadBoolean(FPrefix + Name, Default);
}

void TWindowStorage::WriteBoolean(const std::string& Name, bool Value) {
    FStore.WriteBoolean(FPrefix + Name, Value);
}

std::string TWindowStorage::ReadString(const std::string& Name, const std::string& Default) {
    return FStore.ReadString(FPrefix + Name, Default);
}

void TWindowStorage::WriteString(const std::string& Name, const std::string& Value) {
    FStore.WriteString(FPrefix + Name, Value);
}

TWindowStorage::TStoredEntry& TWindowStorage::Entry(std::vector<TStoredEntry>& List,
                                                    const std::string& Name) const {
    // Reuses the const look-up. Casting the constness away is sound here because the List passed
    // in is itself non-const.
    return const_cast<TStoredEntry&>(
        Entry(static_cast<const std::vector<TStoredEntry>&>(List), Name));
}

const TWindowStorage::TStoredEntry& TWindowStorage::Entry(const std::vector<TStoredEntry>& List,
                                                          const std::string& Name) const {
    // A linear search that returns the first match. A name added twice keeps its later entry
    // unreachable, and an unknown name raises.
    const auto Found = std::find_if(List.begin(), List.end(),
                                    [&Name](const TStoredEntry& E) { return E.Name == Name; });
    if (Found == List.end())
        throw Exception(Format("Stored value [%s] is not defined", Name));
    return *Found;
}

void TWindowStorage::AddStoredValue(const std::string& Name, TStoredValueType Type,
                                    const std::string& Default, const std::string& KeyString) {
    // Both the default and the current text start as Default, so StoredValue before Restore
    // returns the default.
    FValues.push_back(TStoredEntry{Name, Type, Default, KeyString, Default});
}

std::string TWindowStorage::StoredValue(const std::string& Name) const {
    return Entry(FValues, Name).Value;
}

void TWindowStorage::SetStoredValue(const std::string& Name, const std::string& Value) {
    Entry(FValues, Name).Value = Value;
}

std::vector<std::string> TWindowStorage::StoredValueNames() const {
    std::vector<std::string> Names;
    for (const TStoredEntry& E : FValues)
        Names.push_back(E.Name);
    return Names;
}

void TWindowStorage::AddStoredProperty(const std::string& Name, TStoredValueType Type,
                                       const std::string& Initial) {
    // Properties have no key string, so they always take the typed path. Restore reads them with
    // their current text as the default, so a missing key keeps that text.
    FProperties.push_back(TStoredEntry{Name, Type, Initial, {}, Initial});
}

bool TWindowStorage::PropertyBoolean(const std::string& Name) const {
    // The text is converted on each call, and the setters store normalised text.
    return ConfigTextBoolean(Entry(FProperties, Name).Value);
}

void TWindowStorage::SetPropertyBoolean(const std::string& Name, bool Value) {
    Entry(FProperties, Name).Value = BooleanValueText(Value);
}

int32_t TWindowStorage::PropertyInteger(const std::string& Name) const {
    return ConfigTextInteger(Entry(FProperties, Name).Value);
}

void TWindowStorage::SetPropertyInteger(const std::string& Name, int32_t Value) {
    Entry(FProperties, Name).Value = ConfigIntegerText(Value);
}

std::vector<std::string> TWindowStorage::StoredPropertyNames() const {
    std::vector<std::string> Names;
    for (const TStoredEntry& E : FProperties)
        Names.push_back(E.Name);
    return Names;
}

std::string TWindowStorage::ReadTyped(const std::string& Name, TStoredValueType Type,
                                      const std::string& Default) {
    // Normalises through the type: a Boolean with Default "True" and no stored key reads
    // ReadBoolean(..., true) and gives "True". A type outside these cases falls through to the
    // string read.
    switch (Type) {
    case TStoredValueType::Boolean:
        return BooleanValueText(ReadBoolean(Name, ConfigTextBoolean(Default)));
    case TStoredValueType::Integer:
        return ConfigIntegerText(ReadInteger(Name, ConfigTextInteger(Default)));
    case TStoredValueType::String:
        break;
    }
    return ReadString(Name, Default);
}

void TWindowStorage::WriteTyped(const std::string& Name, TStoredValueType Type,
                                const std::string& Value) {
    // Mirrors ReadTyped: Boolean and Integer text is converted back to its type before writing,
    // and everything else is written as a string.
    switch (Type) {
    case TStoredValueType::Boolean:
        WriteBoolean(Name, ConfigTextBoolean(Value));
        return;
    case TStoredValueType::Integer:
        WriteInteger(Name, ConfigTextInteger(Value));
        return;
    case TStoredValueType::String:
        break;
    }
    WriteString(Name, Value);
}

void TWindowStorage::RestorePlacement() {
    PlacementRestored = false;
    // A missing PixelsPerInch reads as -1 and never matches, so a placement saved at another
    // density, or never saved, leaves Placement unchanged.
    if (!StoresPlacement || ReadInteger("PixelsPerInch", -1) != Screen.PixelsPerInch)
        return;
    // Works on a copy and assigns it only at the end. A stored ShowCmd or Flags of -1 keeps the
    // current field.
    TWindowPlacement Restored = Placement;
    if (const int32_t ShowCmd = ReadInteger("ShowCmd", Restored.ShowCmd); ShowCmd != -1)
        Restored.ShowCmd = ShowCmd;
    if (const int32_t Flags = ReadInteger("Flags", Restored.Flags); Flags != -1)
        Restored.Flags = Flags;
    const auto ReadSized = [this](const std::string& Name) {
        // Prefers the key for this screen size, such as "NormPos(1920x1080)", then the plain key,
        // then empty text.
        return ReadString(ScreenSizedName(Name, Screen), ReadString(Name, std::string()));
    };
    // The parse results are ignored. On failure, including empty text, the four fields keep their
    // earlier values, because ParseFourIntegers writes nothing then.
    ParseFourIntegers(ReadSized("MinMaxPos"), Restored.MinX, Restored.MinY, Restored.MaxX,
                      Restored.MaxY);
    ParseFourIntegers(ReadSized("NormPos"), Restored.Left, Restored.Top, Restored.Right,
                      Restored.Bottom);
    Placement = Restored;
    PlacementRestored = true;
}

void TWindowStorage::SavePlacement() {
    if (!StoresPlacement)
        return;
    WriteInteger("ShowCmd", Placement.ShowCmd);
    WriteInteger("Flags", Placement.Flags);
    WriteInteger("PixelsPerInch", Screen.PixelsPerInch);
    const std::string MinMaxPos =
        FourIntegersText(Placement.MinX, Placement.MinY, Placement.MaxX, Placement.MaxY);
    WriteString("MinMaxPos", MinMaxPos);
    // Both the plain and the screen-sized key are written, so a later screen size with no key of
    // its own falls back to the last placement saved.
    WriteString(ScreenSizedName("MinMaxPos", Screen), MinMaxPos);
    const std::string NormPos =
        FourIntegersText(Placement.Left, Placement.Top, Placement.Right, Placement.Bottom);
    WriteString("NormPos", NormPos);
    WriteString(ScreenSizedName("NormPos", Screen), NormPos);
}

bool TWindowStorage::Restore() {
    PlacementRestored = false;
    // A missing FormVersion reads as 0. With FFormVersion 2 and a stored 1, nothing is read,
    // OnRestore is not called and the result is false.
    if (ReadInteger("FormVersion", 0) < FFormVersion)
        return false;
    RestorePlacement();
    for (TStoredEntry& Property : FProperties)
        Property.Value = ReadTyped(Property.Name, Property.Type, Property.Value);
    for (TStoredEntry& Value : FValues) {
        // For a keyed value the default is encoded before it is passed in, so a missing key
        // decodes back to Default.
        if (Value.KeyString.empty())
            Value.Value = ReadTyped(Value.Name, Value.Type, Value.Default);
        else
            Value.Value = DecodeStoredValue(
                ReadString(Value.Name, EncodeStoredValue(Value.Default, Value.KeyString)),
                Value.KeyString);
    }
    // Runs after every value is read, so the handler sees the restored state.
    if (OnRestore)
        OnRestore();
    return true;
}

void TWindowStorage::Save() {
    // Runs first, so the handler can update values and properties before they are written.
    if (OnSave)
        OnSave();
    WriteInteger("FormVersion", FFormVersion);
    SavePlacement();
    for (const TStoredEntry& Property : FProperties)
        WriteTyped(Property.Name, Property.Type, Property.Value);
    for (const TStoredEntry& Value : FValues) {
        if (Value.KeyString.empty())
            WriteTyped(Value.Name, Value.Type, Value.Value);
        else
            WriteString(Value.Name, EncodeStoredValue(Value.Value, Value.KeyString));
    }
}

} // namespace tessaline
