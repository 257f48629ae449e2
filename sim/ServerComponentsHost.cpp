/*
 * Puts the simulated server's components on D-Bus with sdbus-c++. The constructor opens the
 * connection, takes the bus name and registers the gateway, the Arbiter and one object per port,
 * then starts a thread that runs the connection's event loop. Client method calls run on that
 * thread and read FStatus and the port texts under FMutex, which the owner's setters write from
 * other threads. Signals go out from the caller's thread through the stored objects, and hook
 * exceptions become bus errors. The destructor stops the loop and joins the thread before it frees
 * the objects and then the connection.
 */
#include "sim/ServerComponentsHost.h"

#include "server/bus/ServerBusConnection.h"
#include "server/bus/ServerBusNames.h"

#include <sdbus-c++/Error.h>
#include <sdbus-c++/IConnection.h>
#include <sdbus-c++/IObject.h>
#include <sdbus-c++/Types.h>

#include <utility>

namespace tessaline {

namespace {

// Port N's object path is the shared prefix followed by the decimal number, so port 3 is the
// prefix plus "3". ExportPort and the Port method both build the path here, so they always agree.
std::string PortPath(int32_t Number) {
    return ServerBus::PortPathPrefix + std::to_string(Number);
}

// Runs a hook of the owner; its failure answers the client.
void RunHook(const std::function<void()>& Hook) {
    // An empty hook makes the method succeed with no effect.
    if (!Hook)
        return;
    try {
        Hook();
    } catch (const std::exception& Error) {
        // Throwing an sdbus::Error from a method handler makes the library answer the calling
        // client with FailedError and the hook's message. Only std::exception is converted; any
        // other exception passes through unchanged.
        throw sdbus::Error(ServerBus::FailedError, Error.what());
    }
}

} // namespace

TServerComponentsHost::TServerComponentsHost(int32_t PortCount, TServerComponentsHooks Hooks,
                                             TArbiterLack Lack)
    : FHooks(std::move(Hooks)), FLack(Lack),
      FTexts(static_cast<size_t>(PortCount > 0 ? PortCount : 0)) {
    // The connection comes first because the name request and every exported object need it.
    FConnection = ServerBus::OpenConnection();
    try {
        // requestName fails when another process already owns the name, and the catch below turns
        // that into EServerComponentError.
        FConnection->requestName(ServerBus::BusName);
        ExportGateway();
        ExportArbiter();
        // Ports are numbered from 1 and pushed in that order, so port N ends up at FPorts[N-1].
        for (int32_t Number = 1; Number <= static_cast<int32_t>(FTexts.size()); ++Number)
            ExportPort(Number);
    } catch (const sdbus::Error& Error) {
        // Only sdbus::Error is rewrapped here; other exceptions leave unchanged.
        throw EServerComponentError(Format("Cannot provide the server component %s: %s",
                                           ServerBus::BusName, Error.getMessage()));
    }
    // The thread starts only after every export has succeeded. A throw above therefore leaves no
    // joinable std::thread behind for member destruction to hit.
    FLoop = std::thread([this] { ServeBus(); });
}

TServerComponentsHost::~TServerComponentsHost() {
    // A running method call (and the hook it runs) ends before the objects go.
    FConnection->leaveEventLoop();
    FLoop.join();
    // The objects are freed before the connection they were created on.
    FPorts.clear();
    FArbiter.reset();
    FGateway.reset();
    FConnection.reset();
}

void TServerComponentsHost::ServeBus() {
    // The loop throws when the bus breaks; on its own thread that would end
    // the process, so the owner hears of it instead.
    try {
        // This call blocks until the destructor's leaveEventLoop or a bus failure.
        FConnection->enterEventLoop();
    } catch (const sdbus::Error& Error) {
        // Without an OnBusLost hook, the loss is swallowed and the thread simply ends.
        if (FHooks.OnBusLost)
            FHooks.OnBusLost(Error.getMessage());
    }
}

void TServerComponentsHost::ExportGateway() {
    // Start and Stop only forward to the owner's hooks, so any check of the current state is the
    // owner's job.
    FGateway = sdbus::createObject(*FConnection, ServerBus::GatewayPath);
    FGateway->registerMethod(ServerBus::StartMethod)
        .onInterface(ServerBus::GatewayInterface)
        .implementedAs([this] { RunHook(FHooks.OnStart); });
    FGateway->registerMethod(ServerBus::StopMethod)
        .onInterface(ServerBus::GatewayInterface)
        .implementedAs([this] { RunHook(FHooks.OnStop); });
    FGateway->registerMethod(ServerBus::StatusMethod)
        .onInterface(ServerBus::GatewayInterface)
        .withOutputParamNames("Code")
        .implementedAs([this] {
            // The lock pairs with SetStatus on another thread. The code is 0 until the owner first
            // sets it.
            std::lock_guard Guard(FMutex);
            return FStatus;
        });
    FGateway->registerMethod(ServerBus::ObjectByNameMethod)
        .onInterface(ServerBus::GatewayInterface)
        .withInputParamNames("Name")
        .withOutputParamNames("Path")
        .implementedAs([this](const std::string& Name) {
            // With status 64 the call is refused with NotRunningError. With 32 (or 0, or 65) it
            // goes on to the name check.
            if (Stopped())
                throw sdbus::Error(ServerBus::NotRunningError,
                                   "The server is stopped: its objects are not available");
            // Only the Arbiter can be found by name; any other name gets UnknownObjectError, even
            // while the server runs.
            if (Name != ServerBus::ArbiterObjectName)
                throw sdbus::Error(ServerBus::UnknownObjectError, "No object named " + Name);
            // The path is wrapped as an ObjectPath so the reply carries the D-Bus object-path
            // type, not a string.
            return sdbus::ObjectPath(ServerBus::ArbiterPath);
        });
    FGateway->finishRegistration();
}

void TServerComponentsHost::ExportArbiter() {
    FArbiter = sdbus::createObject(*FConnection, ServerBus::ArbiterPath);
    // The lack picks which half is left out: Arbiter drops the call-event signals, ArbiterAdmin
    // drops PortCount and Port, and None keeps both.
    if (FLack != TArbiterLack::ArbiterAdmin)
        ExportArbiterAdmin();
    if (FLack != TArbiterLack::Arbiter) {
        // The signature's order and types (two integers, three byte arrays, two integers) must
        // match the arguments that EmitCallStarted sends.
        FArbiter->registerSignal(ServerBus::CallStartedSignal)
            .onInterface(ServerBus::CallEventsInterface)
            .withParameters<int32_t, int32_t, std::vector<uint8_t>, std::vector<uint8_t>,
                            std::vector<uint8_t>, int32_t, int32_t>(
                "Trunk", "PortNumber", "Dialed", "Calling", "Forwarded", "Reason", "Origin");
        FArbiter->registerSignal(ServerBus::CallEndedSignal)
            .onInterface(ServerBus::CallEventsInterface)
            .withParameters<int32_t>("PortNumber");
    }
    FArbiter->finishRegistration();
}

bool TServerComponentsHost::Stopped() {
    std::lock_guard Guard(FMutex);
    // Only 64 and 255 count as stopped. With 65 (stopping) or 0 (never set), ObjectByName still
    // answers.
    return FStatus == 64 || FStatus == 255;
}

void TServerComponentsHost::ExportArbiterAdmin() {
    FArbiter->registerMethod(ServerBus::PortCountMethod)
        .onInterface(ServerBus::ArbiterAdminInterface)
        .withOutputParamNames("Count")
        .implementedAs([this] { return static_cast<int32_t>(FTexts.size()); });
    FArbiter->registerMethod(ServerBus::PortMethod)
        .onInterface(ServerBus::ArbiterAdminInterface)
        .withInputParamNames("Number")
        .withOutputParamNames("Path")
        .implementedAs([this](int32_t Number) {
            // PortIndex is called only for its range check. With 4 ports, a request for port 0 or
            // port 5 answers the client with InvalidPortError.
            PortIndex(Number);
            return sdbus::ObjectPath(PortPath(Number));
        });
}

void TServerComponentsHost::ExportPort(int32_t Number) {
    // Each text method captures its port's Number and differs from the others only in the member
    // pointer it passes to PortText.
    auto Port = sdbus::createObject(*FConnection, PortPath(Number));
    Port->registerMethod(ServerBus::ApplicationTextMethod)
        .onInterface(ServerBus::PortInterface)
        .withOutputParamNames("Text")
        .implementedAs([this, Number] { return PortText(Number, &TPortTexts::Application); });
    Port->registerMethod(ServerBus::DisplayTextMethod)
        .onInterface(ServerBus::PortInterface)
        .withOutputParamNames("Text")
        .implementedAs([this, Number] { return PortText(Number, &TPortTexts::Display); });
    Port->registerMethod(ServerBus::StateTextMethod)
        .onInterface(ServerBus::PortInterface)
        .withOutputParamNames("Text")
        .implementedAs([this, Number] { return PortText(Number, &TPortTexts::State); });
    // The same signal name is registered on three interfaces, so EmitText tells the kinds of text
    // apart by the interface it picks.
    for (const char* Interface :
         {ServerBus::StateEventsInterface, ServerBus::DisplayEventsInterface,
          ServerBus::ApplicationEventsInterface})
        Port->registerSignal(ServerBus::TextSignal)
            .onInterface(Interface)
            .withParameters<std::vector<uint8_t>>("Text");
    Port->finishRegistration();
    FPorts.push_back(std::move(Port));
}

size_t TServerComponentsHost::PortIndex(int32_t Number) const {
    // With 4 ports, Number 4 gives index 3, and 0 or 5 throws. The error is an sdbus::Error so
    // that bus handlers pass it straight to the client, while the owner's calls rewrap it.
    if (Number < 1 || Number > static_cast<int32_t>(FTexts.size()))
        throw sdbus::Error(ServerBus::InvalidPortError,
                           Format("There is no port %d (the ports are 1 to %d)", Number,
                                  static_cast<int32_t>(FTexts.size())));
    return static_cast<size_t>(Number - 1);
}

std::vector<uint8_t> TServerComponentsHost::PortText(int32_t Number,
                                                     std::string TPortTexts::*Field) {
    // The range check runs before the lock because it only reads FTexts' fixed size.
    const size_t Index = PortIndex(Number);
    std::lock_guard Guard(FMutex);
    // The bytes are made with the lock held, so a concurrent setter cannot change the text halfway
    // through.
    return ServerBus::TextBytes(FTexts[Index].*Field);
}

void TServerComponentsHost::SetPortText(int32_t Number, std::string TPortTexts::*Field,
                                        const std::string& Text) {
    size_t Index = 0;
    try {
        // If PortIndex throws, the function leaves through the rethrow, so the write below only
        // ever uses a checked index.
        Index = PortIndex(Number);
    } catch (const sdbus::Error& Error) {
        // Rewrapped because the setters are the owner's calls, not bus handlers, and the header
        // promises EServerComponentError.
        throw EServerComponentError(Error.getMessage());
    }
    std::lock_guard Guard(FMutex);
    FTexts[Index].*Field = Text;
}

void TServerComponentsHost::SetStatus(int32_t Code) {
    std::lock_guard Guard(FMutex);
    // Any code is accepted; Stopped and the Status method read it.
    FStatus = Code;
}

void TServerComponentsHost::SetApplicationText(int32_t Number, const std::string& Text) {
    SetPortText(Number, &TPortTexts::Application, Text);
}
void TServerComponentsHost::SetDisplayText(int32_t Number, const std::string& Text) {
    SetPortText(Number, &TPortTexts::Display, Text);
}
void TServerComponentsHost::SetStateText(int32_t Number, const std::string& Text) {
    SetPortText(Number, &TPortTexts::State, Text);
}

void TServerComponentsHost::EmitText(int32_t Number, TPortEventInterface Interface,
                                     const std::string& Text) {
    // Any interface value other than peiState and peiDisplay picks the application events
    // interface.
    const char* Name = Interface == peiState     ? ServerBus::StateEventsInterface
                       : Interface == peiDisplay ? ServerBus::DisplayEventsInterface
                                                 : ServerBus::ApplicationEventsInterface;
    try {
        // PortIndex's InvalidPortError is caught below too, so an out-of-range number reaches the
        // caller as EServerComponentError. FMutex is not taken for the send.
        FPorts[PortIndex(Number)]
            ->emitSignal(ServerBus::TextSignal)
            .onInterface(Name)
            .withArguments(ServerBus::TextBytes(Text));
    } catch (const sdbus::Error& Error) {
        throw EServerComponentError(Error.getMessage());
    }
}

void TServerComponentsHost::EmitCallStarted(const TCallStartedEvent& Event) {
    try {
        // The arguments follow the order and types registered in ExportArbiter.
        FArbiter->emitSignal(ServerBus::CallStartedSignal)
            .onInterface(ServerBus::CallEventsInterface)
            .withArguments(Event.Trunk, Event.PortNumber, ServerBus::TextBytes(Event.Dialed),
                           ServerBus::TextBytes(Event.Calling),
                           ServerBus::TextBytes(Event.Forwarded), Event.Reason, Event.Origin);
    } catch (const sdbus::Error& Error) {
        throw EServerComponentError(Error.getMessage());
    }
}

// PortNumber is sent as given; unlike EmitText, there is no range check.
void TServerComponentsHost::EmitCallEnded(int32_t PortNumber) {
    try {
        FArbiter->emitSignal(ServerBus::CallEndedSignal)
            .onInterface(ServerBus::CallEventsInterface)
            .withArguments(PortNumber);
    } catch (const sdbus::Error& Error) {
        throw EServerComponentError(Error.getMessage());
    }
}

} // namespace tessaline
