// The storages of the windows that persist state, with their stored values and
// defaults, and the reading and writing of the settings catalogue through the
// main window's storage. Qt-free: the windows hand their state over and take
// it back through these objects.
#pragma once

#include "settings/WindowStorage.h"

#include <memory>

namespace tessaline {

class TConfigurationStore;
class TGlobalSettingCollection;

// "frmPortMonitor\", version 1: the placement, the twelve stored properties
// (check marks of the persisted commands and the three panel sizes, with the
// window's design-time values) and the thirteen stored values, all encoded with
// their own names as key strings ("PortPos", "OpenSystems", and eleven that no
// reader uses but that pass through the file).
std::unique_ptr<TWindowStorage> CreateMainWindowStorage(TConfigurationStore& Store);
// "frmPortList\", version 0: the column layout, all encoded.
std::unique_ptr<TWindowStorage> CreatePortListStorage(TConfigurationStore& Store);
// "frmSystemList\", version 0: the column layout, plain but for the Status column's.
std::unique_ptr<TWindowStorage> CreateSystemListStorage(TConfigurationStore& Store);

// The name a setting has in the storage: Section, "|", Name (the bar becomes
// "_" in the element name).
std::string GlobalSettingStorageName(const std::string& Section, const std::string& Name);

// Reads every setting of the collection, in order, with its current value as
// the default: Integer and Int64 as integers, String as text, Boolean as
// Booleans. Any other type stops with "Unknown global value type: %s" (the
// setting object's class name).
void ReadGlobalSettings(TWindowStorage& Storage, TGlobalSettingCollection& Settings);
// Writes every setting of the collection, in order, by the same type rule.
void WriteGlobalSettings(TWindowStorage& Storage, TGlobalSettingCollection& Settings);

} // namespace tessaline
