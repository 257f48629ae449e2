// tessaline-trace against the server on this machine: its registry store (at
// TOLVA_REGISTRY or the default place), its gateway for the state, and its
// UDP trace feed (when offered, unless the callbacks are asked for) or the
// callbacks of its components. Runs on the thread that owns the headless
// dispatcher, as the remote run does.
#include "trace/TraceRun.h"

#include "platform/FormatString.h"
#include "platform/HeadlessDispatcher.h"
#include "platform/RegistryLocation.h"
#include "platform/RegistryStore.h"
#include "platform/StringModules.h"
#include "prompts/PromptScannerXML.h"
#include "server/ServerBusNames.h"
#include "server/TolvaLocal.h"
#include "server/TolvaLocalBusGateway.h"
#include "server/TolvaLocalSources.h"
#include "server/TolvaPortMonitor.h"
#include "server/TolvaUDPPortMonitor.h"

#include <exception>
#include <filesystem>
#include <memory>

namespace tessaline {

int TTraceRun::RunLocal() {
    THeadlessDispatcher Dispatcher;
    const std::string StoreName = RegistryFileName();
    std::unique_ptr<TTolvaLocal> Server;
    if (!std::filesystem::exists(StoreName)) {
        Fail(Format("no Tolva server is installed on this machine (no registry store %s)",
                    StoreName));
        return tesCannotConnect;
    }
    try {
        Server = CreateTolva<TTolvaLocal>(std::make_unique<TRegistryStore>(StoreName),
                                          TolvaLocalBusGatewayFactory());
        if (!Server->IsInstalled()) {
            Fail(Format("no Tolva server is installed on this machine (no version in %s)",
                        StoreName));
            return tesCannotConnect;
        }
    } catch (const std::exception& E) {
        Fail(Format("the local server's store %s cannot be read: %s", StoreName, E.what()));
        return tesCannotConnect;
    }

    bool UseFeed = false;
    try {
        const bool Offered = TTolvaUDPPortMonitor::Available(Server->Store());
        if (FOptions.Feed == TLocalFeed::Udp && !Offered) {
            Fail("the local server offers no UDP trace feed (try --feed callbacks)");
            return tesCannotConnect;
        }
        UseFeed = Offered && FOptions.Feed != TLocalFeed::Callbacks;
    } catch (const std::exception& E) {
        Fail(E.what());
        return tesCannotConnect;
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
            Fail(Format("the local server is not running: no process owns its bus name %s",
                        ServerBus::BusName));
            Monitor->SetEnabled(false);
            return tesCannotConnect;
        }
        StartPorts(*Monitor);
    } catch (const std::exception& E) {
        Fail(E.what());
        return tesCannotConnect;
    }
    if (auto* Feed = dynamic_cast<TTolvaUDPPortMonitor*>(Monitor.get()))
        std::fprintf(FErrors, "tessaline-trace: UDP feed on port %u\n",
                     static_cast<unsigned>(Feed->ListenPort()));
    else
        std::fprintf(FErrors, "tessaline-trace: callbacks of the server's components\n");
    std::fflush(FErrors);

    Server->UpdateState();
    const bool WasRunning = Server->State() == tsRunning;
    const int Status = Pump(Dispatcher, CountReached, [&]() -> std::optional<std::string> {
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
    return Finish(Status, [&] { Monitor->SetEnabled(false); });
}

} // namespace tessaline
