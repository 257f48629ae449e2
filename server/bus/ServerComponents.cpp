/*
 * Client proxies for the gateway, the Arbiter and port components. Each holds the shared
 * TServerBusClient and one bus proxy for its object path. Every call carries the client's time-out
 * and runs through Guarded, which turns bus errors into EServerComponentError naming the method
 * and path. The gateway hands out the Arbiter through ObjectByName, and the Arbiter hands out port
 * components through Port. Each passes on the same shared client, so the connection lives as long
 * as any proxy. Event subscriptions go to the client, and the cookies it returns are what
 * Unsubscribe takes.
 */
#include "server/bus/ServerComponents.h"

#include "server/bus/ServerBusClient.h"
#include "server/bus/ServerBusConnection.h"
#include "server/bus/ServerBusNames.h"

#include <sdbus-c++/Error.h>
#include <sdbus-c++/IProxy.h>
#include <sdbus-c++/Types.h>

#include <string_view>
#include <utility>
#include <vector>

namespace tessaline {

namespace {

// Runs one call of a component and turns the bus library's error into ours.
template <typename F> auto Guarded(const char* Method, const std::string& Path, F&& Call) {
    // Only sdbus::Error is converted; any other exception passes through unchanged. The return
    // type follows Call, so calls without results use it too.
    try {
        return Call();
    } catch (const sdbus::Error& Error) {
        throw EServerComponentError(
            Format("%s of the server component %s failed: %s", Method, Path, Error.getMessage()));
    }
}

// Creating the proxy can fail as well, and is then reported as "Connecting".
std::unique_ptr<sdbus::IProxy> MakeProxy(TServerBusClient& Bus, const std::string& Path) {
    return Guarded("Connecting", Path,
                   [&] { return sdbus::createProxy(Bus.Connection(), ServerBus::BusName, Path); });
}

// Any value other than state or display maps to the application events, including values outside
// the enum.
const char* EventInterface(TPortEventInterface Interface) {
    switch (Interface) {
    case peiState:
        return ServerBus::StateEventsInterface;
    case peiDisplay:
        return ServerBus::DisplayEventsInterface;
    case peiApplication:
        break;
    }
    return ServerBus::ApplicationEventsInterface;
}

} // namespace

// FProxy is built from *FBus and FPath, so it relies on both being declared, and therefore
// initialised, before it.
TPortComponent::TPortComponent(std::shared_ptr<TServerBusClient> Bus, std::string Path)
    : FBus(std::move(Bus)), FPath(std::move(Path)), FProxy(MakeProxy(*FBus, FPath)) {}

TPortComponent::~TPortComponent() = default;

// The reply is a byte array, converted byte for byte, so NULs and non-UTF-8 bytes reach the caller
// unchanged.
std::string TPortComponent::Text(const char* Method) {
    return Guarded(Method, FPath, [&] {
        std::vector<uint8_t> Bytes;
        FProxy->callMethod(Method)
            .onInterface(ServerBus::PortInterface)
            .withTimeout(FBus->CallTimeout())
            .storeResultsTo(Bytes);
        return ServerBus::BytesText(Bytes);
    });
}

std::string TPortComponent::ApplicationText() {
    return Text(ServerBus::ApplicationTextMethod);
}
std::string TPortComponent::DisplayText() {
    return Text(ServerBus::DisplayTextMethod);
}
std::string TPortComponent::StateText() {
    return Text(ServerBus::StateTextMethod);
}

// Sender, path and interface are already filtered by the client's match rule. Here only members
// named Text reach Handler, and an empty Handler ignores every signal.
uint32_t TPortComponent::Subscribe(TPortEventInterface Interface, TPortTextHandler Handler) {
    return FBus->Subscribe(FPath, EventInterface(Interface),
                           [Handler = std::move(Handler)](sdbus::Message& Signal) {
                               if (Signal.getMemberName() != ServerBus::TextSignal || !Handler)
                                   return;
                               std::vector<uint8_t> Bytes;
                               Signal >> Bytes;
                               Handler(ServerBus::BytesText(Bytes));
                           });
}

void TPortComponent::Unsubscribe(uint32_t Cookie) {
    FBus->Unsubscribe(Cookie);
}

TArbiter::TArbiter(std::shared_ptr<TServerBusClient> Bus, std::string Path)
    : FBus(std::move(Bus)), FPath(std::move(Path)), FProxy(MakeProxy(*FBus, FPath)) {}

TArbiter::~TArbiter() = default;

int32_t TArbiter::PortCount() {
    return Guarded(ServerBus::PortCountMethod, FPath, [&] {
        int32_t Count = 0;
        FProxy->callMethod(ServerBus::PortCountMethod)
            .onInterface(ServerBus::ArbiterAdminInterface)
            .withTimeout(FBus->CallTimeout())
            .storeResultsTo(Count);
        return Count;
    });
}

// The server maps the number to an object path; an invalid number fails as EServerComponentError.
// The new port component shares this Arbiter's client.
std::unique_ptr<TPortComponent> TArbiter::Port(int32_t Number) {
    sdbus::ObjectPath Path = Guarded(ServerBus::PortMethod, FPath, [&] {
        sdbus::ObjectPath Result;
        FProxy->callMethod(ServerBus::PortMethod)
            .onInterface(ServerBus::ArbiterAdminInterface)
            .withTimeout(FBus->CallTimeout())
            .withArguments(Number)
            .storeResultsTo(Result);
        return Result;
    });
    return std::make_unique<TPortComponent>(FBus, std::move(Path));
}

// Introspect answers with XML, and the names are found by plain string search rather than parsing.
// Example: <interface name="org.tarvolt.Tolva.Port"> yields org.tarvolt.Tolva.Port.
std::vector<std::string> TArbiter::Interfaces() {
    std::string Xml;
    Guarded("Introspect", FPath, [&] {
        FProxy->callMethod("Introspect")
            .onInterface("org.freedesktop.DBus.Introspectable")
            .withTimeout(FBus->CallTimeout())
            .storeResultsTo(Xml);
    });
    // The bus library writes each interface as <interface name="...">.
    std::vector<std::string> Names;
    static constexpr std::string_view Opening = "<interface name=\"";
    // Each search resumes at the closing quote of the last name, so no name is read twice; a name
    // without a closing quote ends the scan.
    for (size_t At = Xml.find(Opening); At != std::string::npos; At = Xml.find(Opening, At)) {
        At += Opening.size();
        const size_t End = Xml.find('"', At);
        if (End == std::string::npos)
            break;
        Names.push_back(Xml.substr(At, End - At));
        At = End;
    }
    return Names;
}

uint32_t TArbiter::SubscribeCalls(TCallEventHandlers Handlers) {
    return FBus->Subscribe(
        FPath, ServerBus::CallEventsInterface,
        [Handlers = std::move(Handlers)](sdbus::Message& Signal) {
            // A signal with another member name, or whose handler is empty, is ignored.
            const std::string Member = Signal.getMemberName();
            if (Member == ServerBus::CallStartedSignal && Handlers.OnCallStarted) {
                TCallStartedEvent Event;
                std::vector<uint8_t> Dialed, Calling, Forwarded;
                // The extraction order must match the signal's signature: trunk, port number,
                // three byte arrays, reason, origin.
                Signal >> Event.Trunk >> Event.PortNumber >> Dialed >> Calling >> Forwarded >>
                    Event.Reason >> Event.Origin;
                Event.Dialed = ServerBus::BytesText(Dialed);
                Event.Calling = ServerBus::BytesText(Calling);
                Event.Forwarded = ServerBus::BytesText(Forwarded);
                Handlers.OnCallStarted(Event);
            } else if (Member == ServerBus::CallEndedSignal && Handlers.OnCallEnded) {
                int32_t PortNumber = 0;
                Signal >> PortNumber;
                Handlers.OnCallEnded(PortNumber);
            }
        });
}

void TArbiter::Unsubscribe(uint32_t Cookie) {
    FBus->Unsubscribe(Cookie);
}

TQmOvGateway::TQmOvGateway(std::shared_ptr<TServerBusClient> Bus)
    : FBus(std::move(Bus)), FProxy(MakeProxy(*FBus, ServerBus::GatewayPath)) {}

TQmOvGateway::~TQmOvGateway() = default;

void TQmOvGateway::Start() {
    // With no result to store, the call is sent when the invoker is destroyed at the end of the
    // statement, still inside Guarded.
    Guarded(ServerBus::StartMethod, ServerBus::GatewayPath, [&] {
        FProxy->callMethod(ServerBus::StartMethod)
            .onInterface(ServerBus::GatewayInterface)
            .withTimeout(FBus->CallTimeout());
    });
}

void TQmOvGateway::Stop() {
    Guarded(ServerBus::StopMethod, ServerBus::GatewayPath, [&] {
        FProxy->callMethod(ServerBus::StopMethod)
            .onInterface(ServerBus::GatewayInterface)
            .withTimeout(FBus->CallTimeout());
    });
}

int32_t TQmOvGateway::Status() {
    return Guarded(ServerBus::StatusMethod, ServerBus::GatewayPath, [&] {
        int32_t Code = 0;
        FProxy->callMethod(ServerBus::StatusMethod)
            .onInterface(ServerBus::GatewayInterface)
            .withTimeout(FBus->CallTimeout())
            .storeResultsTo(Code);
        return Code;
    });
}

std::string TQmOvGateway::ObjectByName(const std::string& Name) {
    return Guarded(ServerBus::ObjectByNameMethod, ServerBus::GatewayPath, [&] {
        sdbus::ObjectPath Path;
        FProxy->callMethod(ServerBus::ObjectByNameMethod)
            .onInterface(ServerBus::GatewayInterface)
            .withTimeout(FBus->CallTimeout())
            .withArguments(Name)
            .storeResultsTo(Path);
        // The object path is handed back as a plain string.
        return std::string(Path);
    });
}

// While the server is stopped, ObjectByName fails and the failure reaches the caller as
// EServerComponentError.
std::unique_ptr<TArbiter> TQmOvGateway::Arbiter() {
    return std::make_unique<TArbiter>(FBus, ObjectByName(ServerBus::ArbiterObjectName));
}

// Each Create opens its own connection. The client's constructor throws when no process owns the
// server's bus name, so no gateway exists without a server.
std::unique_ptr<TQmOvGateway> CoQmOvGateway::Create(std::chrono::milliseconds CallTimeout) {
    return std::make_unique<TQmOvGateway>(std::make_shared<TServerBusClient>(CallTimeout));
}

} // namespace tessaline
