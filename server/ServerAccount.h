// The user account the local server runs as, as a source that tells its user
// id, or nothing when it cannot be told. The trace feed's sender check asks
// one (server/feed/FeedSenderCheck.h); the bus makes the one that asks the bus
// daemon first (server/bus/ServerBusAccount.h). Any thread.
#pragma once

#include <functional>
#include <optional>
#include <sys/types.h>

namespace tessaline {

class TRegistryStore;

using TServerUserSource = std::function<std::optional<uid_t>()>;

// The owner of the registry store's file: the account of the server that
// wrote it. Nothing when the file cannot be looked at.
TServerUserSource RegistryStoreOwnerSource(TRegistryStore& Store);

} // namespace tessaline
