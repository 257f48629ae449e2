// tolva-sim: the simulated Tolva server, serving the tool-server protocol, the
// local server (registry values and UDP trace feed), or both on one traffic.
// The main thread parses the command line, starts the sides, writes the port
// file, then waits for the end of the duration, a signal (SIGINT, SIGTERM:
// quit; SIGUSR1: stop; SIGUSR2: restart) or a command line on standard input
// ("stop", "restart", "quit"); stop and restart act on the one traffic. A bus
// that goes away takes only the local server's components. Exit status: 0
// after a run (one that lost its bus too), 1 when the server cannot listen or
// start, 2 for a bad command line.
#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "platform/RegistryStore.h"
#include "sim/SimCommands.h"
#include "sim/SimLocalServer.h"
#include "sim/SimOptions.h"
#include "sim/SimToolServer.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

using namespace tessaline;

namespace {

void Say(const std::string& Line) {
    std::fprintf(stderr, "tolva-sim: %s\n", Line.c_str());
}

// The signals tolva-sim answers, taken through a descriptor so that the main
// thread waits for them beside standard input. Blocked before any thread
// starts, so every thread inherits the mask and none is interrupted.
int OpenSignals() {
    sigset_t Signals;
    sigemptyset(&Signals);
    for (const int Signal : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2})
        sigaddset(&Signals, Signal);
    if (pthread_sigmask(SIG_BLOCK, &Signals, nullptr) != 0)
        return -1;
    return signalfd(-1, &Signals, SFD_CLOEXEC);
}

TSimServerSettings ServerSettings(const TSimOptions& Options) {
    TSimServerSettings Settings;
    Settings.ListenHost = Options.ListenHost;
    Settings.ListenPort = Options.ListenPort;
    Settings.UserName = Options.UserName;
    Settings.Password = Options.Password;
    Settings.PortCount = Options.PortCount;
    Settings.EventsPerSecond = Options.EventsPerSecond;
    Settings.Seed = Options.Seed;
    return Settings;
}

// The tool server, once it runs, for the local server's gateway; the bus loop
// thread reads it.
std::atomic<TSimToolServer*> RunningToolServer{nullptr};

TSimLocalSettings LocalSettings(const TSimOptions& Options) {
    TSimLocalSettings Settings;
    Settings.PortCount = Options.PortCount;
    Settings.EventsPerSecond = Options.EventsPerSecond;
    Settings.Seed = Options.Seed;
    Settings.OfferFeed = !Options.NoFeed;
    Settings.FeedLoss = Options.FeedLoss;
    Settings.FeedReorder = Options.FeedReorder;
    Settings.FeedDuplicate = Options.FeedDuplicate;
    Settings.ArbiterLack = Options.MissingInterface == "arbiter" ? TArbiterLack::Arbiter
                           : Options.MissingInterface == "arbiter-admin"
                               ? TArbiterLack::ArbiterAdmin
                               : TArbiterLack::None;
    // Beside the tool server, the tool server's traffic is the only one.
    Settings.OwnTraffic = !Options.ToolServer;
    Settings.Components = true;
    // A bus that goes away takes the components only; the rest keeps serving,
    // as it does when there is no bus at the start.
    Settings.OnComponentsLost = [](const std::string& Reason) {
        Say(Format("the bus went away, the server components are gone (%s); the run goes on",
                   Reason));
    };
    if (Options.ToolServer)
        Settings.OnCommand = [](TSimCommand Command) {
            if (TSimToolServer* Server = RunningToolServer.load()) {
                if (Command == TSimCommand::Stop)
                    Server->Stop();
                else
                    Server->Restart();
            }
        };
    return Settings;
}

// Runs one command on the traffic (the tool server's when it runs, else the
// local server's); false for quit.
bool Run(TSimToolServer* Server, TSimLocalServer* Local, TSimCommand Command) {
    switch (Command) {
    case TSimCommand::Stop:
        if (Server)
            Server->Stop();
        else if (Local)
            Local->Stop();
        return true;
    case TSimCommand::Restart:
        if (Server)
            Server->Restart();
        else if (Local)
            Local->Restart();
        return true;
    case TSimCommand::Quit:
        break;
    }
    return false;
}

// Waits for the end: the duration, a quit signal or command. Standard input
// that ends (or is /dev/null) is no longer watched; the run goes on.
void Serve(TSimToolServer* Server, TSimLocalServer* Local, int SignalFd,
           const std::optional<double>& Duration) {
    using TClock = std::chrono::steady_clock;
    const auto Start = TClock::now();
    const auto End = Duration ? Start + std::chrono::duration_cast<TClock::duration>(
                                            std::chrono::duration<double>(*Duration))
                              : TClock::time_point::max();
    TSimCommandLines Lines;
    int Input = STDIN_FILENO;
    for (;;) {
        int TimeoutMs = -1;
        if (Duration) {
            const auto Left = End - TClock::now();
            if (Left <= TClock::duration::zero())
                return;
            TimeoutMs =
                static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(Left).count());
        }
        pollfd Waits[2] = {{SignalFd, POLLIN, 0}, {Input, POLLIN, 0}};
        if (poll(Waits, 2, TimeoutMs) < 0) {
            if (errno == EINTR)
                continue;
            Say(Format("cannot wait for commands: %s", std::strerror(errno)));
            return;
        }
        if (Waits[0].revents & POLLIN) {
            signalfd_siginfo Info{};
            if (read(SignalFd, &Info, sizeof Info) == static_cast<ssize_t>(sizeof Info)) {
                const auto Signal = static_cast<int>(Info.ssi_signo);
                if (Signal == SIGUSR1)
                    Run(Server, Local, TSimCommand::Stop);
                else if (Signal == SIGUSR2)
                    Run(Server, Local, TSimCommand::Restart);
                else
                    return;
            }
        }
        if (Input >= 0 && (Waits[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            char Buffer[512];
            const ssize_t Got = read(Input, Buffer, sizeof Buffer);
            if (Got <= 0) {
                if (Got == 0 || errno != EINTR)
                    Input = -1;
                continue;
            }
            for (const std::string& Line : Lines.Feed({Buffer, static_cast<size_t>(Got)})) {
                const auto Command = ParseSimCommand(Line);
                if (!Command)
                    Say(Format("unknown command \"%s\": stop, restart or quit", Line));
                else if (!Run(Server, Local, *Command))
                    return;
            }
        }
    }
}

} // namespace

int main(int Argc, char** Argv) {
    const TSimCommandLine CommandLine =
        ParseSimCommandLine(std::vector<std::string>(Argv + 1, Argv + Argc));
    if (!CommandLine.Error.empty()) {
        Say(CommandLine.Error);
        return 2;
    }
    const TSimOptions& Options = CommandLine.Options;
    if (Options.Help) {
        std::fputs(SimUsageText().c_str(), stdout);
        return 0;
    }
    const int SignalFd = OpenSignals();
    if (SignalFd < 0) {
        Say(Format("cannot take signals: %s", std::strerror(errno)));
        return 1;
    }
    std::unique_ptr<TSimLocalServer> Local;
    if (Options.Local) {
        try {
            Local = std::make_unique<TSimLocalServer>(LocalSettings(Options));
        } catch (const std::exception& E) {
            Say(Format("cannot be the local server: %s", E.what()));
            return 1;
        }
    }
    std::unique_ptr<TSimToolServer> Server;
    if (Options.ToolServer) {
        try {
            TSimServerSettings Settings = ServerSettings(Options);
            if (Local) {
                // One traffic for both sides, its prompts in the local server's folder.
                Settings.PromptFolder = Local->PromptFolder().Folder();
                TSimLocalServer* Feed = Local.get();
                Settings.OnPortEvent = [Feed](int32_t PortIndex, const TPortMonitorEvent& Event) {
                    Feed->PortEvent(PortIndex, Event);
                };
                Settings.OnStateChange = [Feed](TTolvaState State) { Feed->StateChange(State); };
            }
            Server = std::make_unique<TSimToolServer>(Settings);
            if (Local)
                Local->StateChange(Server->State()); // the traffic reports changes only
            Server->Start();
            RunningToolServer.store(Server.get());
            if (!Options.PortFile.empty())
                WriteFileAtomically(Options.PortFile, Format("%d\n", Server->Port()), 0644);
        } catch (const std::exception& E) {
            Say(Format("cannot serve on %s:%d: %s", Options.ListenHost, Options.ListenPort,
                       E.what()));
            return 1;
        }
        Say(Format("tool server on %s, %d ports, %g events per second, seed %llu",
                   Server->Address(), Options.PortCount, Options.EventsPerSecond,
                   static_cast<unsigned long long>(Options.Seed)));
    }
    if (Local) {
        if (!Local->ComponentsError().empty())
            Say(Format("no server components on the bus: %s", Local->ComponentsError()));
        Local->Start();
        Say(Format("local server in %s, registry %s, %s, %d ports, %g events per second, "
                   "seed %llu",
                   Local->Root(), Local->Store().FileName(),
                   Options.NoFeed ? "no trace feed" : "trace feed offered", Options.PortCount,
                   Options.EventsPerSecond, static_cast<unsigned long long>(Options.Seed)));
    }
    Serve(Server.get(), Local.get(), SignalFd, Options.DurationSeconds);
    // The tool server first: its traffic thread feeds the local side.
    RunningToolServer.store(nullptr);
    if (Server)
        Server->Shutdown();
    if (Local)
        Local->Shutdown();
    close(SignalFd);
    return 0;
}
