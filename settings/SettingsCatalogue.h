// The application's catalogue of global settings: the preferences of the
// main window, registered in a fixed order with their defaults. The main
// window and the tests build it through this one class.
#pragma once

#include "settings/UtlGlobalSettings.h"

#include <string>

namespace tessaline {

class TSettingsCatalogue {
public:
    // Registers the catalogue in order (the registry keeps one object per key,
    // so a second catalogue refers to the same settings and resets them to their
    // defaults). The log folder default is DataFolder + "/Logs"; right after
    // "LogFilePath" is registered, the folder it names is created when missing
    // (a failure to create it is not reported here: the log writer reports it).
    explicit TSettingsCatalogue(const std::string& DataFolder);
    TSettingsCatalogue(const TSettingsCatalogue&) = delete;
    TSettingsCatalogue& operator=(const TSettingsCatalogue&) = delete;

    TGlobalSettingCollection Settings;

    // Direct references to the registry settings, in catalogue order.
    TGlobalSetting* MaxWindowsTraces = nullptr;
    TGlobalSetting* MaxLogTraces = nullptr;
    TGlobalSetting* LogFilePath = nullptr;
    TGlobalSetting* Realtime = nullptr;
    TGlobalSetting* SeparateCalls = nullptr;
    TGlobalSetting* DisplayTimestamps = nullptr;
    TGlobalSetting* Language = nullptr;
    TGlobalSetting* SkinsEnabled = nullptr;
    TGlobalSetting* Skin = nullptr;
    TGlobalSetting* AutoLoad = nullptr;
    TGlobalSetting* ReplaceText = nullptr;
    TGlobalSetting* ShowText = nullptr;
    TGlobalSetting* UseText = nullptr;
    // Whether the local server's trace feed is taken from a sender whose
    // account cannot be identified (off: only the server's own datagrams).
    TGlobalSetting* AcceptUnidentifiedFeed = nullptr;
    // The call history: recording on or off, where it goes (sqlite:PATH or a
    // PostgreSQL connection URI; empty: History.sqlite in the data folder),
    // and how long (days) and how much (megabytes) it keeps; 0: no limit.
    // By default 90 days and 2048 MB.
    TGlobalSetting* HistoryRecording = nullptr;
    TGlobalSetting* HistoryLocation = nullptr;
    TGlobalSetting* HistoryMaxAgeDays = nullptr;
    TGlobalSetting* HistoryMaxSizeMB = nullptr;
    // The calls view: how many calls it keeps, the oldest leaving first.
    TGlobalSetting* MaxCalls = nullptr;
    // The trace windows' highlight rules: "pattern=colour" entries separated
    // by ";" (a colour by name or as #rrggbb); a pattern is looked for as
    // plain text, letter case ignored.
    TGlobalSetting* HighlightRules = nullptr;
    // What a call's Reason and Origin codes mean at this site (the server
    // sends bare numbers): "code=meaning" entries separated by ";"
    // (TCallCodeNames).
    TGlobalSetting* ReasonNames = nullptr;
    TGlobalSetting* OriginNames = nullptr;
    // Each trace log line names its system first (a sixth field); off: the
    // five-field line of earlier logs.
    TGlobalSetting* LogSystemName = nullptr;
    // How long (seconds) an event may wait for the trace windows: a window
    // that lags further skips its older events (they are still recorded and
    // logged) and says so in one marked line; 0: no limit.
    TGlobalSetting* WindowLagLimit = nullptr;
};

// The key of AcceptUnidentifiedFeed, for those that look it up by name.
inline constexpr const char* AcceptUnidentifiedFeedName = "AcceptUnidentifiedFeed";
inline constexpr const char* AcceptUnidentifiedFeedSection = "Security";

// Its value now; false when no catalogue registered it. User-interface thread.
bool AcceptUnidentifiedFeedNow();

// Creates the data folder and its "Logs" folder when they are missing (best
// effort, as at start-up: a later write reports a real problem).
void CreateDataFolders(const std::string& DataFolder);

// The file names kept in the data folder.
std::string SettingsFileName(const std::string& DataFolder);
std::string LogFolder(const std::string& DataFolder);
std::string LocalPromptCacheFileName(const std::string& DataFolder);

} // namespace tessaline
