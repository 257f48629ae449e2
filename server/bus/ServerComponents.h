// Client proxies of the local Tolva server's components on D-Bus: the gateway
// (created by CoQmOvGateway::Create), the Arbiter with its ArbiterAdmin
// operations and call events, and the port components with their texts and
// text events. Names and signatures: ServerBusNames.h.
// Thread contract: every call may come from any thread and ends within the
// call time-out; events run on the connection's loop thread, never under a
// lock of ours. The proxies share one connection, which lives until the last
// of them is freed; never free the last one from inside an event handler.
#pragma once

#include "server/bus/ServerComponentTypes.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sdbus {
class IProxy;
}

namespace tessaline {

class TServerBusClient;

inline constexpr std::chrono::milliseconds DefaultServerCallTimeout{5000};

// One voice port's component.
class TPortComponent {
public:
    TPortComponent(std::shared_ptr<TServerBusClient> Bus, std::string Path);
    ~TPortComponent();
    TPortComponent(const TPortComponent&) = delete;
    TPortComponent& operator=(const TPortComponent&) = delete;

    const std::string& Path() const { return FPath; }
    std::string ApplicationText();
    std::string DisplayText();
    std::string StateText();
    // Returns the cookie of the subscription.
    uint32_t Subscribe(TPortEventInterface Interface, TPortTextHandler Handler);
    void Unsubscribe(uint32_t Cookie);

private:
    std::string Text(const char* Method);

    std::shared_ptr<TServerBusClient> FBus;
    std::string FPath;
    std::unique_ptr<sdbus::IProxy> FProxy;
};

// The "Arbiter" object: ArbiterAdmin operations and the call events.
class TArbiter {
public:
    TArbiter(std::shared_ptr<TServerBusClient> Bus, std::string Path);
    ~TArbiter();
    TArbiter(const TArbiter&) = delete;
    TArbiter& operator=(const TArbiter&) = delete;

    int32_t PortCount();
    // Number counts from 1.
    std::unique_ptr<TPortComponent> Port(int32_t Number);
    // The interfaces the object offers, as the bus tells them; none for an
    // object that is not there.
    std::vector<std::string> Interfaces();
    // Returns the cookie of the subscription.
    uint32_t SubscribeCalls(TCallEventHandlers Handlers);
    void Unsubscribe(uint32_t Cookie);

private:
    std::shared_ptr<TServerBusClient> FBus;
    std::string FPath;
    std::unique_ptr<sdbus::IProxy> FProxy;
};

class TQmOvGateway {
public:
    explicit TQmOvGateway(std::shared_ptr<TServerBusClient> Bus);
    ~TQmOvGateway();
    TQmOvGateway(const TQmOvGateway&) = delete;
    TQmOvGateway& operator=(const TQmOvGateway&) = delete;

    void Start();
    void Stop();
    // The gateway's status code, answered in every server state.
    int32_t Status();
    // The object path of a named object ("Arbiter").
    std::string ObjectByName(const std::string& Name);
    // The Arbiter's proxy, found through ObjectByName.
    std::unique_ptr<TArbiter> Arbiter();

private:
    std::shared_ptr<TServerBusClient> FBus;
    std::unique_ptr<sdbus::IProxy> FProxy;
};

// The creator of the gateway.
class CoQmOvGateway {
public:
    // Throws EServerComponentError naming the bus name when no process owns it
    // or the bus cannot be reached. Every later call ends within CallTimeout.
    static std::unique_ptr<TQmOvGateway>
    Create(std::chrono::milliseconds CallTimeout = DefaultServerCallTimeout);
};

} // namespace tessaline
