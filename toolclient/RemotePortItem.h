// TRemotePortItem: one port of a remote server. A local change of its message
// kinds is not sent to the server as a change: the item asks the server for
// the port's settings and takes its answer (kinds and the three last texts).
// A change of kinds asks through the monitor's source commands: off the main
// thread with pedSynchronized delivery, the answer applied on the main thread
// (which owns the last texts), one waiting request per port however many
// changes come meanwhile.
// Thread contract: as TCustomPortItem; Refresh makes its request and applies
// the answer on the calling thread, the one that receives the events.
#pragma once

#include "core/PortItemBase.h"

namespace tessaline {

class TToolServerClient;

class TRemotePortItem : public TCustomPortItem {
public:
    explicit TRemotePortItem(TToolServerClient& Client) : FClient(Client) {}

    // While the server's answer is applied the kinds are only recorded (the
    // base records them); otherwise the port's settings are asked for, in the
    // background (see above).
    void ApplyMessageKind(TPortMessageKind Kind, bool On) override;
    // Asks the server for the port's settings and texts and applies the answer.
    void Refresh() override;

    // Applies a "Tolva.PortMonitor.Port" answer: the kinds it names and its
    // three texts, under the port's lock, without asking the server again.
    void ApplyServerState(TPortMessageKinds Kinds, const std::string& MsgApp,
                          const std::string& MsgConv, const std::string& MsgDisplay);

    bool ApplyingServerState() const { return FApplyingServerState; }
    TToolServerClient& Client() const { return FClient; }

private:
    bool FApplyingServerState = false; // guarded by the port's lock
    TToolServerClient& FClient;        // not owned
};

} // namespace tessaline
