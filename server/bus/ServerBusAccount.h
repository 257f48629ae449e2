// The user account the local server runs as, for the trace feed's sender
// check: the bus daemon tells the Unix user that owns the server's bus name;
// where no bus is reachable, or no process owns the name, the owner of the
// registry store the server writes stands for it. Any thread; each call asks
// the bus once (bounded by CallTimeout).
#pragma once

#include "server/ServerAccount.h"

#include <chrono>
#include <optional>
#include <sys/types.h>

namespace tessaline {

class TRegistryStore;

// The owner of the server's bus name; nothing when the bus cannot be reached
// or nobody owns the name.
std::optional<uid_t> ServerBusOwner(std::chrono::milliseconds CallTimeout);

// ServerBusOwner, else the owner of Store's file. Store must outlive the source.
TServerUserSource
ServerAccountSource(TRegistryStore& Store,
                    std::chrono::milliseconds CallTimeout = std::chrono::milliseconds(2000));

} // namespace tessaline
