/*
 * Names the files and folders kept in the data folder and registers the application's global
 * settings with their defaults. The constructor adds each setting to the collection in a fixed
 * order and keeps a direct pointer to each one. AcceptUnidentifiedFeedNow instead looks its
 * setting up by name and section, so it needs no catalogue object at hand.
 */
#include "settings/SettingsCatalogue.h"

#include "platform/DataFolder.h"

namespace tessaline {

void CreateDataFolders(const std::string& DataFolder) {
    // Private to the user: the trace logs, the history and the settings hold
    // callers' numbers and the passwords of remote systems.
    ForcePrivateFolder(DataFolder);
    // The data folder is forced first, so it exists before its "Logs" child is made.
    ForcePrivateFolder(LogFolder(DataFolder));
}

std::string SettingsFileName(const std::string& DataFolder) {
    return DataFolder + "/Settings.xml";
}

std::string LogFolder(const std::string& DataFolder) {
    return DataFolder + "/Logs";
}

std::string LocalPromptCacheFileName(const std::string& DataFolder) {
    return DataFolder + "/LocalPromptCache.xml";
}

TSettingsCatalogue::TSettingsCatalogue(const std::string& DataFolder) {
    // Each Add call returns an item whose Setting pointer is kept. The section groups the name,
    // giving storage names such as "Logging|MaxWindowsTraces".
    MaxWindowsTraces = Settings.AddInteger("MaxWindowsTraces", "Logging", 2000)->Setting;
    MaxLogTraces = Settings.AddInteger("MaxLogTraces", "Logging", 500000)->Setting;
    LogFilePath = Settings.AddString("LogFilePath", "Logging", LogFolder(DataFolder))->Setting;
    // Registration has just reset LogFilePath to its default, so the folder forced here is
    // DataFolder + "/Logs".
    ForcePrivateFolder(LogFilePath->AsString());
    Realtime = Settings.AddBoolean("Realtime", "Display", true)->Setting;
    SeparateCalls = Settings.AddBoolean("SeparateCalls", "Display", true)->Setting;
    DisplayTimestamps = Settings.AddBoolean("DisplayTimestamps", "Display", true)->Setting;
    Language = Settings.AddString("Language", "Display", "")->Setting;
    SkinsEnabled = Settings.AddBoolean("SkinsEnabled", "Display", false)->Setting;
    Skin = Settings.AddString("Skin", "Display", "")->Setting;
    AutoLoad = Settings.AddInteger("AutoLoad", "Prompts", 1)->Setting;
    ReplaceText = Settings.AddBoolean("ReplaceText", "Prompts", true)->Setting;
    ShowText = Settings.AddBoolean("ShowText", "Prompts", true)->Setting;
    UseText = Settings.AddBoolean("UseText", "Prompts", true)->Setting;
    // Registered through the shared name constants, so that AcceptUnidentifiedFeedNow looks up the
    // same key.
    AcceptUnidentifiedFeed =
        Settings.AddBoolean(AcceptUnidentifiedFeedName, AcceptUnidentifiedFeedSection, false)
            ->Setting;
    HistoryRecording = Settings.AddBoolean("Recording", "History", true)->Setting;
    HistoryLocation = Settings.AddString("Location", "History", "")->Setting;
    // A history left to itself keeps three months, within 2 GiB; a saved 0
    // (the earlier default, or the user's choice) still keeps everything.
    HistoryMaxAgeDays = Settings.AddInteger("MaxAgeDays", "History", 90)->Setting;
    HistoryMaxSizeMB = Settings.AddInteger("MaxSizeMB", "History", 2048)->Setting;
    MaxCalls = Settings.AddInteger("MaxCalls", "Calls", 10000)->Setting;
    HighlightRules = Settings.AddString("HighlightRules", "Display", "")->Setting;
    ReasonNames = Settings.AddString("ReasonNames", "Display", "")->Setting;
    OriginNames = Settings.AddString("OriginNames", "Display", "")->Setting;
    LogSystemName = Settings.AddBoolean("LogSystemName", "Logging", false)->Setting;
    WindowLagLimit = Settings.AddInteger("WindowLagLimit", "Display", 5)->Setting;
}

bool AcceptUnidentifiedFeedNow() {
    const TGlobalSetting* Setting =
        FindGlobalSetting(AcceptUnidentifiedFeedName, AcceptUnidentifiedFeedSection);
    // A setting that was never registered reads as false, the same as the setting's own default.
    return Setting != nullptr && Setting->AsBoolean();
}

} // namespace tessaline
