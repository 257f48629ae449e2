/*
 * Runs each Synchronize call either at once on the main thread, counted in the gate, or as a
 * TSyncCall that is registered with the gate, posted, and waited for until Run marks it Done or
 * Close or Abandon marks it Abandoned. A call's state moves only from Pending to Running to Done,
 * or from Pending to Abandoned, always under the call's mutex, so each call is either run or given
 * up, never both.
 */
#include "platform/MainThreadDispatcher.h"

#include <algorithm>
#include <atomic>

namespace tessaline {

namespace {
// Atomic so that workers may read the pointer while the main thread sets it.
std::atomic<TMainThreadDispatcher*> GlobalDispatcher{nullptr};
}

void SetMainThreadDispatcher(TMainThreadDispatcher* Dispatcher) {
    GlobalDispatcher = Dispatcher;
}
TMainThreadDispatcher* MainThreadDispatcher() {
    return GlobalDispatcher;
}

bool TSyncGate::IsClosed() {
    std::lock_guard Guard(FState->Mutex);
    return FState->Closed;
}

TMainThreadDispatcher::TMainThreadDispatcher() : FMainThread(std::this_thread::get_id()) {}

bool TMainThreadDispatcher::Synchronize(TSyncGate& Gate, std::function<void()> Method) {
    // Held for the whole call: the method or the owner may destroy the gate.
    const std::shared_ptr<TSyncGate::TState> GateState = Gate.FState;
    if (IsMainThread()) {
        {
            std::lock_guard Guard(GateState->Mutex);
            if (GateState->Closed)
                return false;
            // Raised under the same lock that checks Closed: a Close either finds the gate closed
            // before this call starts or waits for the count to drop.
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
        // Registered before posting, so a Close from here on finds the call and can abandon it
        // even if no pump ever runs it.
        GateState->Calls.push_back(Call);
    }
    Post(Call);
    TSyncCall::TState Outcome;
    std::exception_ptr Error;
    {
        std::unique_lock Guard(Call->FMutex);
        Call->FFinished.wait(Guard, [&] {
            return Call->FState == TSyncCall::TState::Done ||
                   Call->FState == TSyncCall::TState::Abandoned;
        });
        Outcome = Call->FState;
        Error = std::move(Call->FError); // the caller's alone from here on
    }
    {
        std::lock_guard Guard(GateState->Mutex);
        // The gate lets go of the call once its waiter has woken; a Close working from its own
        // copy of the list still keeps the call alive.
        std::erase(GateState->Calls, Call);
    }
    if (Error)
        std::rethrow_exception(Error);
    return Outcome == TSyncCall::TState::Done;
}

void TMainThreadDispatcher::Close(TSyncGate& Gate) {
    TSyncGate::TState& S = *Gate.FState;
    std::vector<std::shared_ptr<TSyncCall>> Calls;
    {
        std::unique_lock Guard(S.Mutex);
        S.Closed = true;
        // Copied under the gate lock, so the calls are then handled under their own mutexes
        // without holding the gate lock while waiting.
        Calls = S.Calls;
        // Not on the main thread: a Close reached from inside an inline call would otherwise wait
        // for a count that its own call keeps above zero.
        if (!IsMainThread())
            S.InlineFinished.wait(Guard, [&S] { return S.InlineRunning == 0; });
    }
    for (const auto& Call : Calls) {
        std::unique_lock Guard(Call->FMutex);
        if (Call->FState == TSyncCall::TState::Pending) {
            Call->FState = TSyncCall::TState::Abandoned;
            Call->FMethod = nullptr;
            Call->FFinished.notify_all();
        } else if (Call->FState == TSyncCall::TState::Running && !IsMainThread()) {
            // Only off the main thread: there, a Running call can only be the one this Close is
            // nested in.
            Call->FFinished.wait(Guard, [&] { return Call->FState != TSyncCall::TState::Running; });
        }
    }
}

void TMainThreadDispatcher::Run(const std::shared_ptr<TSyncCall>& Call) {
    std::function<void()> Method;
    {
        std::lock_guard Guard(Call->FMutex);
        // A call already abandoned, by Close or by a dispatcher going away, is skipped.
        if (Call->FState != TSyncCall::TState::Pending)
            return;
        Call->FState = TSyncCall::TState::Running;
        Method = std::move(Call->FMethod);
    }
    std::exception_ptr Error;
    try {
        Method();
    } catch (...) {
        // Caught so that the exception reaches the waiter, which raises it again, instead of
        // leaving the pump.
        Error = std::current_exception();
    }
    // The method's captures go before the waiter learns it is done.
    Method = nullptr;
    std::lock_guard Guard(Call->FMutex);
    Call->FError = std::move(Error);
    Call->FState = TSyncCall::TState::Done;
    Call->FFinished.notify_all();
}

void TMainThreadDispatcher::Abandon(const std::shared_ptr<TSyncCall>& Call) {
    std::lock_guard Guard(Call->FMutex);
    if (Call->FState != TSyncCall::TState::Pending)
        return;
    Call->FState = TSyncCall::TState::Abandoned;
    Call->FMethod = nullptr;
    Call->FFinished.notify_all();
}

} // namespace tessaline
