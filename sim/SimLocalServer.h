// The simulated local Tolva server: an installation in a temporary root folder
// (the prompt folder under "Localize/Prompts", the display-string module
// "Localize/ENU/PortStatus.strings"), its values in the registry store
// (SimLocalRegistry.h) and, unless told not to, the UDP trace feed
// (SimTraceFeed.h) of the traffic. The traffic is its own (a traffic thread,
// when the rate is above 0) or, beside the tool server, the tool server's,
// handed in through PortEvent, so both sides show the same calls.
// Thread contract: construct, Start and Shutdown (also run by the destructor)
// on the owner's thread; PortEvent from one thread at a time (a traffic
// thread); Root and the store from any.
#pragma once

#include "core/PortMonitorEvent.h"
#include "sim/SimPromptFolder.h"
#include "sim/SimServerModel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tessaline {

class TRegistryStore;
class TSimTraceFeed;
class TSimTrafficThread;

struct TSimLocalSettings {
    int32_t PortCount = 8;
    double EventsPerSecond = 5; // 0: no traffic of its own
    uint64_t Seed = 1;
    bool OfferFeed = true;
    // Traffic comes from a traffic thread of its own; otherwise only through
    // PortEvent.
    bool OwnTraffic = true;
    std::string StoreFile; // empty: the shared store (RegistryLocation.h)
};

class TSimLocalServer {
public:
    // Writes the folder, its files and the registry values; raises Exception
    // (ERegistryError for the store) when it cannot.
    explicit TSimLocalServer(const TSimLocalSettings& Settings);
    ~TSimLocalServer();
    TSimLocalServer(const TSimLocalServer&) = delete;
    TSimLocalServer& operator=(const TSimLocalServer&) = delete;

    // Starts the traffic of its own, if any.
    void Start();
    // Stops the traffic, withdraws the offer of the feed and removes the
    // folder; once.
    void Shutdown();

    // One event of the port PortIndex, into the feed.
    void PortEvent(int32_t PortIndex, const TPortMonitorEvent& Event);

    const std::string& Root() const { return FRoot; }
    const TSimPromptFolder& PromptFolder() const { return *FPromptFolder; }
    TRegistryStore& Store() { return *FStore; }

private:
    const TSimLocalSettings FSettings;
    std::string FRoot; // ends with "/"
    std::unique_ptr<TRegistryStore> FStore;
    std::unique_ptr<TSimPromptFolder> FPromptFolder;
    TSimServerModel FModel;
    std::unique_ptr<TSimTraceFeed> FFeed;        // none without the feed
    std::unique_ptr<TSimTrafficThread> FTraffic; // none without traffic of its own
    bool FShutDown = false;
};

} // namespace tessaline
