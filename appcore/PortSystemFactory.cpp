// The application's way of making systems.
#include "appcore/PortSystemFactory.h"

#include "appcore/PortSystemRemote.h"
#include "platform/RegistryLocation.h"
#include "platform/RegistryStore.h"
#include "server/feed/TolvaUDPPortMonitor.h"

namespace tessaline {

// Keeps its own copy of the parts and a reference to the dispatcher, which each system it makes is
// given.
TDefaultPortSystemFactory::TDefaultPortSystemFactory(TLocalSystemParts Parts,
                                                     TMainThreadDispatcher& Dispatcher)
    : FParts(std::move(Parts)), FDispatcher(Dispatcher) {}

// An empty RegistryFileName means the default store. Any std::exception from opening the store or
// from the check counts as no feed.
bool TDefaultPortSystemFactory::LocalFeedAvailable() {
    try {
        TRegistryStore Store(FParts.RegistryFileName.empty() ? RegistryFileName()
                                                             : FParts.RegistryFileName);
        return TTolvaUDPPortMonitor::Available(Store);
    } catch (const std::exception&) {
        return false;
    }
}

// Each call makes a new system from the same parts, and whatever its constructor raises reaches
// the caller.
std::unique_ptr<TPortSystem> TDefaultPortSystemFactory::CreateLocalUDP() {
    return std::make_unique<TPortSystemLocalUDP>(FParts, FDispatcher);
}

std::unique_ptr<TPortSystem> TDefaultPortSystemFactory::CreateLocal() {
    return std::make_unique<TPortSystemLocal>(FParts, FDispatcher);
}

// The remote kind is given only the dispatcher, none of the local parts.
std::unique_ptr<TPortSystem> TDefaultPortSystemFactory::CreateRemote() {
    return std::make_unique<TPortSystemRemote>(FDispatcher);
}

} // namespace tessaline
