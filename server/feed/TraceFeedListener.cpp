// TTraceFeedListener: receive, parse, offer to the jitter buffer.
#include "server/feed/TraceFeedListener.h"

#include "platform/DateTime.h"
#include "platform/DebugOutput.h"
#include "platform/SocketError.h"
#include "server/feed/TraceFeedDatagram.h"

#include <exception>
#include <string>
#include <string_view>
#include <variant>

namespace tessaline {

TTraceFeedListener::TTraceFeedListener(TUdpSocket& Socket, TJitterBuffer& Buffer,
                                       TFeedSenderCheck& SenderCheck)
    : TThread(ThreadName), FSocket(Socket), FBuffer(Buffer), FSenderCheck(SenderCheck),
      // One byte more than a datagram can hold, so an oversized one shows.
      FReceived(MaxTraceDatagramSize + 1) {}

TTraceFeedListener::~TTraceFeedListener() {
    TerminateAndWait();
}

void TTraceFeedListener::Execute() {
    while (!Terminated()) {
        try {
            // Without limit: closing the socket ends the wait at once.
            const auto Received = FSocket.Receive(FReceived.data(), FReceived.size(), -1);
            if (Received)
                Offer(*Received);
        } catch (const ESocketClosed&) {
            return;
        } catch (const std::exception& E) {
            // One bad datagram must not end the feed.
            OutputDebugLine(std::string("UDP trace feed: ") + E.what());
        }
    }
}

void TTraceFeedListener::Offer(const TDatagram& Received) {
    if (!FSenderCheck.Accept(Received.SenderHost, Received.SenderPort))
        return;
    auto Parsed = ParseTraceDatagram(std::string_view(FReceived.data(), Received.Size));
    if (Received.Truncated)
        Parsed = TTraceDatagramFault::TooLarge;
    if (const auto* Fault = std::get_if<TTraceDatagramFault>(&Parsed)) {
        OutputDebugLine(std::string("UDP trace feed: datagram dropped: ") +
                        TraceDatagramFaultText(*Fault));
        return;
    }
    auto& Datagram = std::get<TTraceDatagram>(Parsed);
    const int64_t Sequence = Datagram.Sequence;
    FBuffer.Add(MakeTraceFeedJitterData(FBuffer, std::move(Datagram)), Now(), Sequence);
}

} // namespace tessaline
