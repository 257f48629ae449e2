// The simulated local Tolva server: an installation in a temporary root folder
// (the prompt folder under "Localize/Prompts", the display-string module
// "Localize/ENU/PortStatus.strings"), its values in the registry store
// (SimLocalRegistry.h) and, unless told not to, the UDP trace feed
// (SimTraceFeed.h) of the traffic, and, when asked, its components on the bus
// (SimLocalComponents.h) with their texts, events and the server's state. The
// traffic is its own (a traffic thread,
// when the rate is above 0) or, beside the tool server, the tool server's,
// handed in through PortEvent, so both sides show the same calls.
// Thread contract: construct, Start and Shutdown (also run by the destructor)
// on the owner's thread; PortEvent from one thread at a time (a traffic
// thread); StateChange likewise; Root and the store from any.
#pragma once

#include "core/PortMonitorEvent.h"
#include "sim/ServerComponentsHost.h"
#include "sim/SimPromptFolder.h"
#include "sim/SimServerModel.h"
#include "sim/SimTrafficThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tessaline {

class TRegistryStore;
class TSimTraceFeed;
class TSimLocalComponents;

struct TSimLocalSettings {
    int32_t PortCount = 8;
    double EventsPerSecond = 5; // 0: no traffic of its own
    uint64_t Seed = 1;
    bool OfferFeed = true;
    // How the feed carries its datagrams (its seed is Seed's); call
    // information is varied as the server varies it.
    double FeedLoss = 0;
    double FeedReorder = 0;
    double FeedDuplicate = 0;
    // The Arbiter object the components show lacks one interface.
    TArbiterLack ArbiterLack = TArbiterLack::None;
    // Traffic comes from a traffic thread of its own; otherwise only through
    // PortEvent.
    bool OwnTraffic = true;
    std::string StoreFile; // empty: the shared store (RegistryLocation.h)
    // Own the server's bus name with the gateway, Arbiter and port components.
    bool Components = false;
    // Where a client's start and stop go when the traffic is not its own (the
    // tool server's); run on the bus loop thread.
    std::function<void(TSimCommand Command)> OnCommand;
    // Told once, on the bus loop thread, when the bus under the components
    // goes away; the feed and the registry values go on without them.
    std::function<void(const std::string& Reason)> OnComponentsLost;
};

class TSimLocalServer {
public:
    // Writes the folder, its files and the registry values; raises Exception
    // (ERegistryError for the store) when it cannot. Components that cannot
    // be had (no bus, the name taken) are left out: ComponentsError says why.
    explicit TSimLocalServer(const TSimLocalSettings& Settings);
    ~TSimLocalServer();
    TSimLocalServer(const TSimLocalServer&) = delete;
    TSimLocalServer& operator=(const TSimLocalServer&) = delete;

    // Starts the traffic of its own, if any; without, the server is running
    // from here on. Beside a foreign traffic, its owner reports the first
    // state through StateChange.
    void Start();
    // Stops the traffic, withdraws the offer of the feed and removes the
    // folder; once.
    void Shutdown();

    // The server stops or starts again, as through the gateway: a stop only
    // while running, a start only while stopped. From any thread.
    void Stop() { Command(TSimCommand::Stop); }
    void Restart() { Command(TSimCommand::Restart); }

    // One event of the port PortIndex, into the feed and the components.
    void PortEvent(int32_t PortIndex, const TPortMonitorEvent& Event);
    // The traffic's server state, for the gateway's status.
    void StateChange(TTolvaState State);

    // Empty when the components run or were not asked for.
    const std::string& ComponentsError() const { return FComponentsError; }

    const std::string& Root() const { return FRoot; }
    const TSimPromptFolder& PromptFolder() const { return *FPromptFolder; }
    TRegistryStore& Store() { return *FStore; }

private:
    void Command(TSimCommand Command);

    const TSimLocalSettings FSettings;
    std::string FRoot; // ends with "/"
    std::unique_ptr<TRegistryStore> FStore;
    std::unique_ptr<TSimPromptFolder> FPromptFolder;
    TSimServerModel FModel;
    std::unique_ptr<TSimTraceFeed> FFeed;             // none without the feed
    std::unique_ptr<TSimTrafficThread> FTraffic;      // none without traffic of its own
    std::unique_ptr<TSimLocalComponents> FComponents; // none without them
    std::string FComponentsError;
    // The last state the traffic reported; read on the bus loop thread.
    std::atomic<TTolvaState> FState{tsUnknown};
    // Set when Shutdown begins: start and stop from the bus are refused.
    std::atomic<bool> FEnding{false};
    bool FShutDown = false;
};

} // namespace tessaline
