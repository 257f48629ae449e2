// One remote prompt update, off the main thread.
#include "appcore/PromptUpdateJob.h"

#include "platform/ThreadName.h"
#include "toolclient/RemotePromptScanner.h"
#include "toolclient/ToolServerClient.h"

#include <chrono>

namespace tessaline {

TPromptUpdateResult::TPromptUpdateResult() = default;
TPromptUpdateResult::~TPromptUpdateResult() = default;
TPromptUpdateResult::TPromptUpdateResult(TPromptUpdateResult&&) noexcept = default;
TPromptUpdateResult& TPromptUpdateResult::operator=(TPromptUpdateResult&&) noexcept = default;

TPromptUpdateJob::TPromptUpdateJob(TToolServerClient& Client, TMainThreadDispatcher& Dispatcher,
                                   TProgress Progress, TDone Done)
    : FClient(Client), FDispatcher(Dispatcher), FProgress(std::move(Progress)),
      FDone(std::move(Done)), FThread([this] { Run(); }) {}

TPromptUpdateJob::~TPromptUpdateJob() {
    Cancel();
    if (FThread.joinable())
        FThread.join();
}

void TPromptUpdateJob::Cancel() {
    if (FCancelled.exchange(true))
        return;
    // Once the exchange is over the thread uses the client no more, which
    // may be gone by then.
    if (!FExchangeOver.load())
        FClient.WakeWaiters();
    FDispatcher.Close(FGate);
}

void TPromptUpdateJob::Run() {
    NameCurrentThread("PromptUpdate");
    TPromptUpdateResult Result = Fetch();
    FExchangeOver.store(true);
    if (!FCancelled.load()) {
        Deliver([this, &Result] { FDone(Result); });
    }
    FOver.store(true);
}

void TPromptUpdateJob::Deliver(const std::function<void()>& Call) {
    // Abandoned (false) when the job is cancelled meanwhile; Call then never runs.
    FDispatcher.Synchronize(FGate, [this, &Call] {
        FDelivering = true;
        struct TDelivered {
            bool& Flag;
            ~TDelivered() { Flag = false; }
        } Delivered{FDelivering};
        Call();
    });
}

TPromptUpdateResult TPromptUpdateJob::Fetch() {
    using TClock = std::chrono::steady_clock;
    TPromptUpdateResult Result;
    TClock::time_point LastProgress{};
    const auto Progress = [&](int Index, int Count) {
        // Seldom enough that the main thread is not kept busy by a large table.
        const auto Now = TClock::now();
        if (Index + 1 < Count && Now - LastProgress < std::chrono::milliseconds(ProgressIntervalMs))
            return;
        LastProgress = Now;
        if (FProgress && !FCancelled.load())
            Deliver([this, Index, Count] { FProgress(Index, Count); });
    };
    try {
        Result.Table = FClient.PromptScanner().FetchTable(&FCancelled, Progress);
    } catch (const std::exception& Error) {
        Result.Table.reset();
        Result.Reason = *Error.what() ? Error.what() : "The prompt table could not be read";
    }
    return Result;
}

} // namespace tessaline
