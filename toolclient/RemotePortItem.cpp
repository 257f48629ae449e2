#include "toolclient/RemotePortItem.h"

#include "core/PortMonitorBase.h"
#include "toolclient/ClientBase.h"
#include "toolclient/ToolClientPacketData.h"
#include "toolclient/ToolClientPackets.h"
#include "toolclient/ToolServerClient.h"

#include <memory>

namespace tessaline {

namespace {

// The request Refresh sends: the port's settings and texts, asked for.
void AskForPort(TToolServerClient& Client, TCDPPortMonitorPort& Packet, const std::string& Name,
                bool Apply) {
    Packet.PortID = Name;
    Packet.Query = true;
    Client.SendRequest(Packet, true, Apply, WaitDefaultTimeout);
}

} // namespace

void TRemotePortItem::ApplyMessageKind(TPortMessageKind Kind, bool On) {
    // While an answer is applied, SetMessageKinds records the server's kinds
    // itself once its walk is done, so there is nothing to add here.
    TCustomPortItem::ApplyMessageKind(Kind, On);
    if (FApplyingServerState)
        return;
    // A change of an enabled port's kinds is the user's choice, which its
    // caller records once the walk is done: the answer brings the texts, and
    // the kinds stay as chosen. While the port is being enabled, the
    // server's kinds are taken, as Refresh takes them.
    {
        TPortLockGuard Guard(*this);
        FServerKindsCount = !GetEnabled();
    }
    AskServer();
}

void TRemotePortItem::Refresh() {
    TCustomPortItem::Refresh();
    {
        TPortLockGuard Guard(*this);
        FServerKindsCount = true;
    }
    AskServer();
}

void TRemotePortItem::AskServer() {
    TCustomPortMonitor* const Owner = GetMonitor();
    if (!Owner) {
        TCDPPortMonitorPort Packet;
        AskForPort(FClient, Packet, GetPortName(), true);
        return;
    }
    // Off the main thread: a server that answers slowly, or not at all, must
    // not hold the window. The answer is taken on the main thread, where the
    // port's texts live; the port is found again by name, since it is only
    // the monitor that outlives the command.
    TToolServerClient& Client = FClient;
    const std::string Name = GetPortName();
    auto Answer = std::make_shared<TCDPPortMonitorPort>();
    Owner->RunSourceCommand(
        PortCommandKey(Name),
        [&Client, Owner, Answer, Name] {
            try {
                AskForPort(Client, *Answer, Name, false);
            } catch (const EClientTimeout& Timeout) {
                // A server that stopped answering is not asked for every
                // other waiting port too; each costs the full time-out.
                Owner->FailWaitingSourceCommands(Timeout.what());
                throw;
            }
        },
        [&Client, Answer](const std::string* Error, bool) {
            if (Error)
                return;
            TToolClientPacketData Data(Client);
            Answer->Handle(Data);
        });
}

void TRemotePortItem::ApplyServerState(TPortMessageKinds Kinds, const std::string& MsgApp,
                                       const std::string& MsgConv, const std::string& MsgDisplay) {
    Lock();
    FApplyingServerState = true;
    try {
        SetMessageKinds(FServerKindsCount ? Kinds : GetMessageKinds());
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
