#include "server/bus/ServerBusClient.h"

#include "server/bus/ServerBusConnection.h"
#include "server/bus/ServerBusNames.h"
#include "server/bus/ServerComponentTypes.h"

#include <sdbus-c++/Error.h>
#include <sdbus-c++/IProxy.h>

namespace tessaline {

namespace {
// Set while the loop thread runs one of our handlers, so that a handler that
// unsubscribes itself does not free the handler it is running in.
thread_local bool InsideBusEvent = false;
} // namespace

TServerBusClient::TServerBusClient(std::chrono::milliseconds CallTimeout)
    : FCallTimeout(CallTimeout), FConnection(ServerBus::OpenConnection()) {
    // Calls the bus library makes for us (adding a match) are bounded too.
    FConnection->setMethodCallTimeout(FCallTimeout);
    bool Owned = false;
    try {
        auto Daemon =
            sdbus::createProxy(*FConnection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        Daemon->callMethod("NameHasOwner")
            .onInterface("org.freedesktop.DBus")
            .withTimeout(FCallTimeout)
            .withArguments(std::string(ServerBus::BusName))
            .storeResultsTo(Owned);
    } catch (const sdbus::Error& Error) {
        throw EServerComponentError(Format("The server component %s cannot be reached: %s",
                                           ServerBus::BusName, Error.getMessage()));
    }
    if (!Owned)
        throw EServerComponentError(
            Format("The server component %s is not available: no process owns its bus name",
                   ServerBus::BusName));
    FConnection->enterEventLoopAsync();
}

TServerBusClient::~TServerBusClient() {
    // Joins the loop thread first, so no handler runs while the matches go.
    FConnection->leaveEventLoop();
    FSubscriptions.clear();
    FRetired.clear();
}

uint32_t TServerBusClient::Subscribe(const std::string& Path, const char* Interface,
                                     TSignalHandler Handler) {
    auto Open = std::make_shared<std::atomic<bool>>(true);
    const std::string Rule = std::string("type='signal',sender='") + ServerBus::BusName +
                             "',path='" + Path + "',interface='" + Interface + "'";
    sdbus::Slot Match;
    try {
        Match = FConnection->addMatch(Rule,
                                      [Open, Handler = std::move(Handler)](sdbus::Message& Signal) {
                                          if (!Open->load())
                                              return;
                                          InsideBusEvent = true;
                                          try {
                                              Handler(Signal);
                                          } catch (...) {
                                              // The server cannot be told: a signal has no answer.
                                          }
                                          InsideBusEvent = false;
                                      });
    } catch (const sdbus::Error& Error) {
        throw EServerComponentError(
            Format("Cannot subscribe to %s of %s: %s", Interface, Path, Error.getMessage()));
    }
    std::lock_guard Guard(FMutex);
    const uint32_t Cookie = FNextCookie++;
    if (FNextCookie == 0)
        FNextCookie = 1;
    FSubscriptions.emplace(Cookie, TSubscription{std::move(Open), std::move(Match)});
    return Cookie;
}

void TServerBusClient::Unsubscribe(uint32_t Cookie) {
    TSubscription Subscription;
    {
        std::lock_guard Guard(FMutex);
        auto Found = FSubscriptions.find(Cookie);
        if (Found == FSubscriptions.end())
            throw EServerComponentError(Format("No subscription with cookie %u", Cookie));
        Subscription = std::move(Found->second);
        FSubscriptions.erase(Found);
    }
    Subscription.Open->store(false);
    if (InsideBusEvent) {
        std::lock_guard Guard(FMutex);
        FRetired.push_back(std::move(Subscription.Match));
        return;
    }
    // The bus library dispatches an event under its connection lock, which
    // releasing the match also takes: an event of this match that is running
    // ends before the release returns.
    Subscription.Match.reset();
}

} // namespace tessaline
