// The process-wide list of live end points, the count of queued messages and
// the transmit thread ("QueuedTransmit Thread") that runs every end point's
// extra work: at once when signalled, otherwise about once a second. (Queued
// messages go out on each end point's own writer thread, so a link that
// stalls holds up no other.) Created with the first end point, ended at program exit.
// Thread contract: any thread. The thread calls each end point outside the
// list's lock, pinned by a use count, so a main thread that creates or frees
// an end point meanwhile never waits for a call that waits for the main
// thread; Remove waits only for a call on that very end point.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaline {

class TCommunicationEndPointBase;
class TQueuedThread;

class TEndPointList {
public:
    static TEndPointList& Instance();
    ~TEndPointList();
    TEndPointList(const TEndPointList&) = delete;
    TEndPointList& operator=(const TEndPointList&) = delete;

    void Add(TCommunicationEndPointBase* EndPoint);
    // Leaves the list; waits while the transmit thread is calling EndPoint
    // (unless called from that thread).
    void Remove(TCommunicationEndPointBase* EndPoint);
    // Sets the transmit signal.
    void SignalTransmit();
    size_t Count();

    // The number of queued, unsent messages of every end point.
    std::atomic<int32_t> PendingCount{0};

private:
    friend class TQueuedThread;
    TEndPointList();

    struct TEntry {
        TCommunicationEndPointBase* EndPoint;
        uint64_t Serial; // list order
        int Uses;        // calls of the transmit thread in progress
    };
    // One round of the transmit thread: the extra work of every end point.
    void ServeRound();
    // Calls Fn on each end point in list order, one at a time, outside the lock.
    template <typename F> void ForEach(F&& Fn);

    std::mutex FLock;
    std::condition_variable FReleased;
    std::vector<TEntry> FEntries;
    uint64_t FNextSerial = 0;
    std::unique_ptr<TQueuedThread> FThread;
    std::thread::id FThreadId;
};

} // namespace tessaline
