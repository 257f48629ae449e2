// The simulated server's clock: drives the traffic model while the server
// runs, keeps each port's last messages in the server model, and runs the
// state changes stop and restart (Running -> Stopping -> Stopped; Stopped ->
// Starting -> Running after StartingMs), so that state notifications and
// traffic leave in one order. While the server is not running the traffic's
// clock stands still and no event is made. A blast does not wait for the
// clock: while running it hands out the next events at once, round after
// round, their times still spaced at the nominal rate (so they run ahead of
// the clock); for measuring how fast a client takes notifications.
// Thread contract: Command from any thread; the hooks run on this thread,
// with no lock held; set them before Start.
#pragma once

#include "platform/Thread.h"
#include "server/TolvaTypes.h"
#include "sim/TrafficModel.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace tessaline {

class TSimServerModel;

enum class TSimCommand { Stop, Restart, Quit };

class TSimTrafficThread final : public TThread {
public:
    using TPortEventHook = std::function<void(int32_t PortIndex, const TPortMonitorEvent& Event)>;
    using TStateHook = std::function<void(TTolvaState State)>;

    // How long a restarting server reports "Starting".
    static constexpr int StartingMs = 500;

    // Raises as TTrafficModel does for bad settings.
    TSimTrafficThread(TTrafficSettings Settings, TSimServerModel& Model, bool Blast = false);
    ~TSimTrafficThread() override;

    TPortEventHook OnPortEvent; // each event, Time moved on by the time spent stopped
    TStateHook OnStateChange;   // each new state, after the model holds it

    // Stop or Restart, run on this thread soon; Quit is not for this thread.
    void Command(TSimCommand Command);

protected:
    void Execute() override;

private:
    using TClock = std::chrono::steady_clock;
    void RunCommands(TClock::time_point Now);
    void ChangeState(TTolvaState State);
    void MakeTraffic(TClock::time_point Now);

    TTrafficModel FTraffic;
    TSimServerModel& FModel;
    // Zero unless blasting: how far each round moves the traffic's clock.
    const std::chrono::microseconds FBlastStep;
    std::mutex FCommandLock; // guards FCommands
    std::vector<TSimCommand> FCommands;

    // This thread's alone.
    TClock::time_point FStartedAt;   // when the traffic's clock last started
    TClock::duration FRunBefore{0};  // traffic time before that start
    TClock::duration FStoppedFor{0}; // wall time spent not running
    TClock::time_point FStoppedAt;
    TClock::time_point FRunningAt;         // when "Starting" ends
    std::chrono::microseconds FBlastAt{0}; // the traffic's clock of a blast
};

} // namespace tessaline
