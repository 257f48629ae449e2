// tessaline-trace: records what a tool server's ports report, one line per
// port event on standard output, for servers without a desktop and for
// scripts. Exit statuses: 0 done (also when standard output is closed), 2 bad
// usage, 3 cannot connect (handshake failed, version refused), 4 credentials
// refused, 5 link lost during the run, 6 the output cannot be written.
#include "platform/Thread.h"
#include "trace/TraceOptions.h"
#include "trace/TraceRun.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

using namespace tessaline;

namespace {

// Turns Ctrl-C and a termination request into a clean stop of the run: the
// signals are blocked in every thread and read here from a signal descriptor.
class TStopSignalWatcher final : public TThread {
public:
    TStopSignalWatcher(TTraceRun& Run, const sigset_t& Signals)
        : TThread("TraceSignals"), FRun(Run), FDescriptor(::signalfd(-1, &Signals, SFD_CLOEXEC)) {}
    ~TStopSignalWatcher() override {
        TerminateAndWait();
        if (FDescriptor >= 0)
            ::close(FDescriptor);
    }

protected:
    void Execute() override {
        while (FDescriptor >= 0 &&
               WaitForDescriptor(FDescriptor, POLLIN, -1) == TWaitResult::Ready) {
            signalfd_siginfo Info;
            if (::read(FDescriptor, &Info, sizeof Info) == sizeof Info)
                FRun.RequestStop();
        }
    }

private:
    TTraceRun& FRun;
    const int FDescriptor;
};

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

    TTraceRun Run(std::move(CommandLine.Options), stdout, stderr);
    TStopSignalWatcher Watcher(Run, Signals);
    Watcher.Start();
    return Run.Run();
}
