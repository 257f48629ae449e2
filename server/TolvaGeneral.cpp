/*
 * The check thread that the server owns drives CheckStep, which runs a kind's UpdateState and then
 * pauses. UpdateState reports through SetState, which copies the handler under the mutex and calls
 * it unlocked. The trace list forwards Load, Apply and Refresh to each trace in list order.
 */
#include "server/TolvaGeneral.h"

#include "platform/DebugOutput.h"
#include "platform/Exception.h"

#include <algorithm>

namespace tessaline {

TTolva::TTolva() : FCheckThread(std::make_unique<TTolvaCheckThread>(*this)) {}

TTolva::~TTolva() {
    StopCheck();
}

int TTolva::AddDiag(std::unique_ptr<TTolvaDiag> Diag) {
    if (Diag == nullptr)
        return -1;
    // Identity is by pointer, not by name, so two traces with the same name are both listed, and
    // FindDiag returns the earlier one.
    const auto Found = std::find_if(FDiags.begin(), FDiags.end(), [&Diag](const auto& Listed) {
        return Listed.get() == Diag.get();
    });
    if (Found != FDiags.end()) {
        // The list owns it already; a second owner would free it twice.
        static_cast<void>(Diag.release());
        return static_cast<int>(Found - FDiags.begin());
    }
    FDiags.push_back(std::move(Diag));
    return static_cast<int>(FDiags.size()) - 1;
}

void TTolva::CheckStep(TTolvaCheckThread& Thread) {
    UpdateState();
    // The interval is read anew each cycle, so SetCheckIntervalMs takes effect at the next pause.
    Thread.Pause(CheckIntervalMs());
}

void TTolva::ApplyDiags() {
    for (auto& Item : FDiags)
        Item->Apply();
}

void TTolva::LoadDiags() {
    for (auto& Item : FDiags)
        Item->Load();
}

void TTolva::RefreshDiags() {
    for (auto& Item : FDiags)
        Item->Refresh();
}

std::string TTolva::GetLocalizedDLLPath(const std::string& /*Lang*/) {
    return {};
}

std::string TTolva::GetVersionText() {
    // Major 3, Minor 1, Release 4 and Build 59 give "3.1(4.59)".
    return Format("%d.%d(%d.%d)", Major(), Minor(), Release(), Build());
}

TTolvaDiag& TTolva::Diag(int Index) const {
    if (Index < 0 || Index >= DiagCount())
        throw EListError(Format("List index out of bounds (%d)", Index));
    return *FDiags[static_cast<size_t>(Index)];
}

TTolvaDiag* TTolva::FindDiag(const std::string& Name) const {
    for (const auto& Item : FDiags)
        if (Item->Name() == Name)
            return Item.get();
    return nullptr;
}

void TTolva::SetState(TTolvaState NewState) {
    // One exchange decides which caller saw the change, so each real change
    // raises exactly one notification even when two threads set the state.
    if (FState.exchange(NewState, std::memory_order_acq_rel) == NewState)
        return;
    // The handler is called outside the lock, so it may call SetOnStateChange without deadlocking,
    // and a replacement made meanwhile leaves the running copy alive.
    TTolvaNotifyEvent Handler;
    {
        std::lock_guard Guard(FHandlerMutex);
        Handler = FOnStateChange;
    }
    if (Handler)
        Handler(*this);
}

void TTolva::SetOnStateChange(TTolvaNotifyEvent Handler) {
    std::lock_guard Guard(FHandlerMutex);
    FOnStateChange = std::move(Handler);
}

void TTolva::StartCheck() {
    if (FCheckThread)
        FCheckThread->Start();
}

void TTolva::StopCheck() {
    if (!FCheckThread)
        return;
    FCheckThread->Terminate();
    // An unstarted thread never runs Execute, which is what sets CheckDone; without the Started
    // test, freeing an unstarted server would wait the full 5000 ms.
    if (FCheckThread->Started() && !FCheckDone.WaitFor(CheckDoneTimeoutMs))
        OutputDebugLine(Format("Tolva check thread still busy after %d ms; waiting for it",
                               CheckDoneTimeoutMs));
    FCheckThread.reset(); // joins
}

void TTolva::StoreProduct(TTolvaProduct Product, int32_t Major, int32_t Minor, int32_t Release,
                          int32_t Build) {
    FProduct.store(Product, std::memory_order_relaxed);
    FMajor.store(Major, std::memory_order_relaxed);
    FMinor.store(Minor, std::memory_order_relaxed);
    FRelease.store(Release, std::memory_order_relaxed);
    FBuild.store(Build, std::memory_order_relaxed);
}

} // namespace tessaline
