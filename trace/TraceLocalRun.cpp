// tessaline-trace against the server on this machine: its registry store (at
// TOLVA_REGISTRY or the default place), its gateway for the state, and its
// UDP trace feed (when offered, unless the callbacks are asked for) or the
// callbacks of its components. Runs on the thread that owns the headless
// dispatcher, as the remote run does; each try builds everything afresh, so a
// server that went away and came back is watched as a new one.
#include "trace/TraceRun.h"

#include "platform/FormatString.h"
#include "platform/HeadlessDispatcher.h"
#include "platform/RegistryLocation.h"
#include "platform/RegistryStore.h"
#include "platform/StringModules.h"
#include "prompts/PromptScannerXML.h"
#include "server/TolvaLocal.h"
#include "server/bus/ServerBusAccount.h"
#include "server/bus/ServerBusNames.h"
#include "server/bus/TolvaLocalBusGateway.h"
#include "server/bus/TolvaLocalSources.h"
#include "server/bus/TolvaPortMonitor.h"
#include "server/feed/TolvaUDPPortMonitor.h"

#include <exception>
#include <filesystem>
#include <memory>

namespace tessaline {

TTraceRun::TAttempt TTraceRun::LocalAttempt(THeadlessDispatcher& Dispatcher) {
    TAttempt Result;
    // The server cannot be watched now: the run ends, or with --reconnect
    // tries again after a pause.
    const auto Unavailable = [&](const std::string& Message) {
        if (!FOptions.Reconnect)
            Fail(Message);
        Result.Status = tesCannotConnect;
        Result.Reason = Message;
        Result.Retry = true;
        return Result;
    };
    const std::string StoreName = RegistryFileName();
    std::unique_ptr<TTolvaLocal> Server;
    if (!std::filesystem::exists(StoreName))
        return Unavailable(Format(
            "no Tolva server is installed on this machine (no registry store %s)", StoreName));
    try {
        Server = CreateTolva<TTolvaLocal>(std::make_unique<TRegistryStore>(StoreName),
                                          TolvaLocalBusGatewayFactory());
        if (!Server->IsInstalled())
            return Unavailable(Format(
                "no Tolva server is installed on this machine (no version in %s)", StoreName));
    } catch (const std::exception& E) {
        return Unavailable(
            Format("the local server's store %s cannot be read: %s", StoreName, E.what()));
    }

    bool UseFeed = false;
    try {
        const bool Offered = TTolvaUDPPortMonitor::Available(Server->Store());
        if (FOptions.Feed == TLocalFeed::Udp && !Offered)
            return Unavailable("the local server offers no UDP trace feed (try --feed callbacks)");
        UseFeed = Offered && FOptions.Feed != TLocalFeed::Callbacks;
    } catch (const std::exception& E) {
        return Unavailable(E.what());
    }

    // Declared before the monitor, which looks texts up in them and whose
    // trace switches belong to the server.
    TStringModules Modules;
    TPromptScannerXML Prompts;
    bool CountReached = false;
    std::unique_ptr<TTolvaMonitorBase> Monitor;
    if (UseFeed) {
        TUDPPortMonitorSettings Settings;
        Settings.Registry = &Server->Store();
        Settings.PortCount = ArbiterPortCountSource(BusArbiterSource());
        Settings.DisplayLookup = ServerDisplayLookup(Modules, *Server);
        Settings.Dispatcher = &Dispatcher;
        Monitor = std::make_unique<TTolvaUDPPortMonitor>(std::move(Settings));
    } else {
        TTolvaPortMonitorSettings Settings;
        Settings.ArbiterSource = BusArbiterSource();
        Settings.DisplayLookup = ServerDisplayLookup(Modules, *Server);
        Settings.Dispatcher = &Dispatcher;
        Monitor = std::make_unique<TTolvaPortMonitor>(std::move(Settings));
    }
    Monitor->SetServer(Server.get());
    Monitor->OnEvent = EventWriter(
        [&Prompts](const std::string& Name) { return Prompts.FindPrompt(Name); }, CountReached);
    Monitor->SetDelivery(pedSynchronized);

    try {
        if (FOptions.Prompts) {
            Prompts.Folder = Server->GetPromptPath();
            Prompts.Scan();
            // The server names the prompts it plays only while these are on.
            Monitor->EnableTraces();
        }
        Monitor->SetEnabled(true);
        if (Monitor->GetPortCount() == 0) {
            Monitor->SetEnabled(false);
            return Unavailable(
                Format("the local server is not running: no process owns its bus name %s",
                       ServerBus::BusName));
        }
        StartPorts(*Monitor);
    } catch (const std::exception& E) {
        return Unavailable(E.what());
    }
    Server->UpdateState();
    const bool WasRunning = Server->State() == tsRunning;
    // Reconnecting waits for a running server: a stopped one would never be
    // noticed coming back.
    if (FOptions.Reconnect && !WasRunning) {
        Monitor->SetEnabled(false);
        return Unavailable("the local server is not running");
    }
    if (auto* Feed = dynamic_cast<TTolvaUDPPortMonitor*>(Monitor.get()))
        std::fprintf(FErrors, "tessaline-trace: UDP feed on port %u\n",
                     static_cast<unsigned>(Feed->ListenPort()));
    else
        std::fprintf(FErrors, "tessaline-trace: callbacks of the server's components\n");
    std::fflush(FErrors);
    LinkUp(Result);

    const std::optional<std::string> Loss =
        Pump(Dispatcher, CountReached, [&]() -> std::optional<std::string> {
            if (!WasRunning)
                return std::nullopt;
            switch (Server->State()) {
            case tsStopped:
            case tsStopping:
                return std::string("the local server stopped");
            case tsUnknown:
                return std::string("the local server went away");
            default:
                return std::nullopt;
            }
        });
    if (Loss) {
        if (!FOptions.Reconnect)
            Fail(*Loss);
        Result.Status = tesLinkLost;
        Result.Reason = *Loss;
        Result.Retry = true;
    }
    Result.Status = Finish(Result.Status, [&] { Monitor->SetEnabled(false); });
    return Result;
}

} // namespace tessaline
