// The outgoing messages of one simulated tool-server session.
#include "sim/SimSendQueue.h"

#include "toolclient/CommunicationEndPointBase.h"
#include "toolclient/ToolLinkConstants.h"

namespace tessaline {

namespace {
// How long the writer rests when nothing wakes it; only a fallback.
constexpr int IdleWaitMs = 1000;
} // namespace

TSimSendQueue::TSimSendQueue(TCommunicationEndPointBase& EndPoint)
    : TThread("SimSessionSend"), FEndPoint(EndPoint) {}

TSimSendQueue::~TSimSendQueue() {
    TerminateAndWait();
}

bool TSimSendQueue::PostNotification(TSimPacketBytes Packet) {
    {
        std::lock_guard Guard(FLock);
        if (FNotifications >= NotificationLimit) {
            FDropped.fetch_add(1);
            return false;
        }
        FItems.push_back({std::move(Packet), false});
        ++FNotifications;
    }
    Wake();
    return true;
}

bool TSimSendQueue::PostReply(TSimPacketBytes Packet) {
    {
        std::lock_guard Guard(FLock);
        if (FReplies >= ReplyLimit)
            return false;
        FItems.push_back({std::move(Packet), true});
        ++FReplies;
    }
    Wake();
    return true;
}

void TSimSendQueue::Execute() {
    try {
        while (!Terminated()) {
            TItem Item;
            {
                std::lock_guard Guard(FLock);
                if (!FItems.empty()) {
                    Item = std::move(FItems.front());
                    FItems.pop_front();
                    --(Item.Reply ? FReplies : FNotifications);
                }
            }
            if (!Item.Packet) {
                Pause(IdleWaitMs);
                continue;
            }
            TMemoryStream Bytes(*Item.Packet);
            FEndPoint.SendStream(PacketFlag, &Bytes);
        }
    } catch (const std::exception&) {
        // The link has failed or was closed: nothing more can be sent.
    }
    FEnded.store(true);
}

} // namespace tessaline
