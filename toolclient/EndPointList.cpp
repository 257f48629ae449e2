#include "toolclient/EndPointList.h"

#include "platform/Thread.h"
#include "toolclient/BlowfishKey.h"
#include "toolclient/CommunicationEndPointBase.h"

#include <algorithm>

namespace tessaline {

class TQueuedThread final : public TThread {
public:
    explicit TQueuedThread(TEndPointList& List) : TThread("QueuedTransmit Thread"), FList(List) {}
    ~TQueuedThread() override { TerminateAndWait(); }
    void Signal() { Wake(); }

protected:
    void Execute() override {
        {
            std::lock_guard Guard(FList.FLock);
            FList.FThreadId = std::this_thread::get_id();
        }
        while (!Terminated()) {
            Pause(1000);
            if (Terminated())
                break;
            FList.ServeRound();
        }
    }

private:
    TEndPointList& FList;
};

TEndPointList& TEndPointList::Instance() {
    static TEndPointList List;
    return List;
}

TEndPointList::TEndPointList() {
    // The cipher library is set up first (once per process), before this
    // list's thread can reach it.
    TBlowfishKey Probe(std::string_view("\0\0\0\0\0\0\0\0", 8));
    FThread = std::make_unique<TQueuedThread>(*this);
    FThread->Start();
}

TEndPointList::~TEndPointList() {
    FThread->TerminateAndWait();
}

void TEndPointList::Add(TCommunicationEndPointBase* EndPoint) {
    std::lock_guard Guard(FLock);
    FEntries.push_back({EndPoint, FNextSerial++, 0});
}

void TEndPointList::Remove(TCommunicationEndPointBase* EndPoint) {
    std::unique_lock Guard(FLock);
    const auto Find = [&] {
        return std::find_if(FEntries.begin(), FEntries.end(),
                            [&](const TEntry& E) { return E.EndPoint == EndPoint; });
    };
    // The transmit thread freeing an end point from its own call must not
    // wait for itself; it looks the entry up again by serial, so an entry
    // gone by then is skipped.
    if (std::this_thread::get_id() != FThreadId)
        FReleased.wait(Guard, [&] {
            const auto It = Find();
            return It == FEntries.end() || It->Uses == 0;
        });
    const auto It = Find();
    if (It != FEntries.end())
        FEntries.erase(It);
}

void TEndPointList::SignalTransmit() {
    FThread->Signal();
}

size_t TEndPointList::Count() {
    std::lock_guard Guard(FLock);
    return FEntries.size();
}

template <typename F> void TEndPointList::ForEach(F&& Fn) {
    uint64_t After = 0;
    bool First = true;
    for (;;) {
        TCommunicationEndPointBase* EndPoint = nullptr;
        uint64_t Serial = 0;
        {
            std::lock_guard Guard(FLock);
            for (TEntry& E : FEntries)
                if (First || E.Serial > After) {
                    ++E.Uses;
                    EndPoint = E.EndPoint;
                    Serial = E.Serial;
                    break;
                }
        }
        if (!EndPoint)
            return;
        First = false;
        After = Serial;
        const auto Release = [&] {
            std::lock_guard Guard(FLock);
            for (TEntry& E : FEntries)
                if (E.Serial == Serial)
                    --E.Uses;
            FReleased.notify_all();
        };
        try {
            Fn(*EndPoint);
        } catch (...) {
            Release();
            throw;
        }
        Release();
    }
}

void TEndPointList::ServeRound() {
    // Queued messages go out on each end point's own writer, so one link that
    // stalls never holds up the others; this thread runs the extra work.
    ForEach([](TCommunicationEndPointBase& EndPoint) {
        try {
            EndPoint.DoExtraWork();
        } catch (...) {
            // One end point's failure does not keep the next from being served.
        }
    });
}

} // namespace tessaline
