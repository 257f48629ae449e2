// The local system through the UDP trace feed, and the parts both local kinds share.
#include "appcore/PortSystemLocal.h"

#include "appcore/ShellTexts.h"
#include "platform/DataFolder.h"
#include "platform/RegistryLocation.h"
#include "platform/RegistryStore.h"
#include "prompts/PromptScannerXML.h"
#include "server/TolvaLocal.h"
#include "server/TolvaUDPPortMonitor.h"
#include "settings/SettingsCatalogue.h"

#include <filesystem>
#include <system_error>

namespace tessaline {

std::unique_ptr<TTolvaLocal> CreateLocalServer(const TLocalSystemParts& Parts) {
    const std::string FileName =
        Parts.RegistryFileName.empty() ? RegistryFileName() : Parts.RegistryFileName;
    return CreateTolva<TTolvaLocal>(std::make_unique<TRegistryStore>(FileName), Parts.Gateway);
}

void LoadLocalPromptCache(TPromptScannerXML& Scanner, const std::string& DataFolder) {
    const std::string FileName = LocalPromptCacheFileName(DataFolder);
    std::error_code Ignored;
    if (!std::filesystem::is_regular_file(FileName, Ignored))
        return;
    try {
        Scanner.LoadCache(FileName);
    } catch (const std::exception&) {
        // A damaged cache costs one full scan, never the local system.
    }
}

void SaveLocalPromptCache(TPromptScannerXML& Scanner, const std::string& DataFolder) {
    if (!Scanner.Scanned)
        return;
    try {
        const std::string FileName = LocalPromptCacheFileName(DataFolder);
        ForceFolder(std::filesystem::path(FileName).parent_path().string());
        Scanner.SaveCache(FileName);
    } catch (const std::exception&) {
        // The cache is only a shortcut; the next run scans again.
    }
}

TPortSystemLocalUDP::TPortSystemLocalUDP(const TLocalSystemParts& Parts,
                                         TMainThreadDispatcher& Dispatcher)
    : FDataFolder(Parts.DataFolder) {
    FServer = CreateLocalServer(Parts);
    TUDPPortMonitorSettings Settings;
    Settings.Registry = &FServer->Store();
    Settings.PortCount = Parts.PortCount;
    Settings.DisplayLookup = Parts.DisplayLookup;
    Settings.RegistryValueName = Parts.RegistryValueName;
    Settings.FirstListenPort = Parts.FirstListenPort;
    Settings.LastListenPort = Parts.LastListenPort;
    Settings.Dispatcher = &Dispatcher;
    FMonitor = std::make_unique<TTolvaUDPPortMonitor>(std::move(Settings));
    FMonitor->SetServer(FServer.get());
    Name = TranslateText("Local System");
    FScanner = std::make_unique<TPromptScannerXML>();
    FScanner->Folder = FServer->GetPromptPath();
    LoadLocalPromptCache(*FScanner, FDataFolder);

    Monitor = FMonitor.get();
    Server = FServer.get();
    PromptScanner = FScanner.get();
}

TPortSystemLocalUDP::~TPortSystemLocalUDP() {
    SaveLocalPromptCache(*FScanner, FDataFolder);
    FMonitor.reset();
    FScanner.reset();
    FServer.reset();
}

} // namespace tessaline
