// The server model: the program's view of one Tolva server (product, version,
// running state and diagnostic traces). TTolva is abstract; the local and the
// remote kinds derive from it and override its virtual operations.
//
// Lifecycle (two-phase start): the constructor creates the check thread but
// does not start it, because the thread calls virtual operations that may use
// state a subclass's constructor has yet to set up. Create the object with
// CreateTolva<T>(...), which starts the thread once T is fully built, or call
// StartCheck yourself after construction.
//
// Shutdown: StopCheck tells the thread to stop, which also ends its pause
// between poll cycles at once; it waits for CheckDone at most 5000 ms and then
// joins the thread in every case, because the server must never be freed while
// its thread can still call it. A poll cycle that is still busy after 5000 ms
// (a kind's UpdateState must bound its own calls) is reported on the debug
// output and waited for. A subclass whose UpdateState or CheckStep uses its
// own members calls StopCheck first thing in its destructor; the base
// destructor calls it again (harmlessly) for kinds that need nothing of the
// sort. Never free a server from its own check thread (e.g. in OnStateChange).
//
// Threads: CheckStep, UpdateState, SetState and OnStateChange run on the check
// thread; the user-interface thread reads State, Product and the version
// without a lock (they are atomic). The Diags list is built by the owner's
// thread while it sets the server up.
#pragma once

#include "platform/Events.h"
#include "server/TolvaCheckThread.h"
#include "server/TolvaDiag.h"
#include "server/TolvaTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tessaline {

class TTolva;

// Raised on the check thread with the server as sender.
using TTolvaNotifyEvent = std::function<void(TTolva& Sender)>;

class TTolva {
public:
    static constexpr int DefaultCheckIntervalMs = 1000;
    static constexpr int CheckDoneTimeoutMs = 5000;

    // Sets State to 0, creates Diags and CheckDone and the (not yet started)
    // check thread.
    TTolva();
    virtual ~TTolva();
    TTolva(const TTolva&) = delete;
    TTolva& operator=(const TTolva&) = delete;

    // Virtual operations.
    // Lists Diag, taking ownership, and returns its index; a Diag already
    // listed (handed in again) keeps its place, stays owned once, and its
    // index is returned. Null lists nothing and returns -1.
    virtual int AddDiag(std::unique_ptr<TTolvaDiag> Diag);
    // One poll cycle: UpdateState, then the check interval's pause, which
    // ends at once when the thread is told to stop.
    virtual void CheckStep(TTolvaCheckThread& Thread);
    virtual std::string GetRootPath() { return {}; }
    virtual bool IsInstalled() = 0;
    virtual void ApplyDiags();
    virtual void LoadDiags();
    virtual void RefreshDiags();
    virtual std::string GetLanguage() { return {}; }
    virtual std::string GetPromptPath() { return {}; }
    virtual std::string GetLocalizedDLLPath(const std::string& Lang);
    virtual std::string GetStreamFilesPath() { return {}; }
    // Whether a start (stop) was requested; the base cannot request one.
    virtual bool StartServer() { return false; }
    virtual bool StopServer() { return false; }
    // Re-reads the server's state and stores it with SetState; the base has
    // nothing to read.
    virtual void UpdateState() {}
    // "%d.%d(%d.%d)" of Major, Minor, Release, Build.
    virtual std::string GetVersionText();

    // Plain operations.
    // EListError outside 0..DiagCount-1.
    TTolvaDiag& Diag(int Index) const;
    int DiagCount() const { return static_cast<int>(FDiags.size()); }
    // The first trace named exactly Name (case-sensitive), or nullptr.
    TTolvaDiag* FindDiag(const std::string& Name) const;
    // Stores NewState and raises OnStateChange (outside any lock) when it
    // differs from State; nothing happens otherwise.
    void SetState(TTolvaState NewState);
    void SetOnStateChange(TTolvaNotifyEvent Handler);

    // Starts the check thread once; later calls do nothing.
    void StartCheck();
    // Stops and joins the check thread (see the header comment); later calls
    // do nothing. Never call it on the check thread.
    void StopCheck();

    TTolvaProduct Product() const { return FProduct.load(std::memory_order_relaxed); }
    TTolvaState State() const { return FState.load(std::memory_order_acquire); }
    int32_t Build() const { return FBuild.load(std::memory_order_relaxed); }
    int32_t Major() const { return FMajor.load(std::memory_order_relaxed); }
    int32_t Minor() const { return FMinor.load(std::memory_order_relaxed); }
    int32_t Release() const { return FRelease.load(std::memory_order_relaxed); }
    int CheckIntervalMs() const { return FCheckIntervalMs.load(std::memory_order_relaxed); }

protected:
    // For the kinds that learn their product and version.
    void StoreProduct(TTolvaProduct Product, int32_t Major, int32_t Minor, int32_t Release,
                      int32_t Build);
    // The pause of CheckStep; 1000 ms unless a kind polls at another pace.
    void SetCheckIntervalMs(int Value) { FCheckIntervalMs.store(Value, std::memory_order_relaxed); }

private:
    friend class TTolvaCheckThread;

    std::unique_ptr<TTolvaCheckThread> FCheckThread;
    // Set by the check thread when its loop has ended.
    TEvent FCheckDone{TEvent::TReset::Manual};
    std::vector<std::unique_ptr<TTolvaDiag>> FDiags;
    std::mutex FHandlerMutex;
    TTolvaNotifyEvent FOnStateChange;
    std::atomic<TTolvaProduct> FProduct{tpUnknown};
    std::atomic<TTolvaState> FState{tsUnknown};
    std::atomic<int32_t> FBuild{0}, FMajor{0}, FMinor{0}, FRelease{0};
    std::atomic<int> FCheckIntervalMs{DefaultCheckIntervalMs};
};

// Builds a server of kind T and then starts its check thread, so the first
// poll cycle sees the whole object.
template <typename T, typename... Args> std::unique_ptr<T> CreateTolva(Args&&... Arguments) {
    auto Server = std::make_unique<T>(std::forward<Args>(Arguments)...);
    Server->StartCheck();
    return Server;
}

} // namespace tessaline
