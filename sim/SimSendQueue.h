// The outgoing messages of one simulated tool-server session and the thread
// that writes them, so that a client that stops reading blocks only this
// thread, never the traffic or the other sessions. Notifications beyond
// NotificationLimit waiting are dropped and counted; replies (responses and
// state notifications) are never dropped, but more than ReplyLimit waiting
// means the client sends without reading, and the queue gives up on it.
// Thread contract: Post* from any thread; the writer thread alone sends. The
// end point is borrowed and outlives the queue; the owner disconnects the
// socket before destroying the queue, which ends a write in progress.
#pragma once

#include "platform/Thread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace tessaline {

class TCommunicationEndPointBase;

// The saved bytes of a packet's data stream, shared by every session it goes to.
using TSimPacketBytes = std::shared_ptr<const std::string>;

class TSimSendQueue final : public TThread {
public:
    static constexpr size_t NotificationLimit = 4096;
    static constexpr size_t ReplyLimit = 256;

    explicit TSimSendQueue(TCommunicationEndPointBase& EndPoint);
    ~TSimSendQueue() override;

    // False when the notification was dropped because too many wait.
    bool PostNotification(TSimPacketBytes Packet);
    // False when too many replies wait: the session should end.
    bool PostReply(TSimPacketBytes Packet);

    int64_t Dropped() const { return FDropped.load(); }
    // The writer has stopped for good (the link failed or it was told to stop).
    bool Ended() const { return FEnded.load(); }

protected:
    void Execute() override;

private:
    struct TItem {
        TSimPacketBytes Packet;
        bool Reply = false;
    };

    TCommunicationEndPointBase& FEndPoint;
    std::mutex FLock; // guards the queue and both counts
    std::deque<TItem> FItems;
    size_t FNotifications = 0;
    size_t FReplies = 0;
    std::atomic<int64_t> FDropped{0};
    std::atomic<bool> FEnded{false};
};

} // namespace tessaline
