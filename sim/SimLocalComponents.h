// The simulated local server's components on the bus: owns the server's bus
// name through the components host (gateway, Arbiter, one component per port)
// and keeps them in step with the traffic: each port's current application,
// display and state texts, their events, call started and ended, and the
// gateway's status code for the server's state. A client's Start and Stop
// reach the hooks given (on the host's bus loop thread).
// Thread contract: PortEvent and SetState from one thread at a time (the
// traffic thread, or the owner's before the traffic starts).
#pragma once

#include "core/PortMonitorEvent.h"
#include "server/TolvaTypes.h"
#include "sim/ServerComponentsHost.h"

#include <cstdint>
#include <memory>

namespace tessaline {

// The gateway's status code of a state: 32 running, 33 starting, 64 stopped,
// 65 stopping, 0 otherwise.
int32_t SimStatusCode(TTolvaState State);

class TSimLocalComponents {
public:
    // Throws EServerComponentError when the bus cannot be reached or the name
    // is owned already.
    TSimLocalComponents(int32_t PortCount, TServerComponentsHooks Hooks,
                        TArbiterLack Lack = TArbiterLack::None);

    // PromptNames: whether "Prompt Name - " state texts go out now.
    void PortEvent(int32_t PortIndex, const TPortMonitorEvent& Event, bool PromptNames);
    void SetState(TTolvaState State);

private:
    std::unique_ptr<TServerComponentsHost> FHost;
};

} // namespace tessaline
