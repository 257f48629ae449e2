/*
 * Builds the TWindowStorage of each window that persists state from fixed tables of names, types
 * and default texts, and moves the settings catalogue into and out of a storage. Stored properties
 * take a name, a type and an initial text. Stored values also take a key string, which
 * AddStoredValues derives from each row's Keyed flag. Each storage gets a key prefix ending in "\"
 * and a version number, and the caller owns the returned object. ReadGlobalSettings and
 * WriteGlobalSettings walk the collection by index and map each setting type onto the storage's
 * integer, string or Boolean accessor, under the name built by GlobalSettingStorageName.
 */
#include "settings/FormStorages.h"

#include "platform/Exception.h"
#include "settings/UtlGlobalSettings.h"

namespace tessaline {

namespace {

// One row of a stored-value table: Default is the value in text form, and Keyed chooses whether a
// key string is passed.
struct TStoredDefault {
    const char* Name;
    TStoredValueType Type;
    const char* Default;
    bool Keyed;
};

// A row with Keyed false passes an empty key string.
void AddStoredValues(TWindowStorage& Storage, std::initializer_list<TStoredDefault> Values) {
    for (const TStoredDefault& Value : Values)
        // Every keyed stored value uses its own name as its key string.
        Storage.AddStoredValue(Value.Name, Value.Type, Value.Default,
                               Value.Keyed ? Value.Name : "");
}

// Short aliases keep each table row on one line.
constexpr auto Boolean = TStoredValueType::Boolean;
constexpr auto Integer = TStoredValueType::Integer;
constexpr auto String = TStoredValueType::String;

// [[noreturn]] lets the switch defaults below end without a break; the message carries
// TGlobalSetting::ClassName rather than the setting's own key.
[[noreturn]] void RaiseUnknownType() {
    throw Exception(Format("Unknown global value type: %s", TGlobalSetting::ClassName));
}

} // namespace

std::unique_ptr<TWindowStorage> CreateMainWindowStorage(TConfigurationStore& Store) {
    // The trailing "\" is TConfigurationStore's step separator, so names placed after this prefix
    // land one level below a "frmPortMonitor" element.
    auto Storage = std::make_unique<TWindowStorage>(Store, "frmPortMonitor\\", 1);
    Storage->StoresPlacement = true;
    // Initial Boolean texts are "True" and "False", which the Boolean text rule accepts with
    // letter case ignored.
    const struct {
        const char* Name;
        TStoredValueType Type;
        const char* Initial;
    } Properties[] = {
        {"actPortsPauseAutoScroll_Checked", Boolean, "False"},
        {"actSettingsApplication_Checked", Boolean, "True"},
        {"actSettingsConversation_Checked", Boolean, "True"},
        {"actSettingsDisplay_Checked", Boolean, "True"},
        {"actSettingsIncomingCallInfo_Checked", Boolean, "True"},
        {"actViewAudioText_Checked", Boolean, "False"},
        {"actViewPortsBar_Checked", Boolean, "True"},
        {"actViewRealtimeUsage_Checked", Boolean, "True"},
        {"actViewSystemWindow_Checked", Boolean, "True"},
        {"pnlBottom_Height", Integer, "60"},
        {"pnlTop_Height", Integer, "41"},
        {"pnlLeft_Width", Integer, "185"},
    };
    for (const auto& Property : Properties)
        Storage->AddStoredProperty(Property.Name, Property.Type, Property.Initial);
    // "DisplayMax" 2000 and "FileMax" 500000 equal the defaults of MaxWindowsTraces and
    // MaxLogTraces in the settings catalogue.
    AddStoredValues(*Storage, {
                                  {"PortPos", String, "", true},
                                  {"OpenSystems", String, "", true},
                                  {"DisplayMax", Integer, "2000", true},
                                  {"FileMax", Integer, "500000", true},
                                  {"DocksSaved", Boolean, "False", true},
                                  {"WindowSystems", Boolean, "False", true},
                                  {"WindowPorts", Boolean, "True", true},
                                  {"WindowAudio", Boolean, "False", true},
                                  {"WindowMonitor", Boolean, "False", true},
                                  {"FrameLeft", Integer, "0", true},
                                  {"FrameSystems", Integer, "0", true},
                                  {"FrameBottom", Integer, "0", true},
                                  {"WindowsToDisplay", String, "", true},
                              });
    return Storage;
}

std::unique_ptr<TWindowStorage> CreatePortListStorage(TConfigurationStore& Store) {
    // Version 0, and StoresPlacement is left unset: only the column widths, the visibility flags
    // and the active sort index are kept.
    auto Storage = std::make_unique<TWindowStorage>(Store, "frmPortList\\", 0);
    AddStoredValues(*Storage, {
                                  {"COL_PORT_SIZE", Integer, "70", true},
                                  {"COL_PORT_VISIBLE", Boolean, "True", true},
                                  {"COL_MSG_SIZE", Integer, "200", true},
                                  {"COL_MSG_VISIBLE", Boolean, "True", true},
                                  {"COL_SYSTEM_SIZE", Integer, "100", true},
                                  // Shown from the start: ports of one name on
                                  // two systems are told apart by it.
                                  {"COL_SYSTEM_VISIBLE", Boolean, "True", true},
                                  {"ACTIVE_SORT", Integer, "0", true},
                              });
    return Storage;
}

std::unique_ptr<TWindowStorage> CreateSystemListStorage(TConfigurationStore& Store) {
    // Only the two Status rows are keyed; the other columns' rows pass an empty key string.
    auto Storage = std::make_unique<TWindowStorage>(Store, "frmSystemList\\", 0);
    // First widths: a system's name and version whole, and room for a status
    // such as "Disconnected: <reason>".
    AddStoredValues(*Storage, {
                                  {"COL_SYSTEM_VISIBLE", Boolean, "True", false},
                                  {"COL_SYSTEM_X", Integer, "160", false},
                                  {"COL_VERSION_VISIBLE", Boolean, "True", false},
                                  {"COL_VERSION_X", Integer, "130", false},
                                  {"COL_ACTIVE_VISIBLE", Boolean, "True", false},
                                  {"COL_ACTIVE_X", Integer, "80", false},
                                  {"COL_STATUS_VISIBLE", Boolean, "True", true},
                                  {"COL_STATUS_X", Integer, "240", true},
                              });
    return Storage;
}

std::string GlobalSettingStorageName(const std::string& Section, const std::string& Name) {
    // Example: section "Logging" and name "MaxLogTraces" give "Logging|MaxLogTraces", which
    // SanitizeElementName turns into "Logging_MaxLogTraces" in the file.
    return Section + "|" + Name;
}

void ReadGlobalSettings(TWindowStorage& Storage, TGlobalSettingCollection& Settings) {
    for (int Index = 0; Index < Settings.Count(); ++Index) {
        TGlobalSettingItem* Item = Settings.Items(Index);
        Item->IsValid(true);
        TGlobalSetting& Setting = *Item->Setting;
        const std::string Name = GlobalSettingStorageName(Setting.Section(), Setting.Name());
        switch (Setting.SettingType()) {
        case gstInteger:
        case gstInt64:
            // Integer and Int64 both go through ReadInteger, with the current value as the
            // default, so a missing entry leaves the setting as it was registered.
            Setting.SetInteger(Storage.ReadInteger(Name, Setting.AsInteger()));
            break;
        case gstString:
            Setting.SetString(Storage.ReadString(Name, Setting.AsString()));
            break;
        case gstBoolean:
            Setting.SetBoolean(Storage.ReadBoolean(Name, Setting.AsBoolean()));
            break;
        default:
            // The throw ends the loop: settings before the unknown one keep the values just read,
            // and those after it are not read.
            RaiseUnknownType();
        }
    }
}

void WriteGlobalSettings(TWindowStorage& Storage, TGlobalSettingCollection& Settings) {
    for (int Index = 0; Index < Settings.Count(); ++Index) {
        TGlobalSettingItem* Item = Settings.Items(Index);
        Item->IsValid(true);
        const TGlobalSetting& Setting = *Item->Setting;
        const std::string Name = GlobalSettingStorageName(Setting.Section(), Setting.Name());
        // The case split is the same as in ReadGlobalSettings, so every type that can be read is
        // also written, in collection order.
        switch (Setting.SettingType()) {
        case gstInteger:
        case gstInt64:
            Storage.WriteInteger(Name, Setting.AsInteger());
            break;
        case gstString:
            Storage.WriteString(Name, Setting.AsString());
            break;
        case gstBoolean:
            Storage.WriteBoolean(Name, Setting.AsBoolean());
            break;
        default:
            RaiseUnknownType();
        }
    }
}

} // namespace tessaline
