// A scripted tool server for the tool-server client tests: accepts one link on
// 127.0.0.1 (port chosen at run time), runs the server half of the handshake
// and answers every request as its script says: by default like a well-behaved
// server (version, state, product, ports, port settings, traces, prompt
// table), or per packet name with an answer of the test's choosing (a
// "GenericError", another name or kind, silence, a closed link). It records
// every packet the client sends and can send notifications and requests of
// its own from any thread. The script and the record are guarded by one lock;
// answers run on the server's thread outside it.
#pragma once

#include "LinkTestSupport.h"

#include "support/Awaiter.h"
#include "toolclient/CommunicationEndPointBase.h"
#include "wire/DataPacketGenericError.h"
#include "wire/DataPacketPortMonitor.h"
#include "wire/DataPacketPromptScanner.h"
#include "wire/DataPacketTolva.h"
#include "wire/DataPacketTolvaDiag.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tessaline::test {

// One packet the client sent: its header and its whole bytes.
struct TReceivedPacket {
    TDataPacketHeader Header;
    std::string Bytes;
};

class TScriptedToolServer;
using TScriptedAnswer =
    std::function<void(TScriptedToolServer& Server, const TReceivedPacket& Request)>;

// What a port answers to "Tolva.PortMonitor.Port".
struct TScriptedPort {
    bool EventApp = false, EventCall = false, EventConv = false, EventDisplay = false;
    std::string MsgApp, MsgConv, MsgDisplay;
};

struct TToolServerScript {
    int32_t Version = 1;
    int32_t State = 1;
    int32_t Product = 1, Major = 7, Minor = 2, Release = 3, Build = 4;
    std::vector<std::string> Ports;
    std::map<std::string, TScriptedPort> PortSettings;
    std::vector<TDiagTraceRecord> Traces;
    std::function<void(TDataStreamBase& Table)> WriteTable = [](TDataStreamBase& Table) {
        Table.WriteInteger("INICount", 0);
        Table.WriteInteger("AudioCount", 0);
    };
    std::map<std::string, TScriptedAnswer> Answers; // by packet name, instead of the default
};

class TScriptedToolServer {
public:
    explicit TScriptedToolServer(std::string Password = "pw") {
        FEndPoint.SetUserName("operator");
        FEndPoint.SetPassword(std::move(Password));
        FThread = std::thread([this] { Run(); });
    }
    ~TScriptedToolServer() {
        FState.Change([](TState& S) { S.Closing = true; });
        FListener.Close();
        if (FState.Await([](const TState& S) { return S.Accepted; }, std::chrono::milliseconds(0)))
            FSocket->Disconnect();
        FThread.join();
    }
    uint16_t Port() const { return FListener.Port(); }

    template <typename F> void Script(F&& Change) {
        FState.Change([&](TState& S) { Change(S.Script); });
    }
    void Answer(const std::string& Name, TScriptedAnswer Answer) {
        Script([&](TToolServerScript& S) { S.Answers[Name] = std::move(Answer); });
    }

    // Writes a packet of any name and kind: the header, the error fields
    // unless it is a request, then Fields.
    void SendFields(const std::string& Name, TDataPacketType Type, int32_t ID,
                    const std::function<void(TDataStreamBase&)>& Fields = nullptr) {
        TDataPacketData Data(Type);
        TDataPacketBase::WritePacketHeader(Data.Stream(), ID, Type, Name, 0);
        if (Type != dptRequest) {
            Data.Stream().WriteInt64("Error", 0);
            Data.Stream().WriteString("ErrorMsg", "");
        }
        if (Fields)
            Fields(Data.Stream());
        SendData(Data);
    }
    // Writes a packet object as the given kind.
    void SendPacket(TDataPacketBase& Packet, TDataPacketType Type, int32_t ID = 0) {
        TDataPacketData Data(Type);
        if (ID)
            Data.ID = ID;
        Packet.Serialize(false, Data);
        SendData(Data);
    }
    void Respond(TDataPacketBase& Packet, const TReceivedPacket& Request) {
        SendPacket(Packet, dptResponse, Request.Header.ID);
    }
    // A port message (kinds 0..2, any stored value) or a call notification.
    void Notify(const std::string& PortID, int16_t EventType, const std::string& Message,
                TDateTime Time = 45000.5) {
        SendFields("Tolva.PortMonitor.Notify", dptNotification, 0, [&](TDataStreamBase& S) {
            S.WriteSmallInt("EventType", EventType);
            S.WriteDateTime("Timestamp", Time);
            S.WriteString("PortID", PortID);
            S.WriteString("Message", Message);
            S.WriteInteger("Trunk", 0);
            S.WriteString("CallingNumber", "");
            S.WriteString("DialedNumber", "");
            S.WriteString("ForwardedStation", "");
            S.WriteInteger("ReasonID", 0);
            S.WriteInteger("OriginID", 0);
            S.WriteBoolean("CallDone", false);
        });
    }
    void SendRaw(const std::string& Bytes) {
        AwaitAccepted();
        FSocket->Write(Bytes.data(), Bytes.size(), LongMs);
    }
    void Close() {
        AwaitAccepted();
        FSocket->Disconnect();
    }
    // Waits until the server is being freed (for an answer that must hold
    // its thread till then).
    void AwaitClosing() {
        FState.Await([](const TState& S) { return S.Closing; }, std::chrono::hours(1));
    }

    // The packets the client sent, in order.
    std::vector<TReceivedPacket> Received() { return FState.Get().Received; }
    std::vector<std::string> ReceivedNames() {
        std::vector<std::string> Names;
        for (const auto& P : Received())
            Names.push_back(P.Header.Name);
        return Names;
    }
    // Waits until the client has sent Count packets named Name.
    bool AwaitReceived(const std::string& Name, size_t Count = 1) {
        return FState.Await([&](const TState& S) {
            size_t N = 0;
            for (const auto& P : S.Received)
                N += P.Header.Name == Name;
            return N >= Count;
        });
    }
    // The last packet named Name the client sent, parsed into Packet.
    void LastOf(const std::string& Name, TDataPacketBase& Packet) {
        for (const auto& P : Received())
            if (P.Header.Name == Name) {
                TMemoryStream Raw(P.Bytes);
                TDataPacketData Data(Raw);
                Packet.Serialize(true, Data);
            }
    }

    // Answers as a well-behaved server does.
    void DefaultAnswer(const TReceivedPacket& Request) {
        const TToolServerScript S = FState.Get().Script;
        const std::string& Name = Request.Header.Name;
        if (Name == TDPToolServerQuery::ClassPacketName()) {
            SendFields(Name, dptResponse, Request.Header.ID, [&](TDataStreamBase& Out) {
                Out.WriteInteger("ToolServerVersion", S.Version);
            });
        } else if (Name == TDataPacketTolvaState::ClassPacketName()) {
            TDataPacketTolvaState P;
            P.State = S.State;
            Respond(P, Request);
        } else if (Name == TDataPacketTolvaQuery::ClassPacketName()) {
            TDataPacketTolvaQuery P;
            P.Product = S.Product;
            P.Major = S.Major;
            P.Minor = S.Minor;
            P.Release = S.Release;
            P.Build = S.Build;
            Respond(P, Request);
        } else if (Name == TDPPortMonitorEnable::ClassPacketName()) {
            TDPPortMonitorEnable P;
            Respond(P, Request);
        } else if (Name == TDPPortMonitorDisable::ClassPacketName()) {
            TDPPortMonitorDisable P;
            Respond(P, Request);
        } else if (Name == TDPPortMonitorQuery::ClassPacketName()) {
            TDPPortMonitorQuery P;
            P.Ports = S.Ports;
            Respond(P, Request);
        } else if (Name == TDPPortMonitorPort::ClassPacketName()) {
            TDPPortMonitorPort P;
            TMemoryStream Raw(Request.Bytes);
            TDataPacketData In(Raw);
            P.Serialize(true, In);
            const auto It = S.PortSettings.find(P.PortID);
            const TScriptedPort Port = It == S.PortSettings.end() ? TScriptedPort{} : It->second;
            P.Query = false;
            P.EventApp = Port.EventApp;
            P.EventCall = Port.EventCall;
            P.EventConv = Port.EventConv;
            P.EventDisplay = Port.EventDisplay;
            P.MsgApp = Port.MsgApp;
            P.MsgConv = Port.MsgConv;
            P.MsgDisplay = Port.MsgDisplay;
            Respond(P, Request);
        } else if (Name == TDataPacketTolvaDiagQuery::ClassPacketName()) {
            TDataPacketTolvaDiagQuery P;
            WriteDiagResults(*P.Results, S.Traces);
            Respond(P, Request);
        } else if (Name == TDataPacketTolvaDiagSet::ClassPacketName()) {
            TDataPacketTolvaDiagSet P;
            Respond(P, Request);
        } else if (Name == TDPPromptScannerUpdate::ClassPacketName()) {
            TDPPromptScannerUpdate P;
            S.WriteTable(*P.UpdateStream);
            Respond(P, Request);
        } else {
            TDataPacketGenericError P;
            P.Error = 1;
            P.ErrorMsg = "unknown request";
            Respond(P, Request);
        }
    }

private:
    struct TState {
        bool Accepted = false;
        bool Closing = false; // the server is being freed
        TToolServerScript Script;
        std::vector<TReceivedPacket> Received;
    };
    void AwaitAccepted() {
        FState.Await([](const TState& S) { return S.Accepted; });
    }
    void SendData(TDataPacketData& Data) {
        AwaitAccepted();
        FEndPoint.SendPacket(Data.Stream());
    }
    void Run() {
        try {
            FSocket = FListener.Accept(LongMs);
            if (!FSocket)
                return;
            FEndPoint.SetContext(FSocket.get());
            FEndPoint.SetOnIncoming(
                [this](TCommunicationEndPointBase&, int32_t, TMemoryStream& Stream) {
                    TReceivedPacket Packet;
                    Packet.Bytes = std::string(Stream.Bytes());
                    TDataStreamCustom Reader;
                    Reader.SetStream(&Stream);
                    TDataPacketBase::ReadPacketHeader(Reader, Packet.Header, true);
                    TScriptedAnswer Answer;
                    FState.Change([&](TState& S) {
                        S.Received.push_back(Packet);
                        const auto It = S.Script.Answers.find(Packet.Header.Name);
                        if (It != S.Script.Answers.end())
                            Answer = It->second;
                    });
                    if (Packet.Header.PacketType != dptRequest)
                        return; // the client's answer to a request of ours
                    if (Answer)
                        Answer(*this, Packet);
                    else
                        DefaultAnswer(Packet);
                });
            FState.Change([](TState& S) { S.Accepted = true; });
            for (;;)
                FEndPoint.ReceiveOne(true);
        } catch (const std::exception&) {
            // The link has ended.
        }
    }

    TTcpListenSocket FListener{"127.0.0.1", 0};
    std::unique_ptr<TTcpClientSocket> FSocket;
    TCommunicationEndPointBase FEndPoint;
    TAwaiter<TState> FState;
    std::thread FThread;
};

// Answers of a misbehaving server.
inline void Silent(TScriptedToolServer&, const TReceivedPacket&) {}
inline void AnswerGenericError(TScriptedToolServer& Server, const TReceivedPacket& Request) {
    TDataPacketGenericError P;
    P.Error = 5;
    P.ErrorMsg = "refused";
    Server.Respond(P, Request);
}
inline void CloseInstead(TScriptedToolServer& Server, const TReceivedPacket&) {
    Server.Close();
}
// Sends requests with large fields (each answer echoes them, 192 KiB) until
// the client drops the link, or Count of them and then nothing; run as an
// answer, on the server's reading thread, so the server reads nothing more
// until it is freed: a server that floods and never reads.
inline void FloodWithoutReading(TScriptedToolServer& Server, int32_t Count = -1) {
    const std::string Text(64 * 1024, 'x');
    try {
        for (int32_t ID = 1; Count < 0 || ID <= Count; ++ID)
            Server.SendFields("Tolva.PortMonitor.Port", dptRequest, ID, [&](TDataStreamBase& S) {
                S.WriteString("PortID", "P1");
                for (const char* Flag :
                     {"Query", "Modify", "EventApp", "EventCall", "EventConv", "EventDisplay"})
                    S.WriteBoolean(Flag, false);
                for (const char* Field : {"MsgApp", "MsgConv", "MsgDisplay"})
                    S.WriteString(Field, Text);
            });
    } catch (const std::exception&) {
        return; // the client dropped the link
    }
    Server.AwaitClosing();
}

} // namespace tessaline::test
