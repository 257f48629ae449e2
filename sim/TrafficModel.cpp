// The traffic of the simulated server's ports.
#include "sim/TrafficModel.h"

#include "platform/Exception.h"
#include "sim/TrafficCall.h"

#include <algorithm>

namespace tessaline {

std::string TrafficPortName(int32_t PortIndex) {
    // Port indices start at 0 and names start at 1, so index 0 is named "Port 1".
    return Format("Port %d", PortIndex + 1);
}

TTrafficModel::TTrafficModel(TTrafficSettings Settings)
    : FSettings(std::move(Settings)), FRandom(FSettings.Seed) {
    if (FSettings.PortCount < 1)
        throw Exception(
            Format("The simulated server needs at least one port, not %d", FSettings.PortCount));
    if (!(FSettings.EventsPerSecond > 0))
        throw Exception("The simulated traffic needs a rate above 0 events per second");
    // The mean gap between events across all ports. For example, 5 events per second gives 200000
    // microseconds.
    FMeanGapMicroseconds = 1e6 / FSettings.EventsPerSecond;
    FPorts.resize(static_cast<size_t>(FSettings.PortCount));
    // The first event comes one random gap after the start, not at 0, so every event's At is at
    // least 1 microsecond.
    FNextAt = std::chrono::microseconds(FRandom.ExponentialMicroseconds(FMeanGapMicroseconds));
}

// Draws a port uniformly. A busy port keeps the draw and takes its next step. An idle port keeps
// it when no port is busy, or with chance StartChance. Otherwise a random busy port takes the
// step. Because of short-circuit evaluation, Chance only uses a random number when an idle port is
// drawn while some port is busy, and this order of draws is part of what a seed reproduces.
int32_t TTrafficModel::ChoosePort() {
    const auto Drawn = static_cast<int32_t>(FRandom.Below(FPorts.size()));
    if (Busy(Drawn) || FBusyPorts.empty() || FRandom.Chance(StartChance))
        return Drawn;
    return FRandom.Pick(FBusyPorts);
}

std::vector<TTrafficEvent> TTrafficModel::NextEvents(std::chrono::microseconds UpTo) {
    std::vector<TTrafficEvent> Events;
    while (FNextAt <= UpTo) {
        const int32_t PortIndex = ChoosePort();
        auto& Steps = FPorts[static_cast<size_t>(PortIndex)];
        // An idle port gets its whole call generated at once and queued as steps, and it counts as
        // busy until the last step is handed out.
        if (Steps.empty()) {
            auto Call = TrafficCall(FRandom, FSettings.PromptPaths);
            Steps.assign(std::make_move_iterator(Call.begin()),
                         std::make_move_iterator(Call.end()));
            FBusyPorts.push_back(PortIndex);
        }
        TTrafficEvent& Out = Events.emplace_back();
        Out.At = FNextAt;
        Out.PortIndex = PortIndex;
        Out.Event = std::move(Steps.front());
        // Turns the microsecond offset into a fraction of a day, dividing by MSecsPerDay times
        // 1000, and adds it to StartTime.
        Out.Event.Time =
            FSettings.StartTime + static_cast<double>(FNextAt.count()) / (MSecsPerDay * 1000);
        Steps.pop_front();
        // After its last step the port leaves FBusyPorts, so ChoosePort can see it as idle again.
        // The find always succeeds because the port was added when its call began.
        if (Steps.empty())
            FBusyPorts.erase(std::find(FBusyPorts.begin(), FBusyPorts.end(), PortIndex));
        // Each gap is at least 1 microsecond, so At strictly increases and the loop moves past
        // UpTo.
        FNextAt += std::chrono::microseconds(FRandom.ExponentialMicroseconds(FMeanGapMicroseconds));
    }
    return Events;
}

} // namespace tessaline
