// The simulated tool server's side of the packets: the answer to every
// request a client sends, and the notifications the server sends unasked
// (port messages and calls, state changes). A request the server does not
// know, or one it cannot read, is answered by a "GenericError" response
// with the request's ID and the reason.
// Thread contract: free functions; the context's objects guard themselves.
#pragma once

#include "core/PortMonitorEvent.h"
#include "server/TolvaTypes.h"
#include "sim/SimSendQueue.h"

#include <cstdint>
#include <string>

namespace tessaline {

class TMemoryStream;
class TSimMonitorSettings;
class TSimServerModel;

// Error codes of the answers (0 is success).
inline constexpr int64_t SimErrorUnknownRequest = 1;
inline constexpr int64_t SimErrorBadRequest = 2;
inline constexpr int64_t SimErrorUnknownName = 3; // a port or trace the server does not have

struct TSimAnswerContext {
    TSimServerModel& Model;
    TSimMonitorSettings& Monitor;   // the asking session's
    const std::string& PromptTable; // the "Update" stream's saved bytes
};

// The reply to one received message, or null when it needs none (a response
// or notification from the client). Raises when not even the header can be
// read: the link is then broken.
TSimPacketBytes AnswerMessage(TMemoryStream& Message, TSimAnswerContext& Context);

// A "Tolva.PortMonitor.Notify" notification of one port event.
TSimPacketBytes NotifyPacket(const std::string& PortName, const TPortMonitorEvent& Event);
// A "Tolva.Packets.State" notification.
TSimPacketBytes StatePacket(TTolvaState State);

} // namespace tessaline
