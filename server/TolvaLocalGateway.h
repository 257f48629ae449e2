// What the local server object needs of the server's gateway component: start,
// stop and the status code. The component itself lives on the bus; the object
// that speaks to it adapts itself to TTolvaLocalGateway and is made by a
// TTolvaLocalGatewayFactory handed to TTolvaLocal, so the server object never
// depends on the bus library and tests drive it with a scripted gateway.
//
// Plugging the bus gateway in: an adapter class holds the gateway proxy made by
// CoQmOvGateway::Create and forwards the three calls, turning a failure status
// or a bus error into an exception (an Exception, or anything derived from
// std::exception); the factory creates one adapter and raises when no process
// owns the server's bus name (or returns null). Every call must give up after a
// bounded time, because UpdateState runs on the check thread and shutdown waits
// for it.
//
// Thread contract: TTolvaLocal calls a gateway from the check thread and from
// the threads that start or stop the server, outside its own lock, possibly at
// the same time; an adapter must allow that (a bus proxy does).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace tessaline {

class TTolvaLocalGateway {
public:
    TTolvaLocalGateway() = default;
    virtual ~TTolvaLocalGateway() = default;
    TTolvaLocalGateway(const TTolvaLocalGateway&) = delete;
    TTolvaLocalGateway& operator=(const TTolvaLocalGateway&) = delete;

    // Each raises when the call fails at the component.
    virtual void StartServer() = 0;
    virtual void StopServer() = 0;
    // The server's status code (see TolvaStateOfStatus).
    virtual int32_t Status() = 0;
};

// Creates the gateway; raises (or returns null) when the server cannot be
// reached at all.
using TTolvaLocalGatewayFactory = std::function<std::unique_ptr<TTolvaLocalGateway>()>;

} // namespace tessaline
