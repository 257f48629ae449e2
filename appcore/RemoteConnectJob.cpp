// One try at a remote system's link, off the main thread.
#include "appcore/RemoteConnectJob.h"

#include "core/PortItemBase.h"
#include "platform/ThreadName.h"
#include "toolclient/CommunicationEndPointErrors.h"
#include "toolclient/RemotePortMonitor.h"
#include "toolclient/RemotePromptScanner.h"
#include "toolclient/ToolServerClient.h"

namespace tessaline {

TRemoteConnectJob::TRemoteConnectJob(TToolServerClient& Client, const TRemoteConnectPlan& Plan,
                                     TMainThreadDispatcher& Dispatcher, TDone Done)
    : FClient(Client), FPlan(Plan), FDispatcher(Dispatcher), FDone(std::move(Done)),
      FThread([this] { Run(); }) {}

TRemoteConnectJob::~TRemoteConnectJob() {
    Cancel();
    if (FThread.joinable())
        FThread.join();
}

void TRemoteConnectJob::Cancel() {
    if (FCancelled.exchange(true))
        return;
    // Any thread may end the socket; every wait of the try ends with it. A
    // try that is over keeps the link it made (a finished job is freed so).
    if (!FAttemptOver.load())
        FClient.ClientBase().TCPClient().Disconnect();
    FDispatcher.Close(FGate);
}

void TRemoteConnectJob::Run() {
    NameCurrentThread("RemoteConnect");
    const TRemoteConnectResult Result = Attempt();
    FAttemptOver.store(true);
    if (FCancelled.load())
        return;
    // Abandoned (false) when the job is cancelled meanwhile; Done then never runs.
    FDispatcher.Synchronize(FGate, [this, &Result] { FDone(Result); });
}

TRemoteConnectResult TRemoteConnectJob::Attempt() {
    TRemoteConnectResult Result;
    if (FPlan.SwitchOff) {
        // The ports stop even when the server cannot be told; a lost link
        // shows in the next check.
        try {
            FClient.PortMonitor().SetEnabled(false);
        } catch (const std::exception&) {
        }
        Result.Outcome = TRemoteConnectOutcome::Connected;
        return Result;
    }
    try {
        if (FPlan.Connect) {
            FClient.SetActive(true); // connect, log in, version and state
            FClient.QueryProduct();
        }
        FStage.store(TStage::ReadingPorts);
        TRemotePortMonitor& Monitor = FClient.PortMonitor();
        Monitor.SetEnabled(true); // the server's monitoring and its port list
        const int Count = Monitor.GetPortCount();
        for (int I = 0; I < Count && !FCancelled.load(); ++I) {
            TCustomPortItem* Item = Monitor.GetPort(I);
            try {
                Item->SetMessageKinds(FPlan.Kinds);
                Item->SetEnabled(true);
                Item->Refresh();
            } catch (const std::exception&) {
                // One port that cannot start leaves the others running.
            }
        }
        if (FPlan.EnableTraces) {
            try {
                Monitor.EnableTraces();
            } catch (const std::exception&) {
                // The prompt names stay off; the traffic flows.
            }
        }
        if (FPlan.ScanPrompts) {
            FStage.store(TStage::LoadingPrompts);
            try {
                // Read here, applied by the main thread, whose table it is.
                Result.PromptTable = FClient.PromptScanner().FetchTable(&FCancelled, {});
            } catch (const std::exception&) {
                // Prompt text can be loaded later from the system list.
            }
        }
        Result.Outcome = TRemoteConnectOutcome::Connected;
        return Result;
    } catch (const ECommunicationEndPointInvalidUserInfo& Error) {
        Result.Outcome = TRemoteConnectOutcome::Refused;
        Result.Reason = Error.what();
    } catch (const std::exception& Error) {
        Result.Outcome = TRemoteConnectOutcome::Failed;
        Result.Reason = Error.what();
    }
    if (FPlan.Connect) {
        // A link that came up half-way goes again; the next try makes a new one.
        try {
            FClient.SetActive(false);
        } catch (const std::exception&) {
            // Closed already.
        }
    }
    return Result;
}

} // namespace tessaline
