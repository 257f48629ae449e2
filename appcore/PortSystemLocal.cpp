// The two local systems and the prompt cache they keep.
#include "appcore/PortSystemLocal.h"

#include "appcore/ShellTexts.h"
#include "platform/DataFolder.h"
#include "platform/RegistryLocation.h"
#include "platform/RegistryStore.h"
#include "prompts/PromptScannerXML.h"
#include "server/TolvaLocal.h"
#include "server/bus/ServerBusAccount.h"
#include "server/bus/ServerBusNames.h"
#include "server/bus/TolvaLocalBusGateway.h"
#include "server/bus/TolvaPortMonitor.h"
#include "server/feed/TolvaUDPPortMonitor.h"
#include "settings/SettingsCatalogue.h"

#include <filesystem>
#include <system_error>

namespace tessaline {

// Fills only the bus-backed parts. The registry file, port count, display lookup and value name
// stay empty so their defaults apply, and the listen range stays 20100 to 20199.
TLocalSystemParts BusLocalSystemParts(const std::string& DataFolder) {
    TLocalSystemParts Parts;
    Parts.DataFolder = DataFolder;
    Parts.Gateway = TolvaLocalBusGatewayFactory();
    Parts.ArbiterSource = BusArbiterSource();
    Parts.ServerAccountOnBus = true;
    return Parts;
}

std::string LocalServerBusName() {
    return ServerBus::BusName;
}

// Without a data folder, or when the cache file is absent, the scanner is left as it was.
void LoadLocalPromptCache(TPromptScannerXML& Scanner, const std::string& DataFolder) {
    if (DataFolder.empty())
        return;
    const std::string FileName = LocalPromptCacheFileName(DataFolder);
    // The error_code overload keeps a file-system error from throwing; such an error reads as no
    // file.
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
    // Skips saving while Scanned is false, so an unfilled table never overwrites a cache from an
    // earlier run.
    if (!Scanner.Scanned || DataFolder.empty())
        return;
    try {
        const std::string FileName = LocalPromptCacheFileName(DataFolder);
        // The folder is made before writing, so a data folder that does not exist yet still gets
        // the cache.
        ForceFolder(std::filesystem::path(FileName).parent_path().string());
        Scanner.SaveCache(FileName);
    } catch (const std::exception&) {
        // The cache is only a shortcut; the next run scans again.
    }
}

// The server object comes first because the display lookup and the monitor are built from it. The
// scanner's folder is the server's prompt path, and it is set before the cache is loaded.
TLocalPortSystem::TLocalPortSystem(const TLocalSystemParts& Parts, const TMonitorMaker& MakeMonitor)
    : FDataFolder(Parts.DataFolder) {
    const std::string StoreFile =
        Parts.RegistryFileName.empty() ? RegistryFileName() : Parts.RegistryFileName;
    FServer = CreateTolva<TTolvaLocal>(std::make_unique<TRegistryStore>(StoreFile), Parts.Gateway);
    // A lookup handed in through the parts replaces the one built from FModules and the server.
    TDisplayStringLookup Lookup =
        Parts.DisplayLookup ? Parts.DisplayLookup : ServerDisplayLookup(FModules, *FServer);
    FMonitor = MakeMonitor(*FServer, std::move(Lookup));
    FMonitor->SetServer(FServer.get());
    Name = TranslateText("Local System");
    FScanner = std::make_unique<TPromptScannerXML>();
    FScanner->Folder = FServer->GetPromptPath();
    LoadLocalPromptCache(*FScanner, FDataFolder);

    // The base class's pointers borrow from the unique_ptrs this class owns; they are set only
    // after every part was made.
    Monitor = FMonitor.get();
    Server = FServer.get();
    PromptScanner = FScanner.get();
}

// The cache is saved first, while the scanner still exists. Then Monitor is nulled and the parts
// are freed as monitor, scanner, server, so the monitor goes before the server whose store it
// keeps.
TLocalPortSystem::~TLocalPortSystem() {
    SaveLocalPromptCache(*FScanner, FDataFolder);
    Monitor = nullptr;
    FMonitor.reset();
    FScanner.reset();
    FServer.reset();
}

// The lambda runs inside the base constructor, so its references to Parts and Dispatcher are still
// alive when it reads them.
TPortSystemLocalUDP::TPortSystemLocalUDP(const TLocalSystemParts& Parts,
                                         TMainThreadDispatcher& Dispatcher)
    : TLocalPortSystem(Parts, [&](TTolvaLocal& Server, TDisplayStringLookup Lookup) {
          TUDPPortMonitorSettings Settings;
          Settings.Registry = &Server.Store();
          // Uses the parts' own source if set, else one built from the Arbiter source, else an
          // empty source. BusLocalSystemParts, for example, sets ArbiterSource but no PortCount,
          // so the Arbiter's count is used.
          Settings.PortCount = Parts.PortCount       ? Parts.PortCount
                               : Parts.ArbiterSource ? ArbiterPortCountSource(Parts.ArbiterSource)
                                                     : TPortCountSource();
          Settings.DisplayLookup = std::move(Lookup);
          Settings.RegistryValueName = Parts.RegistryValueName;
          Settings.FirstListenPort = Parts.FirstListenPort;
          Settings.LastListenPort = Parts.LastListenPort;
          Settings.Dispatcher = &Dispatcher;
          // Left unset when the account is not looked up on the bus.
          if (Parts.ServerAccountOnBus)
              Settings.ServerUser = ServerAccountSource(Server.Store());
          Settings.AcceptUnidentifiedSenders = AcceptUnidentifiedFeedNow;
          return std::make_unique<TTolvaUDPPortMonitor>(std::move(Settings));
      }) {}

// Same base, but the maker ignores the server object and gives the monitor the Arbiter source
// directly.
TPortSystemLocal::TPortSystemLocal(const TLocalSystemParts& Parts,
                                   TMainThreadDispatcher& Dispatcher)
    : TLocalPortSystem(Parts, [&](TTolvaLocal&, TDisplayStringLookup Lookup) {
          TTolvaPortMonitorSettings Settings;
          Settings.ArbiterSource = Parts.ArbiterSource;
          Settings.DisplayLookup = std::move(Lookup);
          Settings.Dispatcher = &Dispatcher;
          return std::make_unique<TTolvaPortMonitor>(std::move(Settings));
      }) {}

// The cast holds because this kind's maker always makes a TTolvaUDPPortMonitor.
uint16_t TPortSystemLocalUDP::ListenPort() const {
    return static_cast<const TTolvaUDPPortMonitor&>(LocalMonitor()).ListenPort();
}

} // namespace tessaline
