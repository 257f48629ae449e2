// The bus Arbiter source, the port count from it and the server's display texts.
#include "server/bus/TolvaLocalSources.h"

#include "core/PortMonitorEvent.h"
#include "platform/Translatable.h"
#include "server/TolvaGeneral.h"
#include "server/bus/ServerBusNames.h"
#include "server/bus/ServerComponentTypes.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tessaline {

TTolvaArbiterSource BusArbiterSource(std::chrono::milliseconds CallTimeout) {
    return [CallTimeout]() -> std::shared_ptr<TArbiter> {
        std::unique_ptr<TQmOvGateway> Gateway;
        try {
            Gateway = CoQmOvGateway::Create(CallTimeout);
        } catch (const EServerComponentError&) {
            return nullptr; // no server installed or running: no ports, no message
        }
        std::shared_ptr<TArbiter> Arbiter;
        try {
            Arbiter = Gateway->Arbiter();
        } catch (const std::exception&) {
            throw EPortMonitorInitialize(Translatable("Tolva does not seem to be running"));
        }
        // The object must offer both interfaces the monitors use: the call
        // events (the Arbiter itself) and the port operations (ArbiterAdmin).
        std::vector<std::string> Interfaces;
        try {
            Interfaces = Arbiter->Interfaces();
        } catch (const EServerComponentError&) {
            // An object that cannot be asked offers nothing.
        }
        const auto Offers = [&Interfaces](const char* Name) {
            return std::find(Interfaces.begin(), Interfaces.end(), Name) != Interfaces.end();
        };
        if (!Offers(ServerBus::CallEventsInterface))
            throw EPortMonitor(Translatable("Unable to obtain Arbiter from OvGateway"));
        if (!Offers(ServerBus::ArbiterAdminInterface))
            throw EPortMonitor(Translatable("Unable to obtain ArbiterAdmin from OvGateway"));
        return Arbiter;
    };
}

TPortCountSource ArbiterPortCountSource(TTolvaArbiterSource Source) {
    return [Source = std::move(Source)]() -> std::optional<int> {
        const std::shared_ptr<TArbiter> Arbiter = Source();
        if (!Arbiter)
            return std::nullopt;
        return Arbiter->PortCount();
    };
}

TDisplayStringLookup ServerDisplayLookup(TStringModules& Modules, TTolva& Server) {
    return StringModulesLookup(Modules, [&Server]() -> std::optional<std::string> {
        try {
            const std::string Folder = Server.GetLocalizedDLLPath(Server.GetLanguage());
            if (Folder.empty())
                return std::nullopt;
            return Folder;
        } catch (const std::exception&) {
            return std::nullopt; // an unreadable store: the message is shown as it came
        }
    });
}

} // namespace tessaline
