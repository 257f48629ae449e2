// Packets of remote port monitoring: switching the server's port monitor on and
// off, the port list, one port's settings and current messages, and the
// notifications of every port message and call. Fields are present only in the
// packet kinds named per class; a packet of another kind leaves them untouched.
//
// Message kinds travel as plain integers (0 application, 1 display, 2 conversation,
// 3 call information), the values of the port monitor's message kind.
#pragma once

#include "platform/DateTime.h"
#include "wire/DataPacketBase.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// "EventType" on the wire: 0, 2 and 3 stand for themselves, anything else for 1 (display).
constexpr int16_t PortMessageKindFromWire(int32_t Value) {
    return Value == 0 || Value == 2 || Value == 3 ? static_cast<int16_t>(Value) : int16_t{1};
}

// "Tolva.PortMonitor.Enable": switches the server's port monitoring on; header only.
class TDPPortMonitorEnable : public TDataPacketBase {
public:
    static constexpr std::string_view ClassPacketName() { return "Tolva.PortMonitor.Enable"; }
    std::string_view PacketName() const override { return ClassPacketName(); }
};

// "Tolva.PortMonitor.Disable": switches it off; header only.
class TDPPortMonitorDisable : public TDataPacketBase {
public:
    static constexpr std::string_view ClassPacketName() { return "Tolva.PortMonitor.Disable"; }
    std::string_view PacketName() const override { return ClassPacketName(); }
};

// "Tolva.PortMonitor.Query": the names of all ports, in responses, as one "Ports"
// string holding one name per line, each ended by CR LF.
class TDPPortMonitorQuery : public TDataPacketBase {
public:
    static constexpr std::string_view ClassPacketName() { return "Tolva.PortMonitor.Query"; }
    std::string_view PacketName() const override { return ClassPacketName(); }
    void Serialize(bool Reading, TDataPacketData& Data) override;

    int PortCount() const { return static_cast<int>(Ports.size()); }

    std::vector<std::string> Ports;
};

// The lines of a text as a string list splits them: at CR LF, LF or CR; a last line
// without an ending still counts, an ending at the very end adds no empty line.
std::vector<std::string> SplitLines(std::string_view Text);
// The text of a string list: every line followed by CR LF.
std::string JoinLines(const std::vector<std::string>& Lines);

// "Tolva.PortMonitor.Port": one port's settings and current messages, in every kind.
class TDPPortMonitorPort : public TDataPacketBase {
public:
    static constexpr std::string_view ClassPacketName() { return "Tolva.PortMonitor.Port"; }
    std::string_view PacketName() const override { return ClassPacketName(); }
    void Serialize(bool Reading, TDataPacketData& Data) override;

    bool EventApp = false;
    bool EventCall = false;
    bool EventConv = false;
    bool EventDisplay = false;
    bool Modify = false; // the request asks the server to change the settings
    std::string MsgApp;
    std::string MsgConv;
    std::string MsgDisplay;
    std::string PortID;
    bool Query = false; // the request asks for the current settings
};

// "Tolva.PortMonitor.Notify": one port message or call, in notifications.
class TDPPortMonitorNotify : public TDataPacketBase {
public:
    static constexpr std::string_view ClassPacketName() { return "Tolva.PortMonitor.Notify"; }
    std::string_view PacketName() const override { return ClassPacketName(); }
    void Serialize(bool Reading, TDataPacketData& Data) override;

    bool CallDone = false; // call information: false for a new call, true for its end
    std::string CallingNumber;
    std::string DialedNumber;
    int16_t EventType = 0; // message kind, see PortMessageKindFromWire
    std::string ForwardedStation;
    std::string Message;
    int32_t OriginID = 0;
    std::string PortID;
    int32_t ReasonID = 0;
    TDateTime Timestamp = 0;
    int32_t Trunk = 0;
};

} // namespace tessaline
