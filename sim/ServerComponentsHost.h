// The server side of the components on D-Bus, for the simulated server: owns
// the bus name and exports the gateway, the Arbiter (ArbiterAdmin and call
// events) and one component per voice port, answering from a small state its
// owner sets, and sends the events its owner asks for.
// Thread contract: the setters and Emit* may be called from any thread (the
// state is guarded by one mutex, never held while calling out). Method calls
// from clients, and with them the owner's OnStart, OnStop and OnBusLost hooks,
// run on the host's bus loop thread; a hook must not free the host.
// Destruction joins that thread.
#pragma once

#include "server/bus/ServerComponentTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sdbus {
class IConnection;
class IObject;
} // namespace sdbus

namespace tessaline {

// What a client's Start and Stop reach; an empty hook does nothing. An
// exception a hook throws answers the client with a failure. OnBusLost runs
// once when the bus goes away (its daemon ends, the connection breaks), with
// the bus's reason; the objects are gone from then on and every Emit* throws.
struct TServerComponentsHooks {
    std::function<void()> OnStart;
    std::function<void()> OnStop;
    std::function<void(const std::string& Reason)> OnBusLost = {};
};

// An Arbiter object that lacks one of its interfaces, as a server that is
// half installed shows it: without the call events (the Arbiter itself) or
// without the ArbiterAdmin operations.
enum class TArbiterLack { None, Arbiter, ArbiterAdmin };

class TServerComponentsHost {
public:
    // Connects to the server's bus (ServerBusNames.h), takes the bus name and
    // exports the objects. Throws EServerComponentError when the name is owned
    // already or the bus cannot be reached.
    // ObjectByName refuses while the status is a stopped one (64, 255), as the
    // server's objects are not there then.
    TServerComponentsHost(int32_t PortCount, TServerComponentsHooks Hooks,
                          TArbiterLack Lack = TArbiterLack::None);
    ~TServerComponentsHost();
    TServerComponentsHost(const TServerComponentsHost&) = delete;
    TServerComponentsHost& operator=(const TServerComponentsHost&) = delete;

    int32_t PortCount() const { return static_cast<int32_t>(FPorts.size()); }

    // The gateway's status code (32 running, 64 stopped, ...).
    void SetStatus(int32_t Code);
    // The current texts of port Number (from 1) that its component answers.
    void SetApplicationText(int32_t Number, const std::string& Text);
    void SetDisplayText(int32_t Number, const std::string& Text);
    void SetStateText(int32_t Number, const std::string& Text);

    // Send one event to its subscribers. Throw EServerComponentError when the
    // send fails, and EmitText also for a port number outside 1..PortCount.
    void EmitText(int32_t Number, TPortEventInterface Interface, const std::string& Text);
    void EmitCallStarted(const TCallStartedEvent& Event);
    void EmitCallEnded(int32_t PortNumber);

private:
    struct TPortTexts {
        std::string Application;
        std::string Display;
        std::string State;
    };

    // The bus loop thread: serves the clients until the destructor ends it or
    // the bus goes away.
    void ServeBus();
    void ExportGateway();
    void ExportArbiter();
    void ExportArbiterAdmin();
    // The status is a stopped one; under FMutex.
    bool Stopped();
    void ExportPort(int32_t Number);
    size_t PortIndex(int32_t Number) const;
    std::vector<uint8_t> PortText(int32_t Number, std::string TPortTexts::*Field);
    void SetPortText(int32_t Number, std::string TPortTexts::*Field, const std::string& Text);

    TServerComponentsHooks FHooks;
    const TArbiterLack FLack;
    std::mutex FMutex; // guards FStatus and the texts in FTexts
    int32_t FStatus = 0;
    std::vector<TPortTexts> FTexts;
    std::unique_ptr<sdbus::IConnection> FConnection;
    std::unique_ptr<sdbus::IObject> FGateway;
    std::unique_ptr<sdbus::IObject> FArbiter;
    std::vector<std::unique_ptr<sdbus::IObject>> FPorts;
    std::thread FLoop;
};

} // namespace tessaline
