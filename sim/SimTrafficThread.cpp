// The simulated server's clock.
#include "sim/SimTrafficThread.h"

#include "platform/DateTime.h"
#include "sim/SimServerModel.h"

#include <cmath>

namespace tessaline {

namespace {
// How often the traffic is handed out: often enough that events leave close
// to their time at rates of hundreds per second.
constexpr int TickMs = 20;
// Events per round of a blast: enough to make the round's overhead small,
// few enough that commands are still taken at once.
constexpr double BlastRoundEvents = 64;

std::chrono::microseconds BlastStepOf(const TTrafficSettings& Settings, bool Blast) {
    if (!Blast || !(Settings.EventsPerSecond > 0))
        return std::chrono::microseconds(0); // a bad rate is refused by the traffic model
    return std::chrono::microseconds(
        static_cast<int64_t>(std::ceil(BlastRoundEvents * 1e6 / Settings.EventsPerSecond)));
}
} // namespace

TSimTrafficThread::TSimTrafficThread(TTrafficSettings Settings, TSimServerModel& Model, bool Blast)
    : TThread("SimTraffic"), FTraffic(Settings), FModel(Model),
      FBlastStep(BlastStepOf(Settings, Blast)) {}

TSimTrafficThread::~TSimTrafficThread() {
    TerminateAndWait();
}

void TSimTrafficThread::Command(TSimCommand Command) {
    if (Command == TSimCommand::Quit)
        return;
    {
        std::lock_guard Guard(FCommandLock);
        FCommands.push_back(Command);
    }
    Wake();
}

void TSimTrafficThread::Execute() {
    FStartedAt = TClock::now();
    while (!Terminated()) {
        const auto Now = TClock::now();
        RunCommands(Now);
        if (FModel.State() == tsStarting && Now >= FRunningAt) {
            FStoppedFor += Now - FStoppedAt;
            FStartedAt = Now;
            ChangeState(tsRunning);
        }
        const bool Running = FModel.State() == tsRunning;
        if (Running)
            MakeTraffic(Now);
        if (!Running || FBlastStep.count() == 0)
            Pause(TickMs);
    }
}

void TSimTrafficThread::RunCommands(TClock::time_point Now) {
    std::vector<TSimCommand> Commands;
    {
        std::lock_guard Guard(FCommandLock);
        Commands.swap(FCommands);
    }
    for (const TSimCommand Command : Commands) {
        const TTolvaState State = FModel.State();
        if (State == tsRunning) {
            // Events due before the stop still leave; then the clock stands still.
            MakeTraffic(Now);
            FRunBefore += Now - FStartedAt;
            FStoppedAt = Now;
            ChangeState(tsStopping);
            ChangeState(tsStopped);
        } else if (State == tsStarting && Command == TSimCommand::Stop) {
            ChangeState(tsStopped);
        }
        if (Command == TSimCommand::Restart && State != tsStarting) {
            ChangeState(tsStarting);
            FRunningAt = Now + std::chrono::milliseconds(StartingMs);
        }
    }
}

void TSimTrafficThread::ChangeState(TTolvaState State) {
    FModel.SetState(State);
    if (OnStateChange)
        OnStateChange(State);
}

void TSimTrafficThread::MakeTraffic(TClock::time_point Now) {
    const auto Elapsed = FBlastStep.count() != 0
                             ? (FBlastAt += FBlastStep)
                             : std::chrono::duration_cast<std::chrono::microseconds>(
                                   FRunBefore + (Now - FStartedAt));
    const double StoppedDays =
        std::chrono::duration<double, std::milli>(FStoppedFor).count() / MSecsPerDay;
    for (TTrafficEvent& Event : FTraffic.NextEvents(Elapsed)) {
        Event.Event.Time += StoppedDays;
        FModel.NoteEvent(Event.PortIndex, Event.Event);
        if (OnPortEvent)
            OnPortEvent(Event.PortIndex, Event.Event);
    }
}

} // namespace tessaline
