// The bus Arbiter source, the port count from it and the server's display texts.
#include "server/TolvaLocalSources.h"

#include "core/PortMonitorEvent.h"
#include "server/ServerComponentTypes.h"
#include "server/TolvaGeneral.h"

#include <utility>

namespace tessaline {

TTolvaArbiterSource BusArbiterSource(std::chrono::milliseconds CallTimeout) {
    return [CallTimeout]() -> std::shared_ptr<TArbiter> {
        std::unique_ptr<TQmOvGateway> Gateway;
        try {
            Gateway = CoQmOvGateway::Create(CallTimeout);
        } catch (const EServerComponentError&) {
            return nullptr; // no server installed or running: no ports, no message
        }
        try {
            return Gateway->Arbiter();
        } catch (const std::exception&) {
            throw EPortMonitorInitialize("Tolva does not seem to be running");
        }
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
