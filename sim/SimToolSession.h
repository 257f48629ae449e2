// One client of the simulated tool server: its connection, the server half of
// the login handshake, the answers to its requests and the notifications it
// has asked for. Two threads per session: the receive thread reads, answers
// and posts the replies; the send queue's thread writes (see SimSendQueue.h),
// so a client that stops reading costs a bounded queue and blocks nobody.
// Thread contract: Post* and the queries from any thread; the destructor from
// any thread but the session's own (the server's accept thread or its
// shutdown): it disconnects, then waits for both threads.
#pragma once

#include "platform/TcpClientSocket.h"
#include "platform/Thread.h"
#include "sim/SimMonitorSettings.h"
#include "sim/SimSendQueue.h"
#include "toolclient/CommunicationEndPointBase.h"

#include <atomic>
#include <memory>
#include <string>

namespace tessaline {

class TSimServerModel;

class TSimToolSession {
public:
    // The model and the prompt table are borrowed and outlive the session.
    TSimToolSession(std::unique_ptr<TTcpClientSocket> Socket, const std::string& UserName,
                    const std::string& Password, TSimServerModel& Model,
                    const std::string& PromptTable);
    ~TSimToolSession();
    TSimToolSession(const TSimToolSession&) = delete;
    TSimToolSession& operator=(const TSimToolSession&) = delete;

    void Start();
    // A port event's notification, queued when this client monitors that
    // port's kind; dropped (and counted) when too many wait.
    void PostPortEvent(int32_t PortIndex, TPortMessageKind Kind, const TSimPacketBytes& Packet);
    // A state notification, for a client that has logged in.
    void PostState(const TSimPacketBytes& Packet);

    // The link has ended (the client left, failed to log in or was dropped).
    bool Ended() const { return FEnded.load(); }
    int64_t Dropped() const { return FSendQueue.Dropped(); }

private:
    class TReceiveThread;
    void Receive(const TThread& Thread);
    void Answer(TMemoryStream& Message);

    const std::unique_ptr<TTcpClientSocket> FSocket;
    TCommunicationEndPointBase FEndPoint; // borrows FSocket
    TSimServerModel& FModel;
    const std::string& FPromptTable;
    TSimMonitorSettings FMonitor;
    TSimSendQueue FSendQueue; // borrows FEndPoint
    std::unique_ptr<TReceiveThread> FReceiver;
    std::atomic<bool> FEnded{false};
};

} // namespace tessaline
