// The writer of one end point's queued messages ("Link Writer"): each link
// writes on a thread of its own, so a server that stops reading holds up its
// own link only (until the write's stall limit ends that link), never the
// other links nor the thread that queued the message.
// Thread contract: owned by its end point, which terminates and joins it
// before anything the thread reaches is freed; Signal from any thread.
#pragma once

#include "platform/Thread.h"

namespace tessaline {

class TCommunicationEndPointBase;

class TLinkWriter final : public TThread {
public:
    explicit TLinkWriter(TCommunicationEndPointBase& EndPoint)
        : TThread("Link Writer"), FEndPoint(EndPoint) {}
    ~TLinkWriter() override { TerminateAndWait(); }
    // Messages are waiting in the queue.
    void Signal() { Wake(); }

protected:
    void Execute() override;

private:
    TCommunicationEndPointBase& FEndPoint;
};

} // namespace tessaline
