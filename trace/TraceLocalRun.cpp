// tessaline-trace against the server on this machine: its registry store (at
// TOLVA_REGISTRY or the default place), its gateway for the state, and its
// UDP trace feed (when offered, unless the callbacks are asked for) or the
// callbacks of its components, as the application's local systems watch it.
// Runs on the thread that owns the headless dispatcher, as the remote run
// does; each try makes its system afresh, so a server that went away and came
// back is watched as a new one.
#include "trace/TraceRun.h"

#include "appcore/PortSystemFactory.h"
#include "core/PortMonitorBase.h"
#include "platform/FormatString.h"
#include "platform/HeadlessDispatcher.h"
#include "platform/RegistryLocation.h"
#include "prompts/PromptScannerBase.h"
#include "server/TolvaGeneral.h"

#include <exception>
#include <filesystem>
#include <memory>

namespace tessaline {

TTraceRun::TAttempt TTraceRun::LocalAttempt(THeadlessDispatcher& Dispatcher,
                                            TPortSystemFactory& Factory) {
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
    if (!std::filesystem::exists(StoreName))
        return Unavailable(Format(
            "no Tolva server is installed on this machine (no registry store %s)", StoreName));

    // Declared before the system, whose monitor writes through it.
    bool CountReached = false;
    std::unique_ptr<TPortSystem> System;
    bool Offered = false;
    try {
        Offered = FOptions.Feed != TLocalFeed::Callbacks && Factory.LocalFeedAvailable();
        System = Offered ? Factory.CreateLocalUDP() : Factory.CreateLocal();
        // A server that is not installed is told as such before a missing feed.
        if (!System->Server->IsInstalled())
            return Unavailable(Format(
                "no Tolva server is installed on this machine (no version in %s)", StoreName));
    } catch (const std::exception& E) {
        return Unavailable(
            Format("the local server's store %s cannot be read: %s", StoreName, E.what()));
    }
    if (FOptions.Feed == TLocalFeed::Udp && !Offered)
        return Unavailable("the local server offers no UDP trace feed (try --feed callbacks)");

    TCustomPortMonitor& Monitor = *System->Monitor;
    TPromptScannerBase& Prompts = *System->PromptScanner;
    TTolva& Server = *System->Server;
    Monitor.OnEvent = EventWriter(
        [&Prompts](const std::string& Name) { return Prompts.FindPrompt(Name); }, CountReached);
    Monitor.SetDelivery(pedSynchronized);

    try {
        if (FOptions.Prompts) {
            Prompts.Scan();
            // The server names the prompts it plays only while these are on.
            Monitor.EnableTraces();
        }
        Monitor.SetEnabled(true);
        if (Monitor.GetPortCount() == 0) {
            Monitor.SetEnabled(false);
            return Unavailable(
                Format("the local server is not running: no process owns its bus name %s",
                       LocalServerBusName()));
        }
        StartPorts(Monitor);
    } catch (const std::exception& E) {
        return Unavailable(E.what());
    }
    Server.UpdateState();
    const bool WasRunning = Server.State() == tsRunning;
    // Reconnecting waits for a running server: a stopped one would never be
    // noticed coming back.
    if (FOptions.Reconnect && !WasRunning) {
        Monitor.SetEnabled(false);
        return Unavailable("the local server is not running");
    }
    if (const auto* Feed = dynamic_cast<const TPortSystemLocalUDP*>(System.get()))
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
            switch (Server.State()) {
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
    Result.Status = Finish(Result.Status, [&] { Monitor.SetEnabled(false); });
    return Result;
}

} // namespace tessaline
