#include "toolclient/RemotePortItem.h"

#include "toolclient/ToolClientPackets.h"
#include "toolclient/ToolServerClient.h"

namespace tessaline {

void TRemotePortItem::ApplyMessageKind(TPortMessageKind Kind, bool On) {
    // While an answer is applied, SetMessageKinds records the server's kinds
    // itself once its walk is done, so there is nothing to add here.
    TCustomPortItem::ApplyMessageKind(Kind, On);
    if (!FApplyingServerState)
        Refresh();
}

void TRemotePortItem::Refresh() {
    TCustomPortItem::Refresh();
    TCDPPortMonitorPort Packet;
    Packet.PortID = GetPortName();
    Packet.Query = true;
    FClient.SendRequest(Packet, true, true, WaitDefaultTimeout);
}

void TRemotePortItem::ApplyServerState(TPortMessageKinds Kinds, const std::string& MsgApp,
                                       const std::string& MsgConv, const std::string& MsgDisplay) {
    Lock();
    FApplyingServerState = true;
    try {
        SetMessageKinds(Kinds);
        LastApplicationText = MsgApp;
        LastConversationText = MsgConv;
        LastDisplayText = MsgDisplay;
    } catch (...) {
        FApplyingServerState = false;
        Unlock();
        throw;
    }
    FApplyingServerState = false;
    Unlock();
}

} // namespace tessaline
