// The traffic of the simulated server's ports: calls one after another on
// every port, at a rate in events per second across all ports, reproducible
// from a seed. Shared by the tool-server side and the local-server side of
// tolva-sim. The caller's clock drives it: NextEvents hands out every event
// up to a time the caller chooses, so the traffic never depends on how fast
// the program runs.
//
// Events arrive as one Poisson stream of the given rate. Each event belongs to
// one port, which takes the next step of its call; an idle port drawn for an
// event starts a new call only with the chance StartChance, otherwise a port
// in a call takes the step, so ports rest between calls and the number of
// busy ports rises and falls. A port is never in two calls at once.
//
// Not thread-safe: one owner calls it.
#pragma once

#include "core/PortMonitorEvent.h"
#include "sim/TrafficRandom.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace tessaline {

struct TTrafficSettings {
    int32_t PortCount = 8;
    double EventsPerSecond = 5;
    uint64_t Seed = 1;
    // The files of the prompt folder, as the server names them in its
    // "Prompt Name - " lines.
    std::vector<std::string> PromptPaths;
    // The Time of an event at offset 0.
    TDateTime StartTime = 0;
};

struct TTrafficEvent {
    std::chrono::microseconds At{0}; // since the start; strictly increasing
    int32_t PortIndex = 0;           // 0 .. PortCount-1, named TrafficPortName(PortIndex)
    TPortMonitorEvent Event;         // Port empty; Time = StartTime + At
};

// "Port 1", "Port 2", ...: the names the server's trace feed gives its ports,
// used by the tool server's port list as well.
std::string TrafficPortName(int32_t PortIndex);

class TTrafficModel {
public:
    // The chance that an idle port drawn for an event starts a call.
    static constexpr double StartChance = 0.3;

    // Raises Exception for fewer than 1 port or a rate that is not above 0.
    explicit TTrafficModel(TTrafficSettings Settings);

    // Every event at or before UpTo (since the start), in time order; the
    // next call goes on from there.
    std::vector<TTrafficEvent> NextEvents(std::chrono::microseconds UpTo);

    int32_t PortCount() const { return FSettings.PortCount; }

private:
    // Whether the port is in a call or in the "Idle" steps after one.
    bool Busy(int32_t PortIndex) const { return !FPorts[static_cast<size_t>(PortIndex)].empty(); }
    int32_t ChoosePort();

    TTrafficSettings FSettings;
    TTrafficRandom FRandom;
    double FMeanGapMicroseconds;
    std::chrono::microseconds FNextAt{0};
    // Per port: the steps of its current call still to come; empty while idle.
    std::vector<std::deque<TPortMonitorEvent>> FPorts;
    std::vector<int32_t> FBusyPorts; // the busy ports, in no particular order
};

} // namespace tessaline
