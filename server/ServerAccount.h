// The user account the local server runs as, as a source that tells its user
// id, or nothing when it cannot be told. The trace feed's sender check asks
// one (server/feed/FeedSenderCheck.h); the bus makes the one that asks the bus
// daemon first (server/bus/ServerBusAccount.h). Any thread.
//
// Without the bus the registry store's file stands for the server: the server
// writes it (at its start, and when it takes a registration), so its owner is
// the account of the last writer. Tessaline writes it too (its registration,
// the trace masks), and then the owner is Tessaline's own account, which must
// not become the server's. So a file owned by this process's own effective
// account is never evidence for another account: the source remembers, per
// store file and for this process, the last account other than its own that
// it saw owning the file, and answers that; until it has seen one, the
// answer is its own account (the server runs as it, or has not written the
// store since Tessaline of this account last did). The monitor looks before
// each of its own writes (ObserveRegistryStoreOwner), so a server's write
// just before Tessaline's registration is not lost.
#pragma once

#include <functional>
#include <optional>
#include <sys/types.h>

namespace tessaline {

class TRegistryStore;

using TServerUserSource = std::function<std::optional<uid_t>()>;

// The account of the server that writes Store, as above; nothing when the
// file cannot be looked at and no other account was seen owning it.
TServerUserSource RegistryStoreOwnerSource(TRegistryStore& Store);

// Looks at the owner of Store's file now, for the sources above; called
// before Tessaline writes the store.
void ObserveRegistryStoreOwner(const TRegistryStore& Store);

} // namespace tessaline
