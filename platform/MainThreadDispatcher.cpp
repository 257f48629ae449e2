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
    std::lock_guard Guard(Mutex);
    return Closed;
}

TMainThreadDispatcher::TMainThreadDispatcher() : MainThread(std::this_thread::get_id()) {}

bool TMainThreadDispatcher::Synchronize(TSyncGate& Gate, std::function<void()> Method) {
    if (IsMainThread()) {
        if (Gate.IsClosed())
            return false;
        Method();
        return true;
    }
    auto Call = std::make_shared<TSyncCall>(std::move(Method));
    {
        std::lock_guard Guard(Gate.Mutex);
        if (Gate.Closed)
            return false;
        Gate.Calls.push_back(Call);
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
        Error = Call->Error;
    }
    {
        std::lock_guard Guard(Gate.Mutex);
        std::erase(Gate.Calls, Call);
    }
    if (Error)
        std::rethrow_exception(Error);
    return Outcome == TSyncCall::TState::Done;
}

void TMainThreadDispatcher::Close(TSyncGate& Gate) {
    std::vector<std::shared_ptr<TSyncCall>> Calls;
    {
        std::lock_guard Guard(Gate.Mutex);
        Gate.Closed = true;
        Calls = Gate.Calls;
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
    std::lock_guard Guard(Call->Mutex);
    Call->Error = Error;
    Call->State = TSyncCall::TState::Done;
    Call->Finished.notify_all();
}

} // namespace tessaline
