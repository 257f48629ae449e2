// tessaline-trace: records what a tool server's ports report, one line per
// port event on standard output, for servers without a desktop and for
// scripts. Exit statuses: 0 done (also when standard output is closed), 2 bad
// usage, 3 cannot connect (handshake failed, version refused), 4 credentials
// refused, 5 link lost during the run, 6 the output cannot be written, 7 the
// call history (--record, --history) cannot be opened or reached.
#include "platform/Thread.h"
#include "trace/TraceHistory.h"
#include "trace/TraceOptions.h"
#include "trace/TraceRetention.h"
#include "trace/TraceRun.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

using namespace tessaline;

namespace {

// Sent by the stopper to the trace's own thread only.
constexpr int OutputInterruptSignal = SIGUSR2;

// Turns Ctrl-C and a termination request into a clean stop of the run: the
// signals are blocked in every thread and read here from a signal descriptor.
// The end of --duration stops the run the same way, so a run still connecting
// (or waiting for an answer) when its time is up ends then too.
class TStopSignalWatcher final : public TThread {
public:
    // Made on the thread that runs the trace (the one that writes the output).
    TStopSignalWatcher(TTraceRun& Run, const sigset_t& Signals, std::optional<double> Seconds)
        : TThread("TraceSignals"), FRun(Run), FRunThread(::pthread_self()),
          FDescriptor(::signalfd(-1, &Signals, SFD_CLOEXEC)),
          FEnd(Seconds ? std::optional(std::chrono::steady_clock::now() +
                                       std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::duration<double>(*Seconds)))
                       : std::nullopt) {}
    ~TStopSignalWatcher() override {
        TerminateAndWait();
        if (FDescriptor >= 0)
            ::close(FDescriptor);
    }

protected:
    void Execute() override {
        while (FDescriptor >= 0) {
            const TWaitResult Result = WaitForDescriptor(FDescriptor, POLLIN, RemainingMs());
            if (Result == TWaitResult::Stopped)
                return;
            if (Result == TWaitResult::TimedOut) {
                if (RemainingMs() > 0)
                    continue; // one slice of a longer run
                StopRun();
                return;
            }
            signalfd_siginfo Info;
            if (::read(FDescriptor, &Info, sizeof Info) == sizeof Info) {
                StopRun();
                return;
            }
        }
    }

private:
    // Asks the run to stop; a write to a reader that does not read would hold
    // it, so such a write is interrupted (again, until the run has ended and
    // this thread is stopped).
    void StopRun() {
        FRun.RequestStop();
        while (Wait(OutputKickMs)) {
            if (FRun.StopHeldByOutput())
                ::pthread_kill(FRunThread, OutputInterruptSignal);
        }
    }
    // True after Ms, false once this thread is asked to stop.
    bool Wait(int Ms) {
        Pause(Ms);
        return !Terminated();
    }

    int RemainingMs() const {
        if (!FEnd)
            return -1;
        const auto Left =
            std::chrono::ceil<std::chrono::milliseconds>(*FEnd - std::chrono::steady_clock::now());
        // A long run waits in slices of poll's longest wait.
        return static_cast<int>(
            std::clamp<int64_t>(Left.count(), 0, std::numeric_limits<int>::max()));
    }

    static constexpr int OutputKickMs = 100;

    TTraceRun& FRun;
    const pthread_t FRunThread;
    const int FDescriptor;
    const std::optional<std::chrono::steady_clock::time_point> FEnd;
};

// Interrupts a blocked write of the output (no restart), nothing more.
void OnOutputInterrupt(int) {}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> Arguments(argv + 1, argv + argc);
    std::optional<std::string> EnvironmentPassword;
    if (const char* Password = std::getenv(PasswordEnvironmentVariable))
        EnvironmentPassword = Password;
    TTraceCommandLine CommandLine = ParseTraceCommandLine(Arguments, EnvironmentPassword);
    if (!CommandLine.Error.empty()) {
        std::fprintf(stderr, "tessaline-trace: %s\n", CommandLine.Error.c_str());
        return tesBadUsage;
    }
    if (CommandLine.Options.Help) {
        std::fputs(TraceUsageText().c_str(), stdout);
        return tesDone;
    }
    if (!CommandLine.Options.RetentionLocation.empty()) {
        std::signal(SIGPIPE, SIG_IGN);
        return RunHistoryRetention(CommandLine.Options, stdout, stderr);
    }
    if (!CommandLine.Options.HistoryLocation.empty()) {
        // A search needs no clean stop: Ctrl-C may end it where it stands.
        std::signal(SIGPIPE, SIG_IGN);
        return RunHistorySearch(CommandLine.Options, stdout, stderr);
    }
    // Blocked before any thread starts, so every thread inherits the mask.
    sigset_t Signals;
    sigemptyset(&Signals);
    sigaddset(&Signals, SIGINT);
    sigaddset(&Signals, SIGTERM);
    sigaddset(&Signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &Signals, nullptr);
    // A closed pipe downstream (| head) fails the writes (the run then ends
    // with status 0), rather than killing the process mid-line.
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction Interrupt {};
    Interrupt.sa_handler = OnOutputInterrupt;
    sigemptyset(&Interrupt.sa_mask);
    Interrupt.sa_flags = 0; // no SA_RESTART: the write returns EINTR
    sigaction(OutputInterruptSignal, &Interrupt, nullptr);

    const std::optional<double> Duration = CommandLine.Options.DurationSeconds;
    TTraceRun Run(std::move(CommandLine.Options), stdout, stderr);
    TStopSignalWatcher Watcher(Run, Signals, Duration);
    Watcher.Start();
    return Run.Run();
}
