// The holder of one packet the tool-server client sends or receives: a packet
// holder that also names the client, so that the client's packet classes reach
// the server object, the port monitor and the prompt scanner from Handle.
// Made and freed by the client around one exchange, on the thread of it.
#pragma once

#include "wire/DataPacketData.h"

namespace tessaline {

class TToolServerClient;

class TToolClientPacketData : public TDataPacketData {
public:
    // With a memory data stream of its own; a request until a header is read.
    explicit TToolClientPacketData(TToolServerClient& AClient) : Client(&AClient) {}
    // Over a received message.
    TToolClientPacketData(TToolServerClient& AClient, TByteStream& Bytes)
        : TDataPacketData(Bytes), Client(&AClient) {}

    TToolServerClient* const Client; // not owned
};

// The client of a holder handed to a client packet's Handle; a holder of
// another class raises.
TToolServerClient& ClientOf(TDataPacketData& Data);

} // namespace tessaline
