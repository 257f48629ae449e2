// TRemoteConnectJob: one try at bringing a remote system's link up, on a
// thread of its own, so the main thread never waits for the network: connect,
// handshake, login, version, state and product, then the port monitor
// switched on with the chosen kinds on every port, the prompt traces and, on
// a system's first link, its prompt table; or, for a server that stopped, the
// monitor switched off (the server told). The result reaches the main thread
// through the dispatcher.
//
// Cancelling (Cancel or the destructor, main thread) ends the link's socket,
// which ends any connect, read or response wait of the try at once, and
// abandons a result not yet delivered; the destructor then waits for the
// thread, which no longer needs the main thread. Done must not free the job:
// it runs while the job's thread waits for it.
//
// TRemoteLink is what a remote system keeps about its link between tries:
// the try in flight, the backoff, when to try next and whether its windows
// were told the server stopped.
#pragma once

#include "core/PortMonitorEvent.h"
#include "platform/MainThreadDispatcher.h"
#include "platform/ReconnectBackoff.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tessaline {

class TToolServerClient;

struct TRemoteConnectPlan {
    bool Connect = true;    // false: the link is up, only the monitor starts again
    bool SwitchOff = false; // only the monitor is switched off (the server stopped)
    TPortMessageKinds Kinds;
    bool EnableTraces = false;
    bool ScanPrompts = false;
};

enum class TRemoteConnectOutcome : uint8_t { Connected, Refused, Failed };

struct TRemotePromptTable;

struct TRemoteConnectResult {
    TRemoteConnectOutcome Outcome = TRemoteConnectOutcome::Failed;
    std::string Reason; // why not; empty when connected
    // The prompt table read (ScanPrompts), for the main thread to apply;
    // null when not asked for or not read.
    std::shared_ptr<TRemotePromptTable> PromptTable;
};

class TRemoteConnectJob {
public:
    using TDone = std::function<void(const TRemoteConnectResult& Result)>;

    // Starts the try at once. Client must outlive the job.
    TRemoteConnectJob(TToolServerClient& Client, const TRemoteConnectPlan& Plan,
                      TMainThreadDispatcher& Dispatcher, TDone Done);
    ~TRemoteConnectJob();
    TRemoteConnectJob(const TRemoteConnectJob&) = delete;
    TRemoteConnectJob& operator=(const TRemoteConnectJob&) = delete;

    // Ends the try's waits and abandons its result, without waiting.
    void Cancel();

    // How far the try has come, for the user's progress window.
    enum class TStage : uint8_t { Connecting, ReadingPorts, LoadingPrompts };
    TStage Stage() const { return FStage.load(); }

private:
    void Run();
    TRemoteConnectResult Attempt();

    TToolServerClient& FClient;
    const TRemoteConnectPlan FPlan;
    TMainThreadDispatcher& FDispatcher;
    const TDone FDone;
    TSyncGate FGate;
    std::atomic<bool> FCancelled{false};
    std::atomic<bool> FAttemptOver{false};
    std::atomic<TStage> FStage{TStage::Connecting};
    std::thread FThread; // last: started once everything above exists
};

struct TRemoteLink {
    explicit TRemoteLink(TMainThreadDispatcher& ADispatcher) : Dispatcher(ADispatcher) {}

    TMainThreadDispatcher& Dispatcher;
    std::unique_ptr<TRemoteConnectJob> Job; // the try in flight or finished
    bool JobDone = false;                   // its result has been taken
    TRemoteConnectResult Result;            // the last try's
    bool Tried = false;                     // a link was tried already: the next needs a new one
    bool SwitchingOff = false;              // the try in flight switches the monitor off
    bool EverConnected = false;
    bool MarkedStopped = false; // its windows were told the server stopped
    TReconnectBackoff Backoff;
    TReconnectBackoff::TClock::time_point NextTry{};
};

} // namespace tessaline
