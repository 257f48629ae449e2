// A tool server for the client tests: accepts one link on 127.0.0.1 (port
// chosen at run time), runs the server half of the handshake, and hands every
// received packet's header to OnRequest on its own thread. Send works from
// any thread once the link is accepted.
#pragma once

#include "LinkTestSupport.h"

#include "support/Awaiter.h"
#include "toolclient/CommunicationEndPointBase.h"
#include "wire/DataPacketBase.h"
#include "wire/DataPacketGenericError.h"

#include <functional>

namespace tessaline::test {

class TToolServerStub {
public:
    using TRequestEvent =
        std::function<void(TToolServerStub& Stub, const TDataPacketHeader& Header)>;

    explicit TToolServerStub(TRequestEvent OnRequest = nullptr, std::string Password = "pw")
        : FOnRequest(std::move(OnRequest)) {
        FEndPoint.SetUserName("operator");
        FEndPoint.SetPassword(std::move(Password));
        FThread = std::thread([this] { Run(); });
    }
    ~TToolServerStub() {
        FListener.Close();
        if (FAccepted.Await([](const TState& S) { return S.Accepted; },
                            std::chrono::milliseconds(0)))
            FSocket->Disconnect();
        FThread.join();
    }
    uint16_t Port() const { return FListener.Port(); }
    // Before the link runs: plain payloads, for tests that send a lot.
    void SetEncryption(bool On) { FEndPoint.SetEncryption(On); }

    // A response (with the ID given) or a notification of the generic error
    // packet, its error text TextSize bytes long.
    void Send(TDataPacketType Type, int32_t ID = 0, size_t TextSize = 0) {
        FAccepted.Await([](const TState& S) { return S.Accepted; });
        TDataPacketData Data(Type);
        if (ID)
            Data.ID = ID;
        TDataPacketGenericError Packet;
        Packet.ErrorMsg.assign(TextSize, 'x');
        Packet.Serialize(false, Data);
        FEndPoint.SendPacket(Data.Stream());
    }
    // Raw bytes after the handshake, for a hostile server.
    void SendRaw(const std::string& Bytes) {
        FAccepted.Await([](const TState& S) { return S.Accepted; });
        FSocket->Write(Bytes.data(), Bytes.size(), LongMs);
    }
    void Close() {
        FAccepted.Await([](const TState& S) { return S.Accepted; });
        FSocket->Disconnect();
    }
    int Requests() { return FAccepted.Get().Requests; }
    // The connections accepted (one at most) and the last failure of the link.
    bool Accepted() { return FAccepted.Get().Accepted; }

private:
    struct TState {
        bool Accepted = false;
        int Requests = 0;
    };
    void Run() {
        try {
            FSocket = FListener.Accept(LongMs);
            if (!FSocket)
                return;
            FEndPoint.SetContext(FSocket.get());
            FEndPoint.SetOnIncoming(
                [this](TCommunicationEndPointBase&, int32_t, TMemoryStream& Stream) {
                    TDataStreamCustom Reader;
                    Reader.SetStream(&Stream);
                    TDataPacketHeader Header;
                    TDataPacketBase::ReadPacketHeader(Reader, Header, true);
                    FAccepted.Change([](TState& S) { ++S.Requests; });
                    if (FOnRequest)
                        FOnRequest(*this, Header);
                });
            FAccepted.Change([](TState& S) { S.Accepted = true; });
            for (;;)
                FEndPoint.ReceiveOne(true);
        } catch (const std::exception&) {
            // The link has ended.
        }
    }

    TRequestEvent FOnRequest;
    TTcpListenSocket FListener{"127.0.0.1", 0};
    std::unique_ptr<TTcpClientSocket> FSocket;
    TCommunicationEndPointBase FEndPoint;
    TAwaiter<TState> FAccepted;
    std::thread FThread;
};

} // namespace tessaline::test
