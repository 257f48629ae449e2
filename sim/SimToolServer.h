// The simulated tool server: listens on a loopback address, accepts clients
// (one TSimToolSession each, with its own receive and send threads), and runs
// the traffic and state thread whose events and state changes it hands to
// every session. Also owns the server model and the prompt folder.
// Threads: the accept thread ("SimAccept": accepts, and frees sessions whose
// link has ended), the traffic thread, two per session.
// Thread contract: Stop, Restart and the queries from any thread; Start and
// Shutdown (also run by the destructor) from the owner's thread.
// Locks: FSessionsLock guards the session list only; sessions are called from
// a snapshot taken under it, never under it.
#pragma once

#include "platform/TcpListenSocket.h"
#include "server/DisplayTextDecoder.h"
#include "sim/SimPromptFolder.h"
#include "sim/SimServerModel.h"
#include "sim/SimTrafficThread.h"
#include "sim/TrafficModel.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tessaline {

class TSimToolSession;

struct TSimServerSettings {
    std::string ListenHost = "127.0.0.1";
    uint16_t ListenPort = 0; // 0: a free port, see Port()
    std::string UserName = "tolva";
    std::string Password = "tolva";
    int32_t PortCount = 8;
    double EventsPerSecond = 5;
    uint64_t Seed = 1;
    std::string PromptFolder; // empty: a temporary folder, removed at the end
    // Traffic as fast as it can be made instead of at EventsPerSecond, whose
    // spacing the events' times keep (see TSimTrafficThread); for measuring a
    // client's throughput. Clients that cannot keep up lose notifications, as
    // DroppedNotifications counts.
    bool Blast = false;
    // Also given every event of the traffic, on the traffic thread after the
    // sessions have it: the local server side's feed, beside the tool server.
    std::function<void(int32_t PortIndex, const TPortMonitorEvent& Event)> OnPortEvent;
    // Also given every new state, on the traffic thread after the sessions.
    std::function<void(TTolvaState State)> OnStateChange;
};

// The texts of the simulated server's display-string module, as the tool
// server shows display references to its tools.
TDisplayStringLookup TrafficDisplayLookup();

class TSimToolServer {
public:
    // Writes the prompt folder and listens; raises ESocketError when it
    // cannot listen, Exception for bad settings or an unwritable folder.
    explicit TSimToolServer(const TSimServerSettings& Settings);
    ~TSimToolServer();
    TSimToolServer(const TSimToolServer&) = delete;
    TSimToolServer& operator=(const TSimToolServer&) = delete;

    // Starts accepting and the traffic.
    void Start();
    // Stops accepting, closes every client, stops the traffic; once.
    void Shutdown();

    // The server stops (state "Stopped", no traffic) or starts again
    // ("Starting", then "Running"); both take effect on the traffic thread.
    void Stop() { FTrafficThread.Command(TSimCommand::Stop); }
    void Restart() { FTrafficThread.Command(TSimCommand::Restart); }

    uint16_t Port() const { return FListener.Port(); }
    const std::string& Address() const { return FListener.Address(); }
    TTolvaState State() const { return FModel.State(); }
    const TSimPromptFolder& PromptFolder() const { return FPromptFolder; }
    // The traffic as it is made: the same settings give the same events.
    const TTrafficSettings& TrafficSettings() const { return FTrafficSettings; }
    // Notifications dropped for clients that did not read them in time, the
    // sessions still listed included.
    int64_t DroppedNotifications() const;
    size_t SessionCount() const;

private:
    class TAcceptThread;
    void AcceptOne();
    void FreeEndedSessions();
    std::vector<std::shared_ptr<TSimToolSession>> Sessions() const;
    void BroadcastPortEvent(int32_t PortIndex, const TPortMonitorEvent& Event);
    void BroadcastState(TTolvaState State);

    const TSimServerSettings FSettings;
    TSimPromptFolder FPromptFolder;
    const TTrafficSettings FTrafficSettings;
    TSimServerModel FModel;
    TTcpListenSocket FListener;
    // A server shows its display references as its own texts to its tools.
    TDisplayTextDecoder FDisplayDecoder;
    TSimTrafficThread FTrafficThread;
    std::unique_ptr<TAcceptThread> FAcceptThread;
    bool FShutDown = false;

    mutable std::mutex FSessionsLock;
    std::vector<std::shared_ptr<TSimToolSession>> FSessions;
    std::atomic<int64_t> FDroppedBefore{0}; // by sessions already freed
};

} // namespace tessaline
