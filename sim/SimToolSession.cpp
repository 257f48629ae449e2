// One client of the simulated tool server.
#include "sim/SimToolSession.h"

#include "sim/SimServerModel.h"
#include "sim/SimToolAnswers.h"

namespace tessaline {

// Runs the session's Receive loop on a thread of its own; its destructor also terminates and
// waits, so the thread never runs past the object it belongs to.
class TSimToolSession::TReceiveThread final : public TThread {
public:
    explicit TReceiveThread(TSimToolSession& Session)
        : TThread("SimSessionRecv"), FSession(Session) {}
    ~TReceiveThread() override { TerminateAndWait(); }

protected:
    void Execute() override { FSession.Receive(*this); }

private:
    TSimToolSession& FSession;
};

// The members are built in their declared order: the endpoint exists before the send queue that
// borrows it, the monitor settings are sized to the model's port count, and the receive thread is
// made here but does nothing until Start.
TSimToolSession::TSimToolSession(std::unique_ptr<TTcpClientSocket> Socket,
                                 const std::string& UserName, const std::string& Password,
                                 TSimServerModel& Model, const std::string& PromptTable)
    : FSocket(std::move(Socket)), FModel(Model), FPromptTable(PromptTable),
      FMonitor(Model.PortCount()), FSendQueue(FEndPoint),
      FReceiver(std::make_unique<TReceiveThread>(*this)) {
    FEndPoint.SetContext(FSocket.get());
    FEndPoint.SetUserName(UserName);
    FEndPoint.SetPassword(Password);
    // Each request is answered inside ReceiveOne, on the receive thread, so answers to one client
    // are made one at a time and in the order its requests arrive.
    FEndPoint.SetOnIncoming(
        [this](TCommunicationEndPointBase&, int32_t, TMemoryStream& Message) { Answer(Message); });
}

TSimToolSession::~TSimToolSession() {
    // Ends a blocked read or write at once; both threads then leave.
    FSocket->Disconnect();
    // The receiver is waited for first because Answer posts replies to the send queue from that
    // thread; once it has ended, nothing new reaches the queue while the queue is being stopped.
    FReceiver->TerminateAndWait();
    FSendQueue.TerminateAndWait();
}

void TSimToolSession::Start() {
    // The writer runs before anything is read, so the reply to a client's first request finds a
    // thread ready to send it.
    FSendQueue.Start();
    FReceiver->Start();
}

void TSimToolSession::Receive(const TThread& Thread) {
    try {
        // The first call runs the server half of the handshake.
        while (!Thread.Terminated())
            FEndPoint.ReceiveOne(true);
    } catch (const std::exception&) {
        // The client left, failed the handshake or broke the link.
    }
    // Closing the socket here also stops the send queue's writer; FEnded is set only after that,
    // so a session seen as ended has already dropped its link.
    FSocket->Disconnect(); // the writer stops too
    FEnded.store(true);
}

void TSimToolSession::Answer(TMemoryStream& Message) {
    TSimAnswerContext Context{FModel, FMonitor, FPromptTable};
    TSimPacketBytes Reply = AnswerMessage(Message, Context);
    // An empty reply means nothing to send; a queue that refuses the reply makes this throw, which
    // ends the Receive loop and with it the client's link.
    if (Reply && !FSendQueue.PostReply(std::move(Reply)))
        throw Exception("The client sends requests without reading the answers");
}

void TSimToolSession::PostPortEvent(int32_t PortIndex, TPortMessageKind Kind,
                                    const TSimPacketBytes& Packet) {
    // Posted only for the kinds this client asked for on that port; a refused post is ignored
    // here, and the queue's Dropped count records it.
    if (FMonitor.Wants(PortIndex, Kind))
        (void)FSendQueue.PostNotification(Packet);
}

void TSimToolSession::PostState(const TSimPacketBytes& Packet) {
    // Clients still in the handshake, and sessions whose link has ended, get no state
    // notification.
    if (FEndPoint.LoggedIn() && !FEnded.load())
        (void)FSendQueue.PostReply(Packet);
}

} // namespace tessaline
