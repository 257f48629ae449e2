// TTolvaPortMonitor: the local server's ports through the server's own
// components, when it offers no UDP trace feed. Switched on, it reaches the
// Arbiter, names the ports "1".."N" and hands each its component; the ports
// subscribe sinks for the kinds requested of them, and one call sink at the
// Arbiter serves the call kind of all ports.
//
// Threads: StartPorts, Connect and EnumeratePorts run under the monitor's
// SwitchLock on the owner's thread; UseCallSink runs where a port's source
// command runs (the monitor's command thread with pedSynchronized delivery).
// FArbiterLock and FCallSinkLock are leaves: nothing else is taken under them
// except the bus (a call, or cancelling a subscription, which waits for a
// running event; events never take either lock). Events come on the bus
// connection's thread and only post.
// Destruction: the generator stops first, then every subscription is
// cancelled, so no event reaches a port or the monitor once they go.
#pragma once

#include "server/TolvaMonitorBase.h"
#include "server/bus/TolvaLocalSources.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace tessaline {

class TTolvaMonitorCallbackCall;

struct TTolvaPortMonitorSettings {
    TTolvaArbiterSource ArbiterSource;  // empty: no gateway, no ports
    TDisplayStringLookup DisplayLookup; // empty: display messages stay as they came
    TMainThreadDispatcher* Dispatcher = nullptr;
};

class TTolvaPortMonitor : public TTolvaMonitorBase {
public:
    explicit TTolvaPortMonitor(TTolvaPortMonitorSettings Settings);
    ~TTolvaPortMonitor() override;

    // The inherited start, then no port uses the call sink, then Connect.
    void StartPorts() override;
    // Reaches the Arbiter (quietly nothing without a gateway) and enumerates
    // its ports.
    void Connect() override;
    void EnumeratePorts(int PortCount) override;
    // One more (On) or one fewer port wants call events: the first subscribes
    // the call sink at the Arbiter, the last cancels it. Raises when
    // subscribing fails; the count is then unchanged.
    virtual void UseCallSink(bool On);
    // UseCallSink, answering the life of the call sink the port now counts
    // in (or no longer does); a start of the monitor releases the sink and
    // begins a new life, in which no port counts yet.
    uint64_t ShareCallSink(bool On);
    uint64_t CallSinkLife();

    int32_t CallSinkUsers();
    bool HasCallSink();
    std::shared_ptr<TArbiter> Arbiter();

private:
    void ReleaseCallSink();
    void UseCallSinkLocked(bool On); // under FCallSinkLock

    const TTolvaArbiterSource FArbiterSource;
    std::mutex FArbiterLock; // guards FArbiter
    std::shared_ptr<TArbiter> FArbiter;
    std::mutex FCallSinkLock; // guards the three below
    std::unique_ptr<TTolvaMonitorCallbackCall> FCallSink;
    int32_t FCallSinkUsers = 0;
    uint64_t FCallSinkLife = 0;
};

} // namespace tessaline
