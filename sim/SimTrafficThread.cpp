// The simulated server's clock.
#include "sim/SimTrafficThread.h"

#include "platform/DateTime.h"
#include "sim/SimServerModel.h"

namespace tessaline {

namespace {
// How often the traffic is handed out: often enough that events leave close
// to their time at rates of hundreds per second.
constexpr int TickMs = 20;
} // namespace

TSimTrafficThread::TSimTrafficThread(TTrafficSettings Settings, TSimServerModel& Model)
    : TThread("SimTraffic"), FTraffic(std::move(Settings)), FModel(Model) {}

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
        if (FModel.State() == tsRunning)
            MakeTraffic(Now);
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
    const auto Elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(FRunBefore + (Now - FStartedAt));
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
