/*
 * Finds the Unix user the server runs as. The bus daemon is asked which user owns the server's bus
 * name, and when that fails, the registry store's owner is used instead.
 */
#include "server/bus/ServerBusAccount.h"

#include "server/bus/ServerBusConnection.h"
#include "server/bus/ServerBusNames.h"

#include <sdbus-c++/Error.h>
#include <sdbus-c++/IProxy.h>

#include <exception>
#include <string>

namespace tessaline {

std::optional<uid_t> ServerBusOwner(std::chrono::milliseconds CallTimeout) {
    try {
        auto Connection = ServerBus::OpenConnection();
        auto Daemon =
            sdbus::createProxy(*Connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        // The daemon answers with a 32-bit user ID, which is then widened to uid_t.
        uint32_t User = 0;
        Daemon->callMethod("GetConnectionUnixUser")
            .onInterface("org.freedesktop.DBus")
            .withTimeout(CallTimeout)
            .withArguments(std::string(ServerBus::BusName))
            .storeResultsTo(User);
        return static_cast<uid_t>(User);
    } catch (const std::exception&) {
        // No bus, or nobody owns the name: the caller falls back.
        return std::nullopt;
    }
}

TServerUserSource ServerAccountSource(TRegistryStore& Store,
                                      std::chrono::milliseconds CallTimeout) {
    // The source asks the bus again on every call, so a server that appears later is still found.
    // The store-owner source is built once, when this source is made.
    return [StoreOwner = RegistryStoreOwnerSource(Store), CallTimeout]() {
        if (auto User = ServerBusOwner(CallTimeout))
            return User;
        return StoreOwner();
    };
}

} // namespace tessaline
