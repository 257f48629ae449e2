// The end point of a tool-server link: runs the login handshake over a
// borrowed TCP connection (as client or as server), then carries packets as
// message frames, compressed and encrypted as its switches say, and hands each
// received message to OnIncoming.
// Every write to the socket has a stall limit (WriteStallLimitMs): a peer that
// takes no byte for that long has stopped reading, and the link is dropped
// with that reason. Queued messages go out on the end point's own writer
// thread, so the thread that queues never waits on the network.
// Thread contract: SendStream/SendPacket from any thread; Login and ReceiveOne
// from one thread at a time; set handlers, keys, user and switches before the
// link runs. Owned by its client (or the simulated server's connection); the
// socket is borrowed and must outlive it. The destructor waits until the
// transmit thread has finished with it, so the owner must first release
// whatever OnExtraWork may wait for (close its main-thread gate).
// Lock order: FQueueLock is never held while sending; FEncodeLock and FSendLock
// are taken one after the other, never nested.
#pragma once

#include "toolclient/CommunicationEndPointErrors.h"
#include "toolclient/FrameCodec.h"
#include "toolclient/ToolLinkConstants.h"
#include "wire/ByteStream.h"
#include "wire/DataStreamBase.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace tessaline {

class TTcpClientSocket;
class TLinkWriter;

// One message waiting in an end point's queue for the transmit thread.
struct TCommunicationQueuedItem {
    int32_t Flags = 0;
    std::unique_ptr<TMemoryStream> Stream = std::make_unique<TMemoryStream>();
};

class TCommunicationEndPointBase {
public:
    // Called for every received message; Stream is rewound and valid during the call.
    using TIncomingEvent = std::function<void(TCommunicationEndPointBase& Sender, int32_t Flags,
                                              TMemoryStream& Stream)>;
    // Called by the transmit thread about once a second and whenever it is signalled.
    using TExtraWorkEvent = std::function<void(TCommunicationEndPointBase& Sender)>;

    // Draws OwnKey and joins the process-wide list of end points.
    TCommunicationEndPointBase();
    virtual ~TCommunicationEndPointBase();
    TCommunicationEndPointBase(const TCommunicationEndPointBase&) = delete;
    TCommunicationEndPointBase& operator=(const TCommunicationEndPointBase&) = delete;

    // Whether Context is set; without it and with RaiseIfNone, raises.
    virtual bool CheckContext(bool RaiseIfNone);
    // Calls OnIncoming with Stream rewound.
    virtual void DoIncoming(int32_t Flags, TMemoryStream& Stream);
    // Transforms and writes one message; Stream may be null (no payload).
    // Waits until the handshake has completed; raises if the link ends first.
    virtual void SendStream(int32_t Flags, TByteStream* Stream);
    virtual void DoExtraWork();
    // Runs the handshake once, as server or as client; on failure disconnects
    // Context and raises the first failure.
    virtual void Login(bool AsServer);
    // Login, then reads, restores and delivers one message; on failure
    // disconnects Context and raises.
    virtual void ReceiveOne(bool AsServer);
    // Bytes of the link were read ahead and not yet taken: the next
    // ReceiveOne may find its frame without waiting for the socket.
    bool ReadAheadPending() const { return FInStart != FInEnd; }
    // Wakes the process-wide transmit thread.
    virtual void SignalTransmit();
    // Sends Data's whole content as a packet at once, or queues it for the
    // end point's writer thread. A queue already holding LargestSendQueue
    // bytes means the peer is not reading: the link is dropped ("the server
    // stopped reading") and this raises.
    virtual void SendPacket(TDataStreamBase& Data, bool Queued = false);

    // Sends every queued message in order (the writer thread); a failed send
    // leaves its message at the head and raises.
    void FlushQueue();
    // After a failed FlushQueue: the message that failed goes, and with a link
    // that has ended, everything queued behind it.
    void DropAfterFailedSend();
    // Why the link ended, as the end point saw it: "the server stopped
    // reading", "the server closed the link", or the error that broke it;
    // empty while it lasts or when this side closed it.
    std::string LinkLossReason() const;
    // Records Reason unless a reason is known already (the first cause wins).
    void NoteLinkLoss(std::string Reason);

    TTcpClientSocket* Context() const { return FContext; }
    void SetContext(TTcpClientSocket* Socket) { FContext = Socket; }
    bool Compression() const { return FCompression.load(); }
    void SetCompression(bool Value) { FCompression.store(Value); }
    bool Encryption() const { return FEncryption.load(); }
    void SetEncryption(bool Value) { FEncryption.store(Value); }
    bool LoggedIn() const { return FLoggedIn.load(); }
    bool RequireUserInfo() const { return FRequireUserInfo; }
    void SetRequireUserInfo(bool Value) { FRequireUserInfo = Value; }
    const std::string& OwnKey() const { return FOwnKey; }
    // Replaces the drawn key (before Login only), for a side that must be reproducible.
    void SetOwnKey(std::string Key);
    // The other side's key, once logged in.
    const std::string& PeerKey() const { return FPeerKey; }
    const std::string& UserName() const { return FUserName; }
    void SetUserName(std::string Value) { FUserName = std::move(Value); }
    const std::string& Password() const { return FPassword; }
    void SetPassword(std::string Value) { FPassword = std::move(Value); }
    // The read time-out of the handshake; shortened only by tests.
    void SetHandshakeTimeout(int Ms) { FHandshakeTimeoutMs = Ms; }
    // The stall limit of writes; shortened only by tests.
    void SetWriteStallLimit(int Ms) { FWriteStallLimitMs.store(Ms); }
    void SetOnIncoming(TIncomingEvent Handler) { FOnIncoming = std::move(Handler); }
    // Under a lock: the transmit thread serves the end point from the moment it exists.
    void SetOnExtraWork(TExtraWorkEvent Handler) {
        std::lock_guard Guard(FExtraWorkLock);
        FOnExtraWork = std::move(Handler);
    }

    // A fresh own key: OwnKeyLength letters from a to y.
    static std::string DrawOwnKey();

private:
    // Makes Wanted bytes (at most ReceiveBufferSize) of the link lie in the
    // receive buffer from FInStart on, reading as much as has arrived.
    void ReadAhead(size_t Wanted);
    // Reads the payload of a frame too large for the receive buffer into
    // FPayload, growing it only as bytes arrive.
    void ReadPayload(int32_t Length);
    // Takes the head off the queue, with its counts; under FQueueLock.
    void PopQueued();
    void Disconnect() noexcept;

    TTcpClientSocket* FContext = nullptr;
    std::atomic<bool> FCompression{false};
    std::atomic<bool> FEncryption{true};
    std::atomic<bool> FLoggedIn{false};
    bool FRequireUserInfo = true;
    std::string FOwnKey;
    std::string FPeerKey;
    std::string FUserName{DefaultUserWord};
    std::string FPassword{DefaultUserWord};
    int FHandshakeTimeoutMs = HandshakeReadTimeoutMs;
    std::atomic<int> FWriteStallLimitMs{WriteStallLimitMs};
    mutable std::mutex FLossLock; // guards FLossReason
    std::string FLossReason;
    TIncomingEvent FOnIncoming;
    std::mutex FExtraWorkLock; // guards FOnExtraWork; never held while it runs
    TExtraWorkEvent FOnExtraWork;

    std::mutex FEncodeLock; // guards FEncoder
    std::unique_ptr<TFrameEncoder> FEncoder;
    std::mutex FSendLock;  // held while one frame is written
    std::mutex FQueueLock; // guards FQueue and FWriter's creation
    std::deque<TCommunicationQueuedItem> FQueue;
    size_t FQueuedBytes = 0;              // of FQueue, at most LargestSendQueue
    std::unique_ptr<TLinkWriter> FWriter; // started by the first queued message

    // Receiving side: the listen thread's alone.
    std::unique_ptr<TFrameDecoder> FDecoder;
    std::string FPayload;
    TMemoryStream FReceived;
    // Bytes read from the link and not yet taken, from FInStart to FInEnd:
    // one read of the socket brings as many frames as have arrived, and a
    // frame that lies in it whole is restored in place.
    static constexpr size_t ReceiveBufferSize = 64 * 1024;
    std::unique_ptr<unsigned char[]> FInBuffer;
    size_t FInStart = 0;
    size_t FInEnd = 0;
};

} // namespace tessaline
