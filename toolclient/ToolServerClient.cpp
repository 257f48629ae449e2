#include "toolclient/ToolServerClient.h"

#include "toolclient/RemotePortMonitor.h"
#include "toolclient/RemotePromptScanner.h"
#include "toolclient/TolvaRemote.h"
#include "toolclient/ToolClientPacketData.h"
#include "toolclient/ToolClientPackets.h"
#include "wire/DataPacketGenericError.h"
#include "wire/DataPacketPromptScanner.h"

namespace tessaline {

namespace {

// What a packet's Handle may do on the listen thread: post port events and
// store the atomic state and product. The rest changes what the main thread reads.
bool SafeOffMainThread(const TDataPacketBase& Packet) {
    return dynamic_cast<const TCDPPortMonitorNotify*>(&Packet) ||
           dynamic_cast<const TCDPTolvaState*>(&Packet) ||
           dynamic_cast<const TCDPTolvaQuery*>(&Packet);
}

} // namespace

TToolServerClient::TToolServerClient(TMainThreadDispatcher* Dispatcher)
    : FDispatcher(Dispatcher), FServer(std::make_unique<TTolvaRemote>(*this)),
      FClientBase(std::make_unique<TClientBase>(Dispatcher)),
      FPromptScanner(std::make_unique<TRemotePromptScanner>(*this)),
      FPortMonitor(std::make_unique<TRemotePortMonitor>(*this, Dispatcher)) {
    WireClientBase(*FClientBase);
    FServer->StartCheck();
}

TToolServerClient::~TToolServerClient() {
    // The monitor's commands to the server end first (the one under way is
    // interrupted): nothing may use the link while it goes.
    FPortMonitor->EndSourceCommands([this] { Interrupt(); });
    // The link first: its threads hand packets to the monitor, the scanner and
    // the server object, which must still exist until they have ended.
    FClientBase.reset();
    FPortMonitor.reset();
    FPromptScanner.reset();
    FServer.reset();
}

void TToolServerClient::HandleIncoming(TClientBase& Sender, int32_t, TMemoryStream& Stream) {
    try {
        TToolClientPacketData Data(*this, Stream);
        std::unique_ptr<TDataPacketBase> Packet =
            Sender.Registry().CreatePacket(Data.Stream(), true);
        Packet->Serialize(true, Data);
        if (Data.IsRequest()) {
            // A request carries none of the fields the server's own answers
            // carry: handling it would apply empty values (a state of 0).
            TToolClientPacketData Reply(*this);
            Reply.ID = Data.ID;
            Packet->Serialize(false, Reply);
            // Queued: the answer is written on the link's writer, never on the
            // main thread that handles the request.
            Sender.SendPacket(Reply.Stream(), true);
            return;
        }
        if (Sender.SynchronizeIncoming() || SafeOffMainThread(*Packet))
            Packet->Handle(Data);
    } catch (const std::exception& E) {
        // The link ends here whichever thread delivered the packet (a parked
        // one comes through the transmit thread, which would carry on).
        NoteLinkFailure(E.what());
        Sender.TCPClient().Disconnect();
        throw;
    }
}

bool TToolServerClient::HandleOnListenThread(TClientBase& Sender, int32_t Flags,
                                             TMemoryStream& Stream) {
    // Kept per thread, so that the name read on every packet needs no allocation.
    thread_local TDataPacketHeader Header;
    {
        TDataStreamCustom Reader;
        Reader.SetStream(&Stream);
        Reader.Reset();
        try {
            TDataPacketBase::ReadPacketHeader(Reader, Header, true);
        } catch (const std::exception&) {
            return false; // the main thread's handling reports it
        }
    }
    // A port event only posts to the monitor, which any thread may do; the
    // remote monitor's ports leave it only when the client goes, after the link.
    if (Header.PacketType != dptNotification ||
        Header.Name != TCDPPortMonitorNotify::ClassPacketName())
        return false;
    HandleIncoming(Sender, Flags, Stream);
    return true;
}

void TToolServerClient::RegisterPackets() {
    TDataPacketHandler& Registry = FClientBase->Registry();
    // Keeps "GenericError", which a tool server may answer any request with.
    FClientBase->ResetRegistry();
    Registry.Register<TCDPTolvaQuery>();
    Registry.Register<TCDPTolvaDiagQuery>();
    Registry.Register<TCDPPortMonitorEnable>();
    Registry.Register<TCDPPortMonitorDisable>();
    Registry.Register<TCDPPortMonitorQuery>();
    Registry.Register<TCDPPortMonitorPort>();
    Registry.Register<TCDPPortMonitorNotify>();
    Registry.Register<TCDPTolvaState>();
    Registry.Register<TDPPromptScannerUpdate>();
    Registry.Register<TDPPromptScannerGetData>();
}

void TToolServerClient::SendRequest(TDataPacketBase& Packet, bool CheckResponse,
                                    bool HandleResponse, int Timeout,
                                    const std::atomic<bool>* Abandon) {
    TToolClientPacketData Request(*this);
    TToolClientPacketData Response(*this);
    Packet.Serialize(false, Request);
    bool Answered = false;
    try {
        Answered = FClientBase->SendAndWait(Request, &Response, Timeout, Abandon);
    } catch (const EClientTimeout&) {
        throw;
    } catch (const EClientWaitAbandoned&) {
        throw;
    } catch (const Exception& E) {
        if (LinkGone())
            throw EToolServerLinkLost(E.Message());
        throw;
    }
    if (!Answered)
        return;
    TDataPacketHeader Header;
    TDataPacketBase::ReadPacketHeader(Response.Stream(), Header, true);
    // A refusal is no answer: taking it as one would report a success (an
    // unknown product, an empty port list) the server never gave.
    if (Header.PacketType == dptResponse && Header.ID == Request.ID &&
        Header.Name == TDataPacketGenericError::ClassPacketName()) {
        TDataPacketGenericError Refusal;
        Refusal.Serialize(true, Response);
        throw EToolServerRefused(Format("The server refused %s: %s",
                                        std::string(Packet.PacketName()), Refusal.ErrorMsg));
    }
    if (CheckResponse) {
        if (Header.PacketType != dptResponse || Header.ID != Request.ID ||
            Header.Name != Packet.PacketName())
            throw Exception(Format("Failed to get proper response. Got [%s] instead", Header.Name));
        Packet.Serialize(true, Response);
        if (HandleResponse)
            Packet.Handle(Response);
        return;
    }
    std::unique_ptr<TDataPacketBase> Answer =
        FClientBase->Registry().CreatePacket(Response.Stream(), true);
    Answer->Serialize(true, Response);
    Answer->Handle(Response);
}

void TToolServerClient::Send(TDataPacketBase& Packet) {
    SendRequest(Packet, false, false, SendOnly);
}

void TToolServerClient::QueryProduct() {
    TCDPTolvaQuery Query;
    SendRequest(Query, false, false, WaitDefaultTimeout);
}

void TToolServerClient::SetActive(bool Value) {
    if (!Value) {
        FClientBase->SetActive(false);
        return;
    }
    if (FClientBase->Active())
        return;
    {
        std::lock_guard Guard(FReasonLock);
        FLinkFailure.clear();
    }
    try {
        // Before the listen thread starts: packets are parsed through the
        // registry from then on, perhaps on the main thread while this runs
        // on a worker.
        RegisterPackets();
        FClientBase->SetActive(true);
        TDPToolServerQuery Version;
        SendRequest(Version, true, false, WaitDefaultTimeout);
        if (Version.ToolServerVersion < ToolServerVersionNumber)
            throw EToolServerConnectFailed(
                Format("Tool Server is the wrong version.  Expected version %d or greater, but "
                       "found %d instead.",
                       ToolServerVersionNumber, Version.ToolServerVersion));
        TCDPTolvaState State;
        SendRequest(State, true, true, WaitDefaultTimeout);
    } catch (const ECommunicationEndPointInvalidUserInfo&) {
        FClientBase->SetActive(false);
        throw;
    } catch (const EToolServerConnectFailed&) {
        FClientBase->SetActive(false);
        throw;
    } catch (const std::exception& E) {
        FClientBase->SetActive(false);
        throw EToolServerConnectFailed(E.what());
    }
}

void TToolServerClient::Connect(const std::string& Host, int32_t Port, const std::string& UserName,
                                const std::string& Password) {
    SetHost(Host);
    SetPort(Port);
    SetUserName(UserName);
    SetPassword(Password);
    SetActive(true);
}

void TToolServerClient::Interrupt() {
    NoteLinkFailure("the link was interrupted");
    FClientBase->Interrupt();
}

void TToolServerClient::Disconnect() {
    try {
        // Briefly: a server that does not answer must not hold up the close.
        FPortMonitor->Disable(FarewellTimeoutMs);
    } catch (const Exception&) {
        // The server could not be told (the link is lost or it did not
        // answer); the ports are stopped all the same and the link closes.
    }
    FClientBase->SetActive(false);
}

bool TToolServerClient::LinkAlive() const {
    return FClientBase->Active() && FClientBase->Listening() &&
           FClientBase->TCPClient().Connected();
}

std::string TToolServerClient::LinkLostReason() const {
    if (LinkAlive() || !FClientBase->Active())
        return {};
    {
        std::lock_guard Guard(FReasonLock);
        if (!FLinkFailure.empty())
            return FLinkFailure;
    }
    std::string Reason = FClientBase->EndPoint().LinkLossReason();
    return Reason.empty() ? std::string(LinkLossServerClosed) : Reason;
}

void TToolServerClient::RenewLink() {
    // The monitor's commands to the server end with the old link; later ones
    // take the new one.
    FPortMonitor->RestartSourceCommands();
    // The old link's threads end before it goes; the monitor, scanner and
    // server object they hand packets to stay.
    FClientBase->SetActive(false);
    auto Fresh = std::make_unique<TClientBase>(FDispatcher);
    Fresh->SetHost(FClientBase->Host());
    Fresh->SetPort(FClientBase->Port());
    Fresh->SetUserName(FClientBase->UserName());
    Fresh->SetPassword(FClientBase->Password());
    Fresh->SetDefaultTimeout(FClientBase->DefaultTimeout());
    Fresh->SetConnectTimeout(FClientBase->ConnectTimeout());
    Fresh->SetSynchronizeIncoming(FClientBase->SynchronizeIncoming());
    WireClientBase(*Fresh);
    FClientBase.swap(Fresh);
    Fresh.reset();
    std::lock_guard Guard(FReasonLock);
    FLinkFailure.clear();
}

void TToolServerClient::WireClientBase(TClientBase& Client) {
    Client.SetOnIncoming([this](TClientBase& Sender, int32_t Flags, TMemoryStream& Stream) {
        HandleIncoming(Sender, Flags, Stream);
    });
    Client.SetOnListenThread([this](TClientBase& Sender, int32_t Flags, TMemoryStream& Stream) {
        return HandleOnListenThread(Sender, Flags, Stream);
    });
    // Messages the link had to drop were port events as far as the user can
    // tell: they join the monitor's dropped-events count.
    Client.SetOnDropped([this](uint64_t Count) { FPortMonitor->CountDroppedEvents(Count); });
}

bool TToolServerClient::LinkGone() const {
    return FClientBase->Active() && !FClientBase->TCPClient().Connected();
}

void TToolServerClient::NoteLinkFailure(const std::string& Reason) {
    std::lock_guard Guard(FReasonLock);
    if (FLinkFailure.empty())
        FLinkFailure = Reason;
}

} // namespace tessaline
