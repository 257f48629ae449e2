// A window's storage in the configuration file: every key is the storage's
// prefix followed by a name ("frmPortMonitor\" for the main window). A storage
// keeps "FormVersion", the window placement and stored properties (when the
// window has them) and named stored values.
//
// Stored values have a design-time default. One with a key string is kept in
// the encoded form (EncodeStoredValue with that key); one without is kept in the
// plain form of its type. After a restore a stored value holds text whatever its
// type: Booleans "True"/"False", integers decimal.
//
// Restore applies the placement, the stored properties and the stored values
// only when the file's "FormVersion" (0 when missing) is at least the storage's
// version; the placement also needs the same pixels per inch as the current
// screen. Sizes prefer the name with the current screen size ("NormPos(WxH)")
// and fall back to the plain name; a position text that is not four integers,
// or a show state or flags that are not numbers, leave the current value.
// OnRestore runs after an applied restore, OnSave before a save writes
// anything. Used on the user-interface thread only.
#pragma once

#include "settings/WindowPlacement.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessaline {

class TConfigurationStore;

enum class TStoredValueType { Boolean, Integer, String };

class TWindowStorage {
public:
    TWindowStorage(TConfigurationStore& Store, std::string Prefix, int32_t FormVersion);
    TWindowStorage(const TWindowStorage&) = delete;
    TWindowStorage& operator=(const TWindowStorage&) = delete;

    const std::string& Prefix() const { return FPrefix; }
    int32_t FormVersion() const { return FFormVersion; }

    // Values under Prefix + Name, in the plain forms of the file.
    int32_t ReadInteger(const std::string& Name, int32_t Default);
    void WriteInteger(const std::string& Name, int32_t Value);
    bool ReadBoolean(const std::string& Name, bool Default);
    void WriteBoolean(const std::string& Name, bool Value);
    std::string ReadString(const std::string& Name, const std::string& Default);
    void WriteString(const std::string& Name, const std::string& Value);

    // Stored values. Default is the default's text ("True", "2000", ...); an
    // empty KeyString keeps the value plain. The value starts as the default.
    void AddStoredValue(const std::string& Name, TStoredValueType Type, const std::string& Default,
                        const std::string& KeyString);
    // Raises Exception "Stored value [%s] is not defined" for an unknown name.
    std::string StoredValue(const std::string& Name) const;
    void SetStoredValue(const std::string& Name, const std::string& Value);
    std::vector<std::string> StoredValueNames() const;

    // Stored properties ("component_property"), Booleans or integers; the value
    // starts as Initial and is what the window last handed over.
    void AddStoredProperty(const std::string& Name, TStoredValueType Type,
                           const std::string& Initial);
    bool PropertyBoolean(const std::string& Name) const;
    void SetPropertyBoolean(const std::string& Name, bool Value);
    int32_t PropertyInteger(const std::string& Name) const;
    void SetPropertyInteger(const std::string& Name, int32_t Value);
    std::vector<std::string> StoredPropertyNames() const;

    // Placement: kept only when StoresPlacement; Screen is the screen the
    // window is on now, set by the window before Save and Restore.
    bool StoresPlacement = false;
    TWindowPlacement Placement;
    TScreenMetrics Screen;
    // Whether the last Restore applied a placement.
    bool PlacementRestored = false;

    std::function<void()> OnSave;
    std::function<void()> OnRestore;

    // True when the stored state was applied (FormVersion high enough).
    bool Restore();
    void Save();

private:
    struct TStoredEntry {
        std::string Name;
        TStoredValueType Type;
        std::string Default;
        std::string KeyString;
        std::string Value;
    };
    TStoredEntry& Entry(std::vector<TStoredEntry>& List, const std::string& Name) const;
    const TStoredEntry& Entry(const std::vector<TStoredEntry>& List, const std::string& Name) const;
    std::string ReadTyped(const std::string& Name, TStoredValueType Type,
                          const std::string& Default);
    void WriteTyped(const std::string& Name, TStoredValueType Type, const std::string& Value);
    void RestorePlacement();
    void SavePlacement();

    TConfigurationStore& FStore;
    std::string FPrefix;
    int32_t FFormVersion;
    std::vector<TStoredEntry> FValues;
    std::vector<TStoredEntry> FProperties;
};

} // namespace tessaline
