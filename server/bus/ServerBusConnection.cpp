/*
 * Opens the connection to the bus of the server's components. An address given in AddressVariable
 * is preferred over the session bus, and bus library failures become EServerComponentError naming
 * the bus name.
 */
#include "server/bus/ServerBusConnection.h"

#include "server/bus/ServerBusNames.h"
#include "server/bus/ServerComponentTypes.h"

#include <sdbus-c++/Error.h>

#include <cstdlib>

namespace tessaline::ServerBus {

std::unique_ptr<sdbus::IConnection> OpenConnection() {
    const char* Address = std::getenv(AddressVariable);
    try {
        // A variable that is set but empty counts as unset.
        if (Address != nullptr && *Address != '\0')
            return sdbus::createSessionBusConnectionWithAddress(Address);
        return sdbus::createSessionBusConnection();
    } catch (const sdbus::Error& Error) {
        throw EServerComponentError(
            Format("Cannot connect to the bus of the server component %s: %s", BusName,
                   Error.getMessage()));
    }
}

} // namespace tessaline::ServerBus
