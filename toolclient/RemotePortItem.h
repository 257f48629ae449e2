// TRemotePortItem: one port of a remote server. A local change of its message
// kinds is not sent to the server as a change: the item asks the server for
// the port's settings and takes its answer (kinds and the three last texts).
// A change of kinds and Refresh ask through the monitor's source commands:
// off the main thread with pedSynchronized delivery, the answer applied on
// the main thread (which owns the last texts), one waiting request per port
// however many changes come meanwhile; otherwise at once on the caller's
// thread, the answer applied there and a failure raised to the caller.
// Thread contract: as TCustomPortItem.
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
    // Asks the server for the port's settings and texts and applies the
    // answer (see above).
    void Refresh() override;

    // Applies a "Tolva.PortMonitor.Port" answer: the kinds it names and its
    // three texts, under the port's lock, without asking the server again.
    // The kinds only when the last ask came from Refresh or from enabling the
    // port: after a change of an enabled port's kinds the choice stands (the
    // last choice wins, however late the answer comes).
    void ApplyServerState(TPortMessageKinds Kinds, const std::string& MsgApp,
                          const std::string& MsgConv, const std::string& MsgDisplay);

    bool ApplyingServerState() const { return FApplyingServerState; }
    TToolServerClient& Client() const { return FClient; }

private:
    // The "Tolva.PortMonitor.Port" query, as the top of this file says.
    void AskServer();

    bool FApplyingServerState = false; // guarded by the port's lock
    bool FServerKindsCount = true;     // guarded by the port's lock
    TToolServerClient& FClient;        // not owned
};

} // namespace tessaline
