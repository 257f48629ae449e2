// The notification the benchmarks measure: one port message of 60 bytes, as a
// server reports it for every line of a port's trace.
#pragma once

#include "wire/DataPacketPortMonitor.h"

#include <string>

namespace tessaline::bench {

inline void FillNotify(TDPPortMonitorNotify& Packet) {
    Packet.EventType = 2;
    Packet.Timestamp = 46003.51234;
    Packet.PortID = "Port 12";
    Packet.Message = std::string("State - MainMenu!PlayGreeting Prompt Name - greeting_01.wav");
    Packet.Message.resize(60, '.');
}

} // namespace tessaline::bench
