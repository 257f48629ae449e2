// The records and errors shared by the client proxies of the server's
// components and by the host that exports them. Plain data; no thread contract.
#pragma once

#include "platform/Exception.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tessaline {

// A server component cannot be reached or answered with a failure: no process
// owns the bus name, the call timed out, the server went away, or it refused.
class EServerComponentError : public Exception {
public:
    using Exception::Exception;
};

// The three text event interfaces of a port component.
enum TPortEventInterface : uint8_t { peiState = 0, peiDisplay = 1, peiApplication = 2 };

// The call-started event of the Arbiter: texts are the server's 8-bit bytes.
struct TCallStartedEvent {
    int32_t Trunk = 0;
    int32_t PortNumber = 0; // from 1
    std::string Dialed;
    std::string Calling;
    std::string Forwarded;
    int32_t Reason = 0;
    int32_t Origin = 0;
};

using TPortTextHandler = std::function<void(const std::string& Text)>;

// The call events of all ports; an empty handler is skipped.
struct TCallEventHandlers {
    std::function<void(const TCallStartedEvent& Event)> OnCallStarted;
    std::function<void(int32_t PortNumber)> OnCallEnded;
};

} // namespace tessaline
