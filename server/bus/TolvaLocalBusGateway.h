// The local server object's gateway over the bus: forwards start, stop and the
// status code to the gateway component that CoQmOvGateway::Create reaches, so
// TTolvaLocal learns the real server's state. Thread contract: as the proxy's
// (calls from any thread, each bounded by the proxy's time-out).
#pragma once

#include "server/TolvaLocalGateway.h"
#include "server/bus/ServerComponents.h"

#include <memory>

namespace tessaline {

class TTolvaLocalBusGateway final : public TTolvaLocalGateway {
public:
    explicit TTolvaLocalBusGateway(std::unique_ptr<TQmOvGateway> Gateway)
        : FGateway(std::move(Gateway)) {}

    void StartServer() override { FGateway->Start(); }
    void StopServer() override { FGateway->Stop(); }
    int32_t Status() override { return FGateway->Status(); }

private:
    const std::unique_ptr<TQmOvGateway> FGateway;
};

// The factory TTolvaLocal takes: a new gateway on every call; raises the
// component error while no process owns the server's bus name, which the
// server object reads as state "Unknown" and tries again at its next poll.
inline TTolvaLocalGatewayFactory TolvaLocalBusGatewayFactory() {
    return [] { return std::make_unique<TTolvaLocalBusGateway>(CoQmOvGateway::Create()); };
}

} // namespace tessaline
