// The "Client Listen Thread" of a TClientBase: waits on the socket (so
// Terminate wakes it at once), reads each message through the end point and
// ends when the link does. Thread contract: owned by its client, which
// terminates and joins it before freeing the socket and end point.
#pragma once

#include "platform/Thread.h"

#include <atomic>
#include <thread>

namespace tessaline {

class TClientBase;

class TListenThread final : public TThread {
public:
    explicit TListenThread(TClientBase& Owner) : TThread("Client Listen Thread"), FOwner(Owner) {}
    ~TListenThread() override { TerminateAndWait(); }
    // Whether the caller runs on this thread (which must not join itself).
    bool IsCurrentThread() const { return FThreadId.load() == std::this_thread::get_id(); }

protected:
    void Execute() override;

private:
    TClientBase& FOwner;
    std::atomic<std::thread::id> FThreadId{};
};

} // namespace tessaline
