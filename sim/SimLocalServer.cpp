// The simulated local Tolva server.
#include "sim/SimLocalServer.h"

#include "platform/AtomicFile.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/RegistryLocation.h"
#include "platform/RegistryStore.h"
#include "platform/StringModules.h"
#include "platform/StringTable.h"
#include "server/TolvaLocalKeys.h"
#include "sim/SimLocalRegistry.h"
#include "sim/SimTraceFeed.h"
#include "sim/SimTrafficThread.h"
#include "sim/TrafficDisplayStrings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

namespace tessaline {

namespace {

std::string MakeRoot() {
    const char* Temp = std::getenv("TMPDIR");
    std::string Pattern = std::string(Temp && *Temp ? Temp : "/tmp") + "/tolva-sim-local-XXXXXX";
    if (!mkdtemp(Pattern.data()))
        throw Exception(
            Format("cannot make the server's folder %s: %s", Pattern, std::strerror(errno)));
    return Pattern + "/";
}

void WriteStringModule(const std::string& Folder) {
    std::map<uint32_t, std::string> Strings;
    for (const TTrafficDisplayString& String : TrafficDisplayStrings())
        Strings[static_cast<uint32_t>(String.Number)] = String.Text;
    std::filesystem::create_directories(Folder);
    WriteFileAtomically(TStringModules::ModuleFileName(Folder, TrafficDisplayModule),
                        StringTableText(Strings), 0644);
}

} // namespace

TSimLocalServer::TSimLocalServer(const TSimLocalSettings& Settings)
    : FSettings(Settings), FRoot(MakeRoot()),
      FStore(std::make_unique<TRegistryStore>(Settings.StoreFile.empty() ? RegistryFileName()
                                                                         : Settings.StoreFile)),
      FModel(Settings.PortCount) {
    try {
        FPromptFolder = std::make_unique<TSimPromptFolder>(FRoot + "Localize/Prompts");
        const TSimLocalFolders Folders{FRoot, FRoot + "Localize/"};
        WriteStringModule(Folders.LocalizedRoot + TolvaLocalKeys::DefaultLanguage);
        WriteSimLocalValues(*FStore, Folders, FModel, Settings.OfferFeed);
        if (Settings.OfferFeed)
            FFeed = std::make_unique<TSimTraceFeed>(*FStore);
        if (Settings.OwnTraffic && Settings.EventsPerSecond > 0) {
            TTrafficSettings Traffic;
            Traffic.PortCount = Settings.PortCount;
            Traffic.EventsPerSecond = Settings.EventsPerSecond;
            Traffic.Seed = Settings.Seed;
            Traffic.PromptPaths = FPromptFolder->PromptPaths();
            Traffic.StartTime = Now();
            FTraffic = std::make_unique<TSimTrafficThread>(Traffic, FModel);
            FTraffic->OnPortEvent = [this](int32_t PortIndex, const TPortMonitorEvent& Event) {
                PortEvent(PortIndex, Event);
            };
        }
    } catch (...) {
        std::error_code Ignored;
        std::filesystem::remove_all(FRoot, Ignored);
        throw;
    }
}

TSimLocalServer::~TSimLocalServer() {
    Shutdown();
}

void TSimLocalServer::Start() {
    if (FTraffic)
        FTraffic->Start();
}

void TSimLocalServer::Shutdown() {
    if (FShutDown)
        return;
    FShutDown = true;
    if (FTraffic)
        FTraffic->TerminateAndWait();
    if (FSettings.OfferFeed) {
        try {
            WithdrawSimFeed(*FStore);
        } catch (const std::exception&) {
            // A store that cannot be written at the end keeps the offer; the
            // monitors then wait for datagrams that do not come, as they
            // would for a server that stopped without cleaning up.
        }
    }
    std::error_code Ignored;
    std::filesystem::remove_all(FRoot, Ignored);
}

void TSimLocalServer::PortEvent(int32_t PortIndex, const TPortMonitorEvent& Event) {
    if (FFeed)
        FFeed->Send(PortIndex, Event);
}

} // namespace tessaline
