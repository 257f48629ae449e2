#include "platform/MainThreadDispatcher.h"

#include <algorithm>
#include <atomic>

namespace tessaline {

namespace {
std::atomic<TMainThreadDispatcher*> GlobalDispatcher{nullptr};
}

void SetMainThreadDispatcher(TMainThreadDispatcher* Dispatcher) {
    GlobalDispatcher = Dispatcher;
}
TMainThreadDispatcher* MainThreadDispatcher() {
    return GlobalDispatcher;
}

bool TSyncGate::IsClosed() {
    std::lock_guard Guard(State->Mutex);
    return State->Closed;
}

TMainThreadDispatcher::TMainThreadDispatcher() : MainThread(std::this_thread::get_id()) {}

bool TMainThreadDispatcher::Synchronize(TSyncGate& Gate, std::function<void()> Method) {
    // Held for the whole call: the method or the owner may destroy the gate.
    const std::shared_ptr<TSyncGate::TState> GateState = Gate.State;
    if (IsMainThread()) {
        {
            std::lock_guard Guard(GateState->Mutex);
            if (GateState->Closed)
                return false;
            ++GateState->InlineRunning;
        }
        // Counted while it runs so that a Close on another thread waits for it.
        struct TInlineDone {
            TSyncGate::TState& S;
            ~TInlineDone() {
                std::lock_guard Guard(S.Mutex);
                if (--S.InlineRunning == 0)
                    S.InlineFinished.notify_all();
            }
        } Done{*GateState};
        Method();
        return true;
    }
    auto Call = std::make_shared<TSyncCall>(std::move(Method));
    {
        std::lock_guard Guard(GateState->Mutex);
        if (GateState->Closed)
            return false;
        GateState->Calls.push_back(Call);
    }
    Post(Call);
    TSyncCall::TState Outcome;
    std::exception_ptr Error;
    {
        std::unique_lock Guard(Call->Mutex);
        Call->Finished.wait(Guard, [&] {
            return Call->State == TSyncCall::TState::Done ||
                   Call->State == TSyncCall::TState::Abandoned;
        });
        Outcome = Call->State;
        Error = std::move(Call->Error); // the caller's alone from here on
    }
    {
        std::lock_guard Guard(GateState->Mutex);
        std::erase(GateState->Calls, Call);
    }
    if (Error)
        std::rethrow_exception(Error);
    return Outcome == TSyncCall::TState::Done;
}

void TMainThreadDispatcher::Close(TSyncGate& Gate) {
    TSyncGate::TState& S = *Gate.State;
    std::vector<std::shared_ptr<TSyncCall>> Calls;
    {
        std::unique_lock Guard(S.Mutex);
        S.Closed = true;
        Calls = S.Calls;
        if (!IsMainThread())
            S.InlineFinished.wait(Guard, [&S] { return S.InlineRunning == 0; });
    }
    for (const auto& Call : Calls) {
        std::unique_lock Guard(Call->Mutex);
        if (Call->State == TSyncCall::TState::Pending) {
            Call->State = TSyncCall::TState::Abandoned;
            Call->Method = nullptr;
            Call->Finished.notify_all();
        } else if (Call->State == TSyncCall::TState::Running && !IsMainThread()) {
            Call->Finished.wait(Guard, [&] { return Call->State != TSyncCall::TState::Running; });
        }
    }
}

void TMainThreadDispatcher::Run(const std::shared_ptr<TSyncCall>& Call) {
    std::function<void()> Method;
    {
        std::lock_guard Guard(Call->Mutex);
        if (Call->State != TSyncCall::TState::Pending)
            return;
        Call->State = TSyncCall::TState::Running;
        Method = std::move(Call->Method);
    }
    std::exception_ptr Error;
    try {
        Method();
    } catch (...) {
        Error = std::current_exception();
    }
    // The method's captures go before the waiter learns it is done.
    Method = nullptr;
    std::lock_guard Guard(Call->Mutex);
    Call->Error = std::move(Error);
    Call->State = TSyncCall::TState::Done;
    Call->Finished.notify_all();
}

void TMainThreadDispatcher::Abandon(const std::shared_ptr<TSyncCall>& Call) {
    std::lock_guard Guard(Call->Mutex);
    if (Call->State != TSyncCall::TState::Pending)
        return;
    Call->State = TSyncCall::TState::Abandoned;
    Call->Method = nullptr;
    Call->Finished.notify_all();
}

} // namespace tessaline
