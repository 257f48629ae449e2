#include "toolclient/ClientBase.h"

#include "toolclient/ListenThread.h"
#include "wire/DataPacketBase.h"
#include "wire/DataPacketGenericError.h"

#include <chrono>
#include <iterator>

namespace tessaline {

TClientBase::TClientBase(TMainThreadDispatcher* Dispatcher)
    : FDispatcher(Dispatcher ? Dispatcher : MainThreadDispatcher()),
      FEndPoint(std::make_unique<TCommunicationEndPointBase>()) {
    FEndPoint->SetContext(&FTCPClient);
    FEndPoint->SetOnIncoming(
        [this](TCommunicationEndPointBase& Sender, int32_t Flags, TMemoryStream& Stream) {
            IncomingHandler(Sender, Flags, Stream);
        });
    FEndPoint->SetOnExtraWork(
        [this](TCommunicationEndPointBase& EndPoint) { ProcessQueuedNotification(EndPoint); });
}

TClientBase::~TClientBase() {
    StopParking();
    {
        std::lock_guard Guard(FResponseLock);
        FClosing = true;
    }
    FResponseChanged.notify_all();
    // Deliveries waiting for the main thread give up, so neither the listen
    // thread nor the transmit thread keeps us waiting below.
    if (FDispatcher)
        FDispatcher->Close(FGate);
    FActive = false;
    FTCPClient.Disconnect();
    if (FListenThread && !FListenThread->IsCurrentThread())
        FListenThread.reset();
    {
        std::unique_lock Guard(FResponseLock);
        FResponseChanged.wait(Guard, [this] { return FWaiters == 0; });
    }
    // Leaves the end point list only once the transmit thread is done with it.
    FEndPoint.reset();
}

void TClientBase::ResetRegistry() {
    FRegistry.Clear();
    FRegistry.Register<TDataPacketGenericError>();
}

void TClientBase::Interrupt() {
    FTCPClient.Disconnect();
    FResponseChanged.notify_all();
}

void TClientBase::SetActive(bool Value) {
    if (Value == FActive.load())
        return;
    FActive.store(Value);
    if (Value) {
        if (FPort < 0 || FPort > 65535)
            throw Exception(Format("Cannot connect to port %d", FPort));
        FParkingStopped.store(false);
        FTCPClient.Connect(FHost, static_cast<uint16_t>(FPort), FConnectTimeoutMs);
        FEndPoint->Login(false);
        StartListening();
        return;
    }
    StopParking();
    FTCPClient.Disconnect();
    if (!FListenThread)
        return;
    // From the listen thread itself (a handler on that thread), or while the
    // listen thread waits for this very main-thread delivery, joining would
    // wait for ourselves: the thread ends by itself and is joined later.
    if (FListenThread->IsCurrentThread() || FDeliveringDepth > 0)
        return;
    FListenThread.reset();
}

void TClientBase::StartListening() {
    if (!FActive)
        throw Exception("Cannot start listening until the connection has been established");
    if (FListenThread)
        throw Exception("Cannot start client listening thread more than once");
    FListenThread = std::make_unique<TListenThread>(*this);
    FListening.store(true);
    FListenThread->Start();
}

void TClientBase::ListenEnded() {
    {
        std::lock_guard Guard(FResponseLock);
        FListenEnded = true;
    }
    FListening.store(false);
    FResponseChanged.notify_all();
}

void TClientBase::SendPacket(TDataStreamBase& Data, bool Queued) {
    FEndPoint->SendPacket(Data, Queued);
}

void TClientBase::IncomingHandler(TCommunicationEndPointBase&, int32_t Flags,
                                  TMemoryStream& Stream) {
    // With synchronised delivery this thread never waits for the main thread:
    // the main thread may be about to wait for a response that only this
    // thread can read. Every other message goes through the parked queue, in
    // order, and the transmit thread hands it to the main thread.
    const bool Park = FSynchronizeIncoming.load();
    if (FAwaitedCount.load() > 0) {
        TDataStreamCustom Reader;
        Reader.SetStream(&Stream);
        Reader.Reset();
        TDataPacketHeader Header;
        TDataPacketBase::ReadPacketHeader(Reader, Header, true);
        if (Header.PacketType == dptResponse) {
            std::unique_lock Guard(FResponseLock);
            const auto It = FResponses.find(Header.ID);
            if (It != FResponses.end()) {
                It->second.emplace(Stream.Bytes());
                Guard.unlock();
                FResponseChanged.notify_all();
                return;
            }
        }
    }
    if (Park && FOnListenThread && FOnListenThread(*this, Flags, Stream))
        return;
    Deliver(Flags, Stream, Park);
}

bool TClientBase::OnMainThread() const {
    return FDispatcher && FDispatcher->IsMainThread();
}

bool TClientBase::ParkingFull() const {
    return !FQueuedNotifications.empty() &&
           (FQueuedNotifications.size() >= MaxParkedMessages || FQueuedBytes >= MaxParkedBytes);
}

bool TClientBase::Park(TMemoryStream& Stream) {
    const size_t Size = Stream.Bytes().size();
    bool Dropped = false;
    {
        std::unique_lock Guard(FQueuedLock);
        // Full: wait until the main thread takes some, which it can unless it
        // is waiting for a response itself; then this thread must read on for
        // that response, and what would be parked is dropped. Each wait is
        // short, so a wait that begins meanwhile is noticed.
        while (ParkingFull() && !FParkingStopped.load()) {
            if (FMainWaiters.load() > 0) {
                FDroppedCount.fetch_add(1);
                Dropped = true;
                break;
            }
            FQueuedSpace.wait_for(Guard, std::chrono::milliseconds(50));
        }
        if (!Dropped) {
            FQueuedNotifications.push_back(std::make_unique<TMemoryStream>(Stream.Bytes()));
            FQueuedBytes += Size;
            FQueuedCount.fetch_add(1);
        }
    }
    if (Dropped) {
        if (FOnDropped)
            FOnDropped(1);
        return false;
    }
    FEndPoint->SignalTransmit();
    return true;
}

void TClientBase::Deliver(int32_t Flags, TMemoryStream& Stream, bool Park) {
    if (Park) {
        this->Park(Stream);
        return;
    }
    if (FSynchronizeIncoming.load()) {
        if (!FDispatcher)
            throw Exception("No main-thread dispatcher to deliver incoming messages on");
        // A copy of its own per delivery: the caller's stream is reused for the
        // next message once this returns, and an abandoned call never runs.
        auto Copy = std::make_shared<TMemoryStream>(Stream.Bytes());
        FDispatcher->Synchronize(FGate, [this, Flags, Copy] {
            ++FDeliveringDepth;
            try {
                DeliverSynchronized(Flags, *Copy);
            } catch (...) {
                --FDeliveringDepth;
                throw;
            }
            --FDeliveringDepth;
        });
        return;
    }
    if (FOnIncoming) {
        Stream.SetPosition(0);
        FOnIncoming(*this, Flags, Stream);
    }
}

void TClientBase::DeliverSynchronized(int32_t Flags, TMemoryStream& Stream) {
    if (FOnIncoming) {
        Stream.SetPosition(0);
        FOnIncoming(*this, Flags, Stream);
    }
}

void TClientBase::ProcessQueuedNotification(TCommunicationEndPointBase& EndPoint) {
    if (FQueuedCount.load() < 1)
        return;
    // While the main thread waits for a response it cannot take them; they
    // stay where they are, in order. A worker's wait does not hold them.
    if (FSynchronizeIncoming.load() && FMainWaiters.load() > 0)
        return;
    // A batch in one main-thread call: one round trip per message would let
    // a busy server outrun the main thread.
    auto Batch = std::make_shared<std::deque<std::unique_ptr<TMemoryStream>>>();
    {
        std::lock_guard Guard(FQueuedLock);
        while (!FQueuedNotifications.empty() && Batch->size() < ParkedBatchLimit) {
            FQueuedBytes -= FQueuedNotifications.front()->Bytes().size();
            Batch->push_back(std::move(FQueuedNotifications.front()));
            FQueuedNotifications.pop_front();
        }
        FQueuedCount.fetch_sub(static_cast<int32_t>(Batch->size()));
    }
    if (Batch->empty())
        return;
    FQueuedSpace.notify_all();
    if (!FSynchronizeIncoming.load()) {
        for (const auto& Stream : *Batch)
            Deliver(PacketFlag, *Stream, false);
        return;
    }
    if (!FDispatcher)
        throw Exception("No main-thread dispatcher to deliver incoming messages on");
    // Delivered, not classified again: a wait that begins meanwhile holds
    // this delivery until the main thread is free, but never reorders it.
    FDispatcher->Synchronize(FGate, [this, Batch] {
        ++FDeliveringDepth;
        struct TDepthEnd {
            int& Depth;
            ~TDepthEnd() { --Depth; }
        } DepthEnd{FDeliveringDepth};
        while (!Batch->empty()) {
            const std::unique_ptr<TMemoryStream> Stream = std::move(Batch->front());
            Batch->pop_front();
            try {
                DeliverSynchronized(PacketFlag, *Stream);
            } catch (...) {
                ParkInFront(*Batch); // the rest keeps its place
                throw;
            }
        }
    });
    // More waits: the transmit thread comes back at once, not at its next round.
    // (Through the end point handed in: the client's own pointer to it may be
    // changing while the client is freed.)
    if (FQueuedCount.load() > 0 && FMainWaiters.load() == 0)
        EndPoint.SignalTransmit();
}

void TClientBase::ParkInFront(std::deque<std::unique_ptr<TMemoryStream>>& Messages) {
    std::lock_guard Guard(FQueuedLock);
    for (const auto& Message : Messages)
        FQueuedBytes += Message->Bytes().size();
    FQueuedCount.fetch_add(static_cast<int32_t>(Messages.size()));
    FQueuedNotifications.insert(FQueuedNotifications.begin(),
                                std::make_move_iterator(Messages.begin()),
                                std::make_move_iterator(Messages.end()));
    Messages.clear();
}

void TClientBase::RegisterResponseID(int32_t ID) {
    {
        std::lock_guard Guard(FResponseLock);
        if (FResponses.contains(ID))
            throw Exception(Format("The response ID %d is already registered for", ID));
        FAwaitedCount.fetch_add(1);
        FResponses.emplace(ID, std::nullopt);
    }
    // A listen thread held back by a full parking queue reads on: the response
    // comes through it.
    FQueuedSpace.notify_all();
}

void TClientBase::StopParking() {
    FParkingStopped.store(true);
    std::lock_guard Guard(FQueuedLock); // a parking thread between its check and its wait
    FQueuedSpace.notify_all();
}

void TClientBase::UnregisterLocked(int32_t ID) {
    if (FResponses.erase(ID) > 0)
        FAwaitedCount.fetch_sub(1);
}

void TClientBase::UnregisterResponseID(int32_t ID) {
    std::lock_guard Guard(FResponseLock);
    UnregisterLocked(ID);
}

bool TClientBase::TryGetResponse(int32_t ID, TDataStreamBase& Response) {
    std::optional<std::string> Copy;
    {
        std::lock_guard Guard(FResponseLock);
        const auto It = FResponses.find(ID);
        if (It == FResponses.end() || !It->second)
            return false;
        Copy = std::move(It->second);
        UnregisterLocked(ID);
    }
    TMemoryStream Bytes(*Copy);
    Response.LoadFromStream(Bytes);
    Response.Reset();
    return true;
}

void TClientBase::WakeWaiters() {
    // Under the lock: a waiter between its look at the state and its wait is
    // not missed.
    std::lock_guard Guard(FResponseLock);
    FResponseChanged.notify_all();
}

bool TClientBase::SendAndWait(TDataPacketData& Request, TDataPacketData* Response, int Timeout,
                              const std::atomic<bool>* Abandon) {
    if (!Response || Timeout == SendOnly) {
        SendPacket(Request.Stream(), OnMainThread());
        return false;
    }
    const int32_t ID = Request.ID;
    // The main thread never writes to the link: a server that stops reading
    // would hold it until the stall limit. Its request goes to the writer.
    const bool Main = OnMainThread();
    // Counted before the ID is registered (which wakes a listen thread held
    // back by a full parking queue), so that thread reads on for the response.
    if (Main)
        FMainWaiters.fetch_add(1);
    try {
        // Before sending, so that a fast response is not missed.
        RegisterResponseID(ID);
    } catch (...) {
        if (Main)
            FMainWaiters.fetch_sub(1);
        throw;
    }
    {
        std::lock_guard Guard(FResponseLock);
        ++FWaiters;
    }
    // Leaving by any road forgets the ID (a later response is then an
    // ordinary message) and lets a destructor waiting for us go on; nothing
    // of this object is touched after that.
    struct TLeave {
        TClientBase& Client;
        int32_t ID;
        bool Main;
        ~TLeave() {
            if (Main && Client.FMainWaiters.fetch_sub(1) == 1 && Client.FQueuedCount.load() > 0)
                Client.FEndPoint->SignalTransmit(); // what was held back now flows
            std::lock_guard Guard(Client.FResponseLock);
            Client.UnregisterLocked(ID);
            --Client.FWaiters;
            Client.FResponseChanged.notify_all();
        }
    } Leave{*this, ID, Main};
    SendPacket(Request.Stream(), Main);
    using TClock = std::chrono::steady_clock;
    std::optional<TClock::time_point> Deadline;
    if (Timeout != WaitWithoutLimit)
        Deadline = TClock::now() + std::chrono::milliseconds(
                                       Timeout == WaitDefaultTimeout ? FDefaultTimeout : Timeout);
    std::unique_lock Guard(FResponseLock);
    for (;;) {
        const auto It = FResponses.find(ID);
        if (It != FResponses.end() && It->second) {
            Guard.unlock();
            return TryGetResponse(ID, Response->Stream());
        }
        if (FClosing)
            throw Exception("The client is being freed: no response will come");
        if (FListenEnded || !FTCPClient.Connected())
            throw Exception("The link to the tool server has ended: no response will come");
        if (Abandon && Abandon->load())
            throw EClientWaitAbandoned("The wait for the response was abandoned");
        if (Deadline && TClock::now() >= *Deadline)
            throw EClientTimeout("Timed out waiting for response");
        // Every stored response, link end and freeing is announced; the
        // bound only keeps a missed announcement from lasting.
        const auto Pause = TClock::now() + std::chrono::milliseconds(100);
        FResponseChanged.wait_until(Guard, Deadline && *Deadline < Pause ? *Deadline : Pause);
    }
}

} // namespace tessaline
