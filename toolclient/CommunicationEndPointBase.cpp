/*
 * Implements one end of the tool link. Login runs the handshake on the borrowed socket and fixes
 * both keys. SendStream encodes each payload and writes it as one framed buffer, and ReceiveOne
 * reads, decodes and hands each incoming frame to OnIncoming. Queued packets wait in FQueue until
 * a TLinkWriter, created with the first one, drains them through FlushQueue; PopQueued keeps
 * FQueuedBytes and the list-wide PendingCount in step with the queue. Any loss of the link records
 * its first cause through NoteLinkLoss before Disconnect.
 */
#include "toolclient/CommunicationEndPointBase.h"

#include "platform/ByteOrder.h"
#include "platform/TcpClientSocket.h"
#include "toolclient/EndPointList.h"
#include "toolclient/Handshake.h"
#include "toolclient/LinkWriter.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

namespace tessaline {

namespace {

// The process's random generator, seeded from the clock and the system's
// entropy; one per thread, so drawing needs no lock.
std::mt19937& RandomGenerator() {
    thread_local std::mt19937 Generator(static_cast<unsigned>(
        std::random_device{}() ^
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())));
    return Generator;
}

} // namespace

std::string TCommunicationEndPointBase::DrawOwnKey() {
    // Each position is drawn independently and uniformly from the 25 letters 'a' to 'y' inclusive;
    // the 'a' fill only gives the string its length.
    std::uniform_int_distribution<int> Letter('a', 'y');
    std::string Key(OwnKeyLength, 'a');
    for (char& C : Key)
        C = static_cast<char>(Letter(RandomGenerator()));
    return Key;
}

// FOwnKey is declared before FEncoder, so it is set first and the encoder's key comes from the
// drawn key. Registering last means the transmit thread may call DoExtraWork from here on.
TCommunicationEndPointBase::TCommunicationEndPointBase()
    : FOwnKey(DrawOwnKey()), FEncoder(std::make_unique<TFrameEncoder>(FOwnKey)) {
    TEndPointList::Instance().Add(this);
}

TCommunicationEndPointBase::~TCommunicationEndPointBase() {
    // The writer first: it sends through this end point. A write under way
    // ends with the owner's disconnect, or at the latest at its stall limit.
    std::unique_ptr<TLinkWriter> Writer;
    {
        std::lock_guard Guard(FQueueLock);
        Writer = std::move(FWriter);
    }
    // The writer goes outside FQueueLock, because its own work (FlushQueue, PopQueued) takes that
    // lock.
    Writer.reset();
    // Remove waits while the transmit thread is running DoExtraWork on this end point, so no call
    // outlives it.
    TEndPointList::Instance().Remove(this);
    std::lock_guard Guard(FQueueLock);
    // Messages still queued are taken off the process-wide PendingCount, so it counts only
    // messages of live end points.
    TEndPointList::Instance().PendingCount.fetch_sub(static_cast<int32_t>(FQueue.size()));
}

void TCommunicationEndPointBase::SetOwnKey(std::string Key) {
    // After login the peer decodes with the key it received in the handshake, so a new encoder key
    // would no longer match it.
    if (FLoggedIn.load())
        throw ECommunicationEndPointError("The own key cannot change once logged in");
    // The new encoder is built before the lock is taken, so a concurrent Encode waits only for the
    // swap.
    auto Encoder = std::make_unique<TFrameEncoder>(Key);
    std::lock_guard Guard(FEncodeLock);
    FOwnKey = std::move(Key);
    FEncoder = std::move(Encoder);
}

bool TCommunicationEndPointBase::CheckContext(bool RaiseIfNone) {
    if (!FContext && RaiseIfNone)
        throw Exception("This operation requires that the Context be specified");
    return FContext != nullptr;
}

void TCommunicationEndPointBase::DoIncoming(int32_t Flags, TMemoryStream& Stream) {
    Stream.SetPosition(0);
    if (FOnIncoming)
        FOnIncoming(*this, Flags, Stream);
}

void TCommunicationEndPointBase::DoExtraWork() {
    // The handler is copied under the lock and run outside it, so SetOnExtraWork from another
    // thread never waits for a running call.
    TExtraWorkEvent Handler;
    {
        std::lock_guard Guard(FExtraWorkLock);
        Handler = FOnExtraWork;
    }
    if (Handler)
        Handler(*this);
}

void TCommunicationEndPointBase::SignalTransmit() {
    TEndPointList::Instance().SignalTransmit();
}

void TCommunicationEndPointBase::Disconnect() noexcept {
    try {
        if (FContext)
            FContext->Disconnect();
    } catch (...) {
        // A failing disconnect must not hide the failure that caused it.
    }
}

void TCommunicationEndPointBase::Login(bool AsServer) {
    // A repeated call returns at once, which lets ReceiveOne call Login before every frame.
    if (FLoggedIn.load())
        return;
    CheckContext(true);
    try {
        TSocketHandshakeChannel Channel(*FContext, FHandshakeTimeoutMs);
        if (AsServer) {
            TServerHandshake Server{FOwnKey, FRequireUserInfo, FUserName, FPassword, 0};
            // The challenge lies in 0 to ChallengeLimit - 1 inclusive.
            Server.Challenge =
                std::uniform_int_distribution<int32_t>(0, ChallengeLimit - 1)(RandomGenerator());
            FPeerKey = RunServerHandshake(Channel, Server);
        } else {
            FPeerKey = RunClientHandshake(Channel, {FOwnKey, FUserName, FPassword});
        }
        // The peer's key is fixed for the link: its key schedule is made once.
        FDecoder = std::make_unique<TFrameDecoder>(FPeerKey);
    } catch (...) {
        // Rethrowing with a bare throw keeps the original failure's type for the caller.
        Disconnect();
        throw;
    }
    // Stored only after FPeerKey and FDecoder are set, so a thread that sees true also sees them;
    // SendStream's wait loop is released here.
    FLoggedIn.store(true);
}

void TCommunicationEndPointBase::SendStream(int32_t Flags, TByteStream* Stream) {
    CheckContext(true);
    // A null Stream gives a header-only frame with Flags unchanged; compression and encryption
    // apply only to a payload.
    const bool Encrypt = Stream && FEncryption.load();
    const bool Compress = Stream && FCompression.load();
    // The header space is reserved first and filled once the encoded length is known, so the whole
    // frame goes out in one write.
    std::string Frame(FrameHeaderSize, '\0');
    if (Stream) {
        const int64_t Size = Stream->Size();
        std::string Payload(static_cast<size_t>(Size), '\0');
        // The caller's stream position is saved and restored, so sending does not move it.
        const int64_t Was = Stream->Position();
        Stream->SetPosition(0);
        Stream->Read(Payload.data(), Payload.size());
        Stream->SetPosition(Was);
        {
            std::lock_guard Guard(FEncodeLock);
            // The lock guards the encoder's state and SetOwnKey's swap. Encode may add
            // CompressedFlag and EncryptedFlag to the flags that go into the header.
            Flags = FEncoder->Encode(Flags, Compress, Encrypt, Payload);
        }
        Frame += Payload;
    }
    // A message may be made before the handshake ends; it waits for it, but
    // not for a link that has ended.
    while (!FLoggedIn.load()) {
        if (!FContext->Connected())
            throw ECommunicationEndPointError(
                "Cannot send: the link ended before the login completed");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const size_t Length = Frame.size() - FrameHeaderSize;
    // Checked after encoding, so a payload that compresses below LargestFramePayload is still
    // sent.
    if (Length > static_cast<size_t>(LargestFramePayload))
        throw ECommunicationEndPointError(
            Format("Cannot send a payload of %zu bytes, more than the %d a frame carries", Length,
                   LargestFramePayload));
    StoreFrameHeader(reinterpret_cast<unsigned char*>(Frame.data()), Flags,
                     static_cast<int32_t>(Length));
    // One frame at a time, so frames from different threads never interleave on the socket.
    std::lock_guard Guard(FSendLock);
    try {
        FContext->WriteWhileProgressing(Frame.data(), Frame.size(), FWriteStallLimitMs.load());
    } catch (const ESocketStalled&) {
        // The peer takes nothing more: the link is dropped, so neither this
        // writer nor any other waits on it again.
        NoteLinkLoss(std::string(LinkLossStoppedReading));
        Disconnect();
        throw ECommunicationEndPointError(std::string(LinkLossStoppedReading));
    }
}

std::string TCommunicationEndPointBase::LinkLossReason() const {
    std::lock_guard Guard(FLossLock);
    return FLossReason;
}

void TCommunicationEndPointBase::NoteLinkLoss(std::string Reason) {
    std::lock_guard Guard(FLossLock);
    if (FLossReason.empty())
        FLossReason = std::move(Reason);
}

void TCommunicationEndPointBase::SendPacket(TDataStreamBase& Data, bool Queued) {
    // An unqueued packet is written on the calling thread, which may then block for up to the
    // write stall limit.
    if (!Queued) {
        TMemoryStream Bytes;
        Data.SaveToStream(Bytes);
        Bytes.SetPosition(0);
        SendStream(PacketFlag, &Bytes);
        return;
    }
    TCommunicationQueuedItem Item;
    Item.Flags = PacketFlag;
    Data.SaveToStream(*Item.Stream);
    Item.Stream->SetPosition(0);
    const auto Size = static_cast<size_t>(Item.Stream->Size());
    std::lock_guard Guard(FQueueLock);
    // An empty queue accepts a message of any size, so one packet larger than LargestSendQueue
    // still goes out; only a backlog triggers the drop.
    if (!FQueue.empty() && FQueuedBytes + Size > LargestSendQueue) {
        NoteLinkLoss(std::string(LinkLossStoppedReading));
        Disconnect();
        throw ECommunicationEndPointError(std::string(LinkLossStoppedReading));
    }
    // Counted before the writer can take it.
    TEndPointList::Instance().PendingCount.fetch_add(1);
    FQueuedBytes += Size;
    FQueue.push_back(std::move(Item));
    // The writer is created under FQueueLock, so each end point gets one writer only.
    if (!FWriter) {
        FWriter = std::make_unique<TLinkWriter>(*this);
        FWriter->Start();
    }
    FWriter->Signal();
}

void TCommunicationEndPointBase::PopQueued() {
    FQueuedBytes -= static_cast<size_t>(FQueue.front().Stream->Size());
    FQueue.pop_front();
    TEndPointList::Instance().PendingCount.fetch_sub(1);
}

void TCommunicationEndPointBase::DropAfterFailedSend() {
    // Read before the lock. The first pass always pops; later passes pop only if the link is over.
    // With 3 queued and the link up, 1 goes and 2 remain; with it down, all 3 go.
    const bool LinkOver = !FContext || !FContext->Connected();
    std::lock_guard Guard(FQueueLock);
    for (bool First = true; !FQueue.empty() && (First || LinkOver); First = false)
        PopQueued();
}

void TCommunicationEndPointBase::FlushQueue() {
    for (;;) {
        TMemoryStream* Stream = nullptr;
        int32_t Flags = 0;
        {
            std::lock_guard Guard(FQueueLock);
            if (FQueue.empty())
                return;
            Flags = FQueue.front().Flags;
            Stream = FQueue.front().Stream.get();
        }
        // Only the writer takes items off the queue, so the head stays put
        // while it is sent outside the lock.
        SendStream(Flags, Stream);
        std::lock_guard Guard(FQueueLock);
        // Popped only after a successful send; if SendStream throws, the head stays for
        // DropAfterFailedSend.
        PopQueued();
    }
}

void TCommunicationEndPointBase::ReadAhead(size_t Wanted) {
    if (!FInBuffer)
        FInBuffer = std::make_unique<unsigned char[]>(ReceiveBufferSize);
    // An empty buffer is reset to its start, so compaction below is seldom needed.
    if (FInStart == FInEnd)
        FInStart = FInEnd = 0;
    // Compacts when the space after FInStart cannot hold Wanted. For example, with FInStart 60000,
    // FInEnd 62000 and Wanted 6000, only 5536 bytes fit, so 2000 bytes move to the front and
    // FInEnd becomes 2000.
    if (ReceiveBufferSize - FInStart < Wanted) {
        std::memmove(FInBuffer.get(), FInBuffer.get() + FInStart, FInEnd - FInStart);
        FInEnd -= FInStart;
        FInStart = 0;
    }
    while (FInEnd - FInStart < Wanted) {
        try {
            // The read asks for the whole free tail, so one read can bring several frames at once.
            FInEnd += FContext->ReadSome(FInBuffer.get() + FInEnd, ReceiveBufferSize - FInEnd, -1);
        } catch (const ESocketClosed&) {
            // The peer closed part-way through a header or payload: say how far it came.
            const size_t Have = FInEnd - FInStart;
            // A close between frames, or after this side disconnected, is rethrown unchanged.
            if (Have == 0 || !FContext->Connected())
                throw;
            throw ESocketClosed(Format("Connection to %s closed by the peer after %zu of %zu bytes",
                                       FContext->PeerName(), Have, Wanted));
        }
    }
}

void TCommunicationEndPointBase::ReadPayload(int32_t Length) {
    // Grown as the bytes arrive, so a length the peer never fills costs no memory.
    constexpr size_t Step = 64 * 1024;
    const auto Total = static_cast<size_t>(Length);
    // Bytes already read ahead are taken first.
    const size_t Ahead = std::min(Total, FInEnd - FInStart);
    FPayload.assign(reinterpret_cast<const char*>(FInBuffer.get() + FInStart), Ahead);
    FInStart += Ahead;
    size_t Done = Ahead;
    while (Done < Total) {
        // Reads go in steps of at most 64 KiB. With Total 200000 and Ahead 10000, the steps are
        // 65536, 65536 and 58928 bytes.
        const size_t Now = Total - Done < Step ? Total - Done : Step;
        FPayload.resize(Done + Now);
        (void)FContext->Read(FPayload.data() + Done, Now, -1);
        Done += Now;
    }
}

void TCommunicationEndPointBase::ReceiveOne(bool AsServer) {
    CheckContext(true);
    Login(AsServer);
    try {
        ReadAhead(FrameHeaderSize);
        const unsigned char* Header = FInBuffer.get() + FInStart;
        // The header holds the flags at offset 0 and the payload length at offset 4, both
        // big-endian.
        const int32_t Flags = LoadBigEndian<int32_t>(Header);
        const int32_t Length = LoadBigEndian<int32_t>(Header + 4);
        // The length is checked before any buffer is sized from it.
        if (Length < 0 || Length > LargestFramePayload)
            throw ECommunicationEndPointError(
                Format("Received a frame with a payload length of %d: the link is broken", Length));
        FInStart += FrameHeaderSize;
        const auto Size = static_cast<size_t>(Length);
        // A frame that fits in the receive buffer is decoded in place there; a larger one is
        // gathered in FPayload.
        if (Size <= ReceiveBufferSize) {
            ReadAhead(Size);
            unsigned char* Payload = FInBuffer.get() + FInStart;
            FInStart += Size;
            FReceived.Assign(FDecoder->Decode(Flags, Payload, Size));
        } else {
            ReadPayload(Length);
            FReceived.Assign(FDecoder->Decode(
                Flags, reinterpret_cast<unsigned char*>(FPayload.data()), FPayload.size()));
        }
        DoIncoming(Flags, FReceived);
    } catch (const std::exception& E) {
        // Still connected: the peer or its data ended the link, not this side.
        if (FContext->Connected()) {
            // A closed socket is recorded as LinkLossServerClosed; any other failure keeps its own
            // message.
            NoteLinkLoss(dynamic_cast<const ESocketClosed*>(&E) ? std::string(LinkLossServerClosed)
                                                                : std::string(E.what()));
            Disconnect();
        }
        throw;
    }
}

} // namespace tessaline
