// TTraceFeedListener: the UDP trace feed's listener thread. It receives each
// datagram, parses it and offers it to the jitter buffer, all on this thread,
// so the user interface does no work per datagram. A datagram the sender check
// refuses is dropped before it is parsed (the check counts it); malformed
// datagrams are dropped with a debug line naming the reason.
// Threads: Execute on its own thread ("UDPListener"); the socket's Close, from
// any thread, ends it at once. The socket, the buffer and the check must
// outlive it.
#pragma once

#include "platform/Thread.h"
#include "platform/UdpSocket.h"
#include "server/JitterBuffer.h"
#include "server/feed/FeedSenderCheck.h"

#include <vector>

namespace tessaline {

class TTraceFeedListener final : public TThread {
public:
    static constexpr const char* ThreadName = "UDPListener";

    TTraceFeedListener(TUdpSocket& Socket, TJitterBuffer& Buffer, TFeedSenderCheck& SenderCheck);
    ~TTraceFeedListener() override;

protected:
    void Execute() override;

private:
    void Offer(const TDatagram& Received);

    TUdpSocket& FSocket;            // not owned
    TJitterBuffer& FBuffer;         // not owned
    TFeedSenderCheck& FSenderCheck; // not owned
    std::vector<char> FReceived;
};

} // namespace tessaline
