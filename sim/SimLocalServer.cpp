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
#include "sim/SimLocalComponents.h"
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
    // TMPDIR is used only when it is set and not empty. mkdtemp replaces the X's with a unique
    // name and creates the folder.
    std::string Pattern = std::string(Temp && *Temp ? Temp : "/tmp") + "/tolva-sim-local-XXXXXX";
    if (!mkdtemp(Pattern.data()))
        throw Exception(
            Format("cannot make the server's folder %s: %s", Pattern, std::strerror(errno)));
    // The trailing slash is returned because TSimLocalFolders requires Root to end with "/".
    return Pattern + "/";
}

void WriteStringModule(const std::string& Folder) {
    std::map<uint32_t, std::string> Strings;
    // The display strings are keyed by number, so a later string with the same number replaces an
    // earlier one.
    for (const TTrafficDisplayString& String : TrafficDisplayStrings())
        Strings[static_cast<uint32_t>(String.Number)] = String.Text;
    // The language folder and its parents are created first; the module is then written atomically
    // with mode 0644.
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
    // Everything after the folder exists is inside this try. A failure removes the folder before
    // rethrowing, since the destructor does not run for an object that was never built.
    try {
        FPromptFolder = std::make_unique<TSimPromptFolder>(FRoot + "Localize/Prompts");
        const TSimLocalFolders Folders{FRoot, FRoot + "Localize/"};
        WriteStringModule(Folders.LocalizedRoot + TolvaLocalKeys::DefaultLanguage);
        WriteSimLocalValues(*FStore, Folders, FModel, Settings.OfferFeed);
        if (Settings.OfferFeed)
            FFeed = std::make_unique<TSimTraceFeed>(
                *FStore, TSimFeedSettings{Settings.FeedLoss, Settings.FeedReorder,
                                          Settings.FeedDuplicate, Settings.Seed, true});
        // Own traffic with a rate of zero builds no thread. Start then still reports Running.
        if (Settings.OwnTraffic && Settings.EventsPerSecond > 0) {
            TTrafficSettings Traffic;
            Traffic.PortCount = Settings.PortCount;
            Traffic.EventsPerSecond = Settings.EventsPerSecond;
            Traffic.Seed = Settings.Seed;
            Traffic.PromptPaths = FPromptFolder->PromptPaths();
            Traffic.StartTime = Now();
            FTraffic = std::make_unique<TSimTrafficThread>(Traffic, FModel);
            // These callbacks capture this and run on the traffic thread, which Shutdown stops
            // before anything they use goes.
            FTraffic->OnPortEvent = [this](int32_t PortIndex, const TPortMonitorEvent& Event) {
                PortEvent(PortIndex, Event);
            };
            FTraffic->OnStateChange = [this](TTolvaState State) { StateChange(State); };
        }
        if (Settings.Components) {
            // Failing to set up the components is not fatal: the message is kept in
            // FComponentsError and the server runs without bus components.
            try {
                FComponents = std::make_unique<TSimLocalComponents>(
                    Settings.PortCount,
                    TServerComponentsHooks{[this] { Command(TSimCommand::Restart); },
                                           [this] { Command(TSimCommand::Stop); },
                                           Settings.OnComponentsLost},
                    Settings.ArbiterLack);
            } catch (const EServerComponentError& E) {
                FComponentsError = E.Message();
            }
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
    // The traffic reports changes only; the state it starts in comes first.
    if (FSettings.OwnTraffic)
        StateChange(FTraffic ? FModel.State() : tsRunning);
    if (FTraffic)
        FTraffic->Start();
}

void TSimLocalServer::Command(TSimCommand Command) {
    // A start reaches only a stopped server, a stop only a running one, as
    // the gateway's callers expect.
    if (FEnding.load())
        return; // the components are going: no state for them to show
    const TTolvaState State = FState.load();
    // A Restart while running or starting, or a Stop while stopping or stopped, returns with no
    // effect.
    if (Command == TSimCommand::Restart ? State != tsStopped : State != tsRunning)
        return;
    // The command goes first to the traffic thread, then to the owner's OnCommand. Failing both,
    // this class steps through the intermediate state to the final one.
    if (FTraffic)
        FTraffic->Command(Command);
    else if (FSettings.OnCommand)
        FSettings.OnCommand(Command);
    else if (Command == TSimCommand::Stop) {
        // Both states are reported in turn, so the status code goes 65 and then 64.
        StateChange(tsStopping);
        StateChange(tsStopped);
    } else {
        StateChange(tsStarting);
        StateChange(tsRunning);
    }
}

void TSimLocalServer::StateChange(TTolvaState State) {
    // FState is atomic because Command reads it on the bus loop thread while traffic callbacks
    // write it here.
    FState.store(State);
    if (FComponents)
        FComponents->SetState(State);
}

void TSimLocalServer::Shutdown() {
    // This makes Shutdown run once only, since the destructor calls it again after an explicit
    // call.
    if (FShutDown)
        return;
    FShutDown = true;
    // It is set before the traffic stops, so Start and Stop calls from the bus that arrive
    // meanwhile are ignored.
    FEnding.store(true);
    if (FTraffic)
        FTraffic->TerminateAndWait();
    // Clients see the name go before the feed is withdrawn.
    FComponents.reset();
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
    // The folder goes last, and errors are ignored, as in the constructor's cleanup.
    std::filesystem::remove_all(FRoot, Ignored);
}

void TSimLocalServer::PortEvent(int32_t PortIndex, const TPortMonitorEvent& Event) {
    // The feed gets every event. The flag short-circuits, so the store is read only for
    // prompt-name state texts, the only ones the flag affects.
    if (FFeed)
        FFeed->Send(PortIndex, Event);
    if (FComponents)
        FComponents->PortEvent(PortIndex, Event,
                               Event.Kind == pmkConversation && IsPromptNameText(Event.Text) &&
                                   SimPromptNamesOn(*FStore));
}

} // namespace tessaline
