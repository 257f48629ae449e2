// The client side of a tool-server link: owns the TCP connection and the end
// point, connects and logs in, runs the listen thread, sends requests and
// waits for the response with the same ID, and hands every other message to
// OnIncoming, on the main thread when SynchronizeIncoming is set (parked and
// delivered in order by the transmit thread, so the listen thread never waits
// for a main thread that may itself wait for a response), except what
// OnListenThread takes on the listen thread.
//
// Thread contract: SetActive and SendAndWait on any one thread at a time per
// call (the main thread, or a worker that connects and asks while the main
// thread goes on delivering); the destructor on the main thread (a worker
// still inside SendAndWait is made to raise and waited for); IncomingHandler
// on the listen thread, ProcessQueuedNotification on the transmit thread.
// Nothing the main thread sends is written on it: its requests are queued for
// the link's writer thread, so a server that stops reading never holds the
// main thread. Owns socket, end point, registry and listen thread; the
// dispatcher is borrowed and outlives it.
//
// Parked messages (SynchronizeIncoming) are bounded by MaxParkedMessages and
// MaxParkedBytes. They flow to the main thread unless the main thread itself
// waits for a response of this client; a worker's wait does not hold them.
// Beyond the bound the listen thread stops reading, so the server waits in
// its socket; only while the main thread waits (and so cannot take them) does
// it read on, keeping responses and dropping what would be parked, counted in
// DroppedCount: a response behind a flood is then neither lost nor
// dead-locked.
// Locks: FResponseLock and FQueuedLock are never nested and never held while
// a handler or the main thread runs.
#pragma once

#include "platform/MainThreadDispatcher.h"
#include "platform/TcpClientSocket.h"
#include "toolclient/CommunicationEndPointBase.h"
#include "wire/DataPacketData.h"
#include "wire/DataPacketHandler.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

namespace tessaline {

class TListenThread;

// No response came before the deadline.
class EClientTimeout : public Exception {
public:
    using Exception::Exception;
};

// The waiter gave up its wait (its abandon flag was set).
class EClientWaitAbandoned : public Exception {
public:
    using Exception::Exception;
};

// The time-outs SendAndWait understands besides a count of milliseconds.
inline constexpr int SendOnly = 0;
inline constexpr int WaitWithoutLimit = -1;
inline constexpr int WaitDefaultTimeout = -2;
// How long a connect may take before it fails: an unreachable host is
// reported after this, not after the system's minutes-long default.
inline constexpr int DefaultConnectTimeoutMs = 10000;

class TClientBase {
public:
    using TIncomingEvent =
        std::function<void(TClientBase& Sender, int32_t Flags, TMemoryStream& Stream)>;
    // Offered, on the listen thread, each message that SynchronizeIncoming
    // would park for the main thread; true when it was handled there.
    using TListenThreadEvent =
        std::function<bool(TClientBase& Sender, int32_t Flags, TMemoryStream& Stream)>;

    // Dispatcher: runs synchronised deliveries; nullptr takes the process-wide one.
    explicit TClientBase(TMainThreadDispatcher* Dispatcher = nullptr);
    virtual ~TClientBase();
    TClientBase(const TClientBase&) = delete;
    TClientBase& operator=(const TClientBase&) = delete;

    // Ends every wait for parking space (the client disconnects or is freed).
    void StopParking();
    // Puts messages back in front of the parked ones, in their order.
    void ParkInFront(std::deque<std::unique_ptr<TMemoryStream>>& Messages);
    // Delivers a batch of parked messages (the end point's extra work).
    virtual void ProcessQueuedNotification(TCommunicationEndPointBase& EndPoint);
    // Classifies a received message: a stored response, a parked message or a delivery.
    virtual void IncomingHandler(TCommunicationEndPointBase& Sender, int32_t Flags,
                                 TMemoryStream& Stream);
    virtual void StartListening();
    // OnIncoming; runs on the main thread.
    virtual void DeliverSynchronized(int32_t Flags, TMemoryStream& Stream);
    // Loads the response stored for ID into Response, rewound, and forgets ID.
    virtual bool TryGetResponse(int32_t ID, TDataStreamBase& Response);
    // Raises when ID is registered already.
    virtual void RegisterResponseID(int32_t ID);
    virtual void UnregisterResponseID(int32_t ID);
    // Sends Request; with a Response and a Timeout other than SendOnly waits for
    // the response with Request's ID: WaitWithoutLimit, WaitDefaultTimeout or
    // milliseconds. True when Response holds it; false when only sent. Raises
    // EClientTimeout at the deadline, Exception when the link ends or the
    // client is freed first, EClientWaitAbandoned once Abandon (may be null)
    // is set: at once when WakeWaiters follows the setting.
    virtual bool SendAndWait(TDataPacketData& Request, TDataPacketData* Response, int Timeout,
                             const std::atomic<bool>* Abandon = nullptr);
    // Any thread: every wait in SendAndWait looks at its state again now
    // (one whose Abandon was set ends).
    void WakeWaiters();

    // Connects, logs in and listens (true), or disconnects and waits for the
    // listen thread (false). A failure to connect or log in leaves Active true.
    void SetActive(bool Value);
    bool Active() const { return FActive.load(); }
    // From any thread: ends the link at once, so a connect, handshake, write
    // or wait under way on another thread raises now instead of at its
    // time-out. The client stays active (SetActive(false) still closes it).
    void Interrupt();
    void SendPacket(TDataStreamBase& Data, bool Queued = false);

    const std::string& Host() const { return FHost; }
    void SetHost(std::string Value) { FHost = std::move(Value); }
    int32_t Port() const { return FPort; }
    void SetPort(int32_t Value) { FPort = Value; }
    const std::string& UserName() const { return FEndPoint->UserName(); }
    void SetUserName(std::string Value) { FEndPoint->SetUserName(std::move(Value)); }
    const std::string& Password() const { return FEndPoint->Password(); }
    void SetPassword(std::string Value) { FEndPoint->SetPassword(std::move(Value)); }
    int32_t DefaultTimeout() const { return FDefaultTimeout; }
    void SetDefaultTimeout(int32_t Ms) { FDefaultTimeout = Ms; }
    int ConnectTimeout() const { return FConnectTimeoutMs; }
    void SetConnectTimeout(int Ms) { FConnectTimeoutMs = Ms; }
    bool SynchronizeIncoming() const { return FSynchronizeIncoming.load(); }
    void SetSynchronizeIncoming(bool Value) { FSynchronizeIncoming.store(Value); }
    void SetOnIncoming(TIncomingEvent Handler) { FOnIncoming = std::move(Handler); }
    // Set before the link runs: messages that are safe off the main thread
    // (port events) skip the parked queue and its hand-offs.
    void SetOnListenThread(TListenThreadEvent Handler) { FOnListenThread = std::move(Handler); }

    // The packet classes this client can receive; starts with "GenericError".
    TDataPacketHandler& Registry() { return FRegistry; }
    // Empties the registry and registers "GenericError" again, which every
    // tool server may answer with; a client fills the registry through this.
    void ResetRegistry();
    TCommunicationEndPointBase& EndPoint() { return *FEndPoint; }
    TTcpClientSocket& TCPClient() { return FTCPClient; }
    // The listen thread is running.
    bool Listening() const { return FListening.load(); }
    int32_t QueuedCount() const { return FQueuedCount.load(); }
    // Messages dropped because the parking bound was reached while the main
    // thread waited for a response.
    int64_t DroppedCount() const { return FDroppedCount.load(); }
    // Told of each message dropped so (on the listen thread, no lock held),
    // so the drops reach the count the windows and the status bar show. Set
    // before the link runs.
    void SetOnDropped(std::function<void(uint64_t Count)> Handler) {
        FOnDropped = std::move(Handler);
    }
    // Parked messages held at most, in count and in bytes (one message is
    // always taken, however large): beyond it the listen thread stops
    // reading, so a server faster than the main thread waits in its socket
    // instead of growing our memory.
    static constexpr size_t MaxParkedMessages = 10000;
    static constexpr size_t MaxParkedBytes = 64 * 1024 * 1024;
    // Parked messages handed to the main thread in one call.
    static constexpr size_t ParkedBatchLimit = 256;
    int32_t AwaitedCount() const { return FAwaitedCount.load(); }

private:
    friend class TListenThread;
    // The listen thread has ended: waiters learn that no response will come.
    void ListenEnded();
    void Deliver(int32_t Flags, TMemoryStream& Stream, bool Park);
    // Parks a copy of Stream, waiting for space while that can end; false
    // when it was dropped instead.
    bool Park(TMemoryStream& Stream);
    bool ParkingFull() const; // under FQueuedLock
    // Whether this call runs on the thread that synchronised deliveries need.
    bool OnMainThread() const;
    void UnregisterLocked(int32_t ID);

    TMainThreadDispatcher* const FDispatcher;
    TSyncGate FGate;
    TTcpClientSocket FTCPClient;
    std::unique_ptr<TCommunicationEndPointBase> FEndPoint;
    TDataPacketHandler FRegistry;
    std::string FHost;
    int32_t FPort = 0;
    std::atomic<bool> FActive{false};
    int32_t FDefaultTimeout = 5000;
    int FConnectTimeoutMs = DefaultConnectTimeoutMs;
    std::atomic<bool> FSynchronizeIncoming{false};
    TIncomingEvent FOnIncoming;
    TListenThreadEvent FOnListenThread;

    std::unique_ptr<TListenThread> FListenThread;
    std::atomic<bool> FListening{false};
    int FDeliveringDepth = 0; // main thread only: inside a synchronised delivery

    std::mutex FQueuedLock;
    std::condition_variable
        FQueuedSpace; // a parked message was taken, or parking must stop waiting
    std::deque<std::unique_ptr<TMemoryStream>> FQueuedNotifications;
    std::atomic<int32_t> FQueuedCount{0};
    size_t FQueuedBytes = 0; // guarded by FQueuedLock
    std::atomic<int64_t> FDroppedCount{0};
    std::function<void(uint64_t)> FOnDropped;
    std::atomic<int> FMainWaiters{0};         // waits in SendAndWait on the main thread
    std::atomic<bool> FParkingStopped{false}; // the client closes: parking never waits

    std::mutex FResponseLock;
    std::condition_variable FResponseChanged;
    std::unordered_map<int32_t, std::optional<std::string>> FResponses;
    std::atomic<int32_t> FAwaitedCount{0};
    bool FListenEnded = false; // guarded by FResponseLock
    bool FClosing = false;     // guarded by FResponseLock
    int FWaiters = 0;          // guarded by FResponseLock
};

} // namespace tessaline
