// A tool-server client for the simulator's tests, on the client base: logs in,
// asks one request at a time and checks the response's header, and keeps
// every unasked message in arrival order (notifications as parsed packets).
#pragma once

#include "core/PortMonitorEvent.h"
#include "support/Awaiter.h"
#include "toolclient/ClientBase.h"
#include "wire/DataPacketPortMonitor.h"
#include "wire/DataPacketTolva.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessaline::test {

// One port notification as the client reads it.
struct TSimNotified {
    std::string PortID;
    TPortMonitorEvent Event; // Port empty

    bool operator==(const TSimNotified& Other) const {
        const TPortMonitorEvent& A = Event;
        const TPortMonitorEvent& B = Other.Event;
        return PortID == Other.PortID && A.Kind == B.Kind && A.Text == B.Text && A.Time == B.Time &&
               A.Trunk == B.Trunk && A.DialedNumber == B.DialedNumber &&
               A.CallingNumber == B.CallingNumber && A.ForwardedNumber == B.ForwardedNumber &&
               A.Reason == B.Reason && A.Origin == B.Origin && A.CallEnded == B.CallEnded;
    }
};

inline TSimNotified Notified(const TDPPortMonitorNotify& Packet) {
    TSimNotified Out;
    Out.PortID = Packet.PortID;
    Out.Event.Kind = static_cast<TPortMessageKind>(Packet.EventType);
    Out.Event.Text = Packet.Message;
    Out.Event.Time = Packet.Timestamp;
    Out.Event.Trunk = Packet.Trunk;
    Out.Event.DialedNumber = Packet.DialedNumber;
    Out.Event.CallingNumber = Packet.CallingNumber;
    Out.Event.ForwardedNumber = Packet.ForwardedStation;
    Out.Event.Reason = Packet.ReasonID;
    Out.Event.Origin = Packet.OriginID;
    Out.Event.CallEnded = Packet.CallDone;
    return Out;
}

// What arrived unasked, in order.
struct TSimReceived {
    std::vector<std::string> Names; // every message's packet name, in order
    std::vector<TSimNotified> Notifies;
    std::vector<int32_t> States;
};

class TSimTestClient {
public:
    // Connects and logs in; raises what SetActive raises.
    TSimTestClient(uint16_t Port, const std::string& UserName, const std::string& Password) {
        FClient.SetHost("127.0.0.1");
        FClient.SetPort(Port);
        FClient.SetUserName(UserName);
        FClient.SetPassword(Password);
        FClient.SetDefaultTimeout(static_cast<int32_t>(Deadline.count()));
        FClient.SetOnIncoming(
            [this](TClientBase&, int32_t, TMemoryStream& Stream) { Keep(Stream); });
        FClient.SetActive(true);
    }

    // Sends Request and waits for the response; Into reads it when it carries
    // Into's name. The response's header, or a failure naming what came.
    TDataPacketHeader Ask(TDataPacketBase& Request, TDataPacketBase& Into) {
        TDataPacketData Out;
        Request.Serialize(false, Out);
        TDataPacketData In;
        EXPECT_TRUE(FClient.SendAndWait(Out, &In, WaitDefaultTimeout));
        TDataPacketHeader Header;
        TDataPacketBase::ReadPacketHeader(In.Stream(), Header, true);
        EXPECT_EQ(Header.ID, Out.ID);
        EXPECT_EQ(Header.PacketType, dptResponse);
        if (Header.Name == Into.PacketName())
            Into.Serialize(true, In);
        return Header;
    }
    TDataPacketHeader Ask(TDataPacketBase& Packet) { return Ask(Packet, Packet); }

    TAwaiter<TSimReceived>& Received() { return FReceived; }
    template <typename P> bool Await(P&& Pred) {
        return FReceived.Await([&](const TSimReceived& R) { return Pred(R); });
    }

private:
    void Keep(TMemoryStream& Stream) {
        TDataPacketData Data(Stream);
        TDataPacketHeader Header;
        TDataPacketBase::ReadPacketHeader(Data.Stream(), Header, true);
        std::optional<TSimNotified> Notify;
        int32_t State = -1;
        if (Header.Name == TDPPortMonitorNotify::ClassPacketName()) {
            TDPPortMonitorNotify Packet;
            Packet.Serialize(true, Data);
            Notify = Notified(Packet);
        } else if (Header.Name == TDataPacketTolvaState::ClassPacketName()) {
            TDataPacketTolvaState Packet;
            Packet.Serialize(true, Data);
            State = Packet.State;
        }
        FReceived.Change([&](TSimReceived& R) {
            R.Names.push_back(Header.Name);
            if (Notify)
                R.Notifies.push_back(std::move(*Notify));
            if (State >= 0)
                R.States.push_back(State);
        });
    }

    TAwaiter<TSimReceived> FReceived; // outlives the client, whose thread fills it
    TClientBase FClient;
};

} // namespace tessaline::test
