#include "server/JitterBuffer.h"

#include "platform/DebugOutput.h"
#include "platform/Exception.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaline {

namespace {

using TSteadyTime = std::chrono::steady_clock::time_point;

constexpr uint64_t WrapSpan = 5000;
constexpr std::chrono::milliseconds OneMillisecond{1};

// The lines' texts, built once rather than for every item.
const std::string AddingLine = "Adding buffer";
const std::string DiscardingLine = "Discarding buffer";
const std::string PoppingLine = "Popping data";

// Whole milliseconds between two moments of the steady clock, in either direction.
int64_t WholeMsBetween(TSteadyTime A, TSteadyTime B) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(A < B ? B - A : A - B).count();
}

// Whether Sequence directly follows Last; nothing follows the largest number.
bool IsNext(int64_t Sequence, int64_t Last) {
    return Last != std::numeric_limits<int64_t>::max() && Sequence == Last + 1;
}

} // namespace

int CompareJitterData(const TJitterBufferData& A, const TJitterBufferData& B) {
    const auto Apart = A.Arrival() - B.Arrival();
    if (Apart >= OneMillisecond || Apart <= -OneMillisecond)
        return Apart < Apart.zero() ? -1 : 1;
    if (A.Sequence() == B.Sequence())
        return 0;
    // |A - B| exactly, for any two 64-bit numbers.
    const bool ALarger = A.Sequence() > B.Sequence();
    const uint64_t Span =
        ALarger ? static_cast<uint64_t>(A.Sequence()) - static_cast<uint64_t>(B.Sequence())
                : static_cast<uint64_t>(B.Sequence()) - static_cast<uint64_t>(A.Sequence());
    const int SmallerFirst = ALarger ? 1 : -1;
    return Span <= WrapSpan ? SmallerFirst : -SmallerFirst;
}

TJitterBuffer::TJitterBuffer(TWallClock WallClock, TSteadyClock SteadyClock)
    : FWallClock(WallClock ? std::move(WallClock) : TWallClock([] { return Now(); })),
      FSteadyClock(SteadyClock ? std::move(SteadyClock)
                               : TSteadyClock([] { return std::chrono::steady_clock::now(); })) {}

TJitterBuffer::~TJitterBuffer() {
    TJitterBuffer::Clear();
}

void TJitterBuffer::Log(const TJitterBufferData& Data, const std::string& Msg) {
    if (!DebugOutputEnabled())
        return; // spare the formatting when nobody reads the lines
    OutputDebugLine(
        Format("%s [%lld] %s", Msg, static_cast<long long>(Data.Sequence()), Data.Text));
}

void TJitterBuffer::DoDataAvailable() {
    if (!FHasHandler.load(std::memory_order_acquire))
        return;
    std::shared_ptr<const TDataAvailableEvent> Handler;
    {
        std::lock_guard Guard(FHandlerMutex);
        Handler = FOnDataAvailable;
    }
    if (Handler)
        (*Handler)(*this, 0);
}

void TJitterBuffer::AdoptFirst() {
    FLastSequence = FItems.front()->Sequence();
    FLastTimestamp = FItems.front()->Timestamp();
    FLastArrival = FItems.front()->Arrival();
}

void TJitterBuffer::CheckState() {
    bool NewWaiting = false;
    if (!FItems.empty()) {
        const TJitterBufferData& First = *FItems.front();
        if (IsNext(First.Sequence(), FLastSequence)) {
            AdoptFirst(); // next in line: nothing is missing before it
        } else if (First.Sequence() > FLastSequence) {
            // An earlier number is missing: wait for it, but only MaxWait.
            if (WholeMsBetween(FSteadyClock(), First.Arrival()) >= FMaxWait)
                AdoptFirst();
            else
                NewWaiting = true;
        }
    }
    FWaiting = NewWaiting;
    const bool Ready = CanPopLocked();
    if (Ready && !FReady) {
        FDataReady.Pulse();
        if (FDataWaiters > 0)
            FDataChanged.notify_all();
    }
    FReady = Ready;
}

std::unique_ptr<TJitterBufferData> TJitterBuffer::TakeFirst() {
    std::unique_ptr<TJitterBufferData> Item = std::move(FItems.front());
    FItems.pop_front();
    if (Item->FIndexed) {
        const auto Held = FHeld.find(Item->Sequence());
        if (Held != FHeld.end() && --Held->second == 0)
            FHeld.erase(Held);
    }
    FBytes -= Item->FBytes;
    return Item;
}

void TJitterBuffer::Insert(std::unique_ptr<TJitterBufferData> Item, bool Indexed) {
    Item->FIndexed = Indexed;
    if (Indexed)
        ++FHeld[Item->Sequence()];
    FBytes += Item->FBytes;
    auto Place = FItems.end();
    // Items that arrived a millisecond or more before this one stop the scan
    // at once; only those of the same millisecond can be passed.
    for (int Scanned = 0; Scanned < MaxInsertScan && Place != FItems.begin() &&
                          CompareJitterData(*Item, **std::prev(Place)) < 0;
         ++Scanned)
        --Place;
    // Most items go last. Appending reuses the deque's blocks; an insert into
    // an empty deque would push at the front and take a new block each time.
    if (Place == FItems.end())
        FItems.push_back(std::move(Item));
    else
        FItems.insert(Place, std::move(Item));
}

void TJitterBuffer::Add(std::unique_ptr<TJitterBufferData>&& Data, TDateTime Timestamp,
                        int64_t Sequence) {
    if (!Data || Data->Buffer() != this)
        throw Exception("Jitter data does not specify this jitter buffer");
    std::unique_ptr<TJitterBufferData> Item = std::move(Data);
    bool Notify = false;
    bool Dropped = false;
    {
        std::lock_guard Guard(FLock);
        const TSteadyTime Arrival = FSteadyClock();
        if (!std::isfinite(Timestamp))
            Timestamp = FWallClock();
        bool Accept = false;
        bool Adopt = false;
        bool Newer = false;
        if (FFirstPending) {
            Accept = Adopt = true;
            FFirstPending = false;
        } else if (IsNext(Sequence, FLastSequence)) {
            Accept = Adopt = Newer = true;
        } else if (Sequence > FLastSequence) {
            Accept = Newer = true; // from beyond a gap
        } else if (WholeMsBetween(Arrival, FLastArrival) > FLateWindow) {
            Accept = Adopt = true; // the sender has restarted its numbering
        }
        // A copy of a number that is held already (waiting behind a gap)
        // would be handed out twice. A restarted numbering is exempt: its
        // numbers are new datagrams even where they repeat held ones.
        if (Newer && Holds(Sequence))
            Accept = Adopt = false;
        Item->FBytes = Item->ByteSize();
        // No room: dropped like a datagram lost on the way, and counted.
        if (Accept && !FItems.empty() &&
            (FItems.size() >= FMaxCount || FBytes + Item->FBytes > FMaxBytes)) {
            Accept = Adopt = false;
            Dropped = true;
            FDropped.fetch_add(1, std::memory_order_relaxed);
        }
        // Set on a discarded item too, so its line names the number offered.
        Item->FSequence = Sequence;
        Item->FTimestamp = Timestamp;
        Item->FArrival = Arrival;
        if (Accept) {
            Log(*Item, AddingLine);
            Insert(std::move(Item), !Adopt);
            if (Adopt) {
                FLastSequence = Sequence;
                FLastTimestamp = Timestamp;
                FLastArrival = Arrival;
            }
        } else {
            Log(*Item, DiscardingLine); // freed below, outside the lock
        }
        CheckState();
        Notify = FItems.size() == 1 || !FWaiting;
    }
    Item.reset();
    if (Dropped && FOnDropped)
        FOnDropped(1);
    if (Notify)
        DoDataAvailable();
}

void TJitterBuffer::Clear() {
    std::deque<std::unique_ptr<TJitterBufferData>> Freed;
    std::lock_guard Guard(FLock);
    Freed.swap(FItems);
    FHeld.clear();
    FBytes = 0;
    FFirstPending = true;
    FLastSequence = 0;
    FLastTimestamp = 0;
    FLastArrival = {};
    FWaiting = false;
    FReady = false;
    // Freed goes after the guard: the items' destructors run outside the lock.
}

bool TJitterBuffer::CanPop() {
    std::lock_guard Guard(FLock);
    // Waiting: the held item may have waited long enough by now, even though
    // nothing else has arrived since.
    if (FWaiting)
        CheckState();
    return CanPopLocked();
}

std::unique_ptr<TJitterBufferData> TJitterBuffer::PopLocked(bool Force) {
    if (FWaiting && !Force)
        CheckState();
    if ((!Force && FWaiting) || FItems.empty())
        return nullptr;
    std::unique_ptr<TJitterBufferData> Item = TakeFirst();
    Log(*Item, PoppingLine);
    CheckState();
    return Item;
}

std::unique_ptr<TJitterBufferData> TJitterBuffer::Pop(bool Force) {
    std::lock_guard Guard(FLock);
    return PopLocked(Force);
}

bool TJitterBuffer::Pop(std::unique_ptr<TJitterBufferData>& Out, bool& More) {
    std::unique_ptr<TJitterBufferData> Item;
    {
        std::lock_guard Guard(FLock);
        Item = PopLocked(false);
        More = CanPopLocked();
    }
    if (!Item)
        return false;
    Out = std::move(Item); // frees what Out held before, outside the lock
    return true;
}

bool TJitterBuffer::WaitForData(int TimeoutMs) {
    using namespace std::chrono;
    // The wait itself runs on the system's steady clock; a held item's
    // remaining wait is measured on the buffer's.
    const auto Deadline = steady_clock::now() + milliseconds(std::max(TimeoutMs, 0));
    std::unique_lock Guard(FLock);
    for (;;) {
        if (FWaiting)
            CheckState();
        if (CanPopLocked())
            return true;
        auto Until = TimeoutMs < 0 ? steady_clock::time_point::max() : Deadline;
        if (FWaiting) {
            // Wake when the held item's wait is over, at least a millisecond on.
            const int64_t Left =
                FMaxWait - WholeMsBetween(FSteadyClock(), FItems.front()->Arrival());
            Until = std::min(Until, steady_clock::now() + milliseconds(std::max<int64_t>(Left, 1)));
        }
        if (TimeoutMs >= 0 && steady_clock::now() >= Deadline)
            return false;
        ++FDataWaiters;
        if (Until == steady_clock::time_point::max())
            FDataChanged.wait(Guard);
        else
            FDataChanged.wait_until(Guard, Until);
        --FDataWaiters;
    }
}

void TJitterBuffer::SetOnDataAvailable(TDataAvailableEvent Handler) {
    std::lock_guard Guard(FHandlerMutex);
    FOnDataAvailable =
        Handler ? std::make_shared<const TDataAvailableEvent>(std::move(Handler)) : nullptr;
    FHasHandler.store(FOnDataAvailable != nullptr, std::memory_order_release);
}

int TJitterBuffer::MaxWait() {
    std::lock_guard Guard(FLock);
    return FMaxWait;
}

void TJitterBuffer::SetMaxWait(int Milliseconds) {
    std::lock_guard Guard(FLock);
    FMaxWait = Milliseconds;
}

int TJitterBuffer::LateWindow() {
    std::lock_guard Guard(FLock);
    return FLateWindow;
}

void TJitterBuffer::SetLateWindow(int Milliseconds) {
    std::lock_guard Guard(FLock);
    FLateWindow = Milliseconds;
}

bool TJitterBuffer::Waiting() {
    std::lock_guard Guard(FLock);
    return FWaiting;
}

bool TJitterBuffer::FirstPending() {
    std::lock_guard Guard(FLock);
    return FFirstPending;
}

int64_t TJitterBuffer::LastSequence() {
    std::lock_guard Guard(FLock);
    return FLastSequence;
}

TDateTime TJitterBuffer::LastTimestamp() {
    std::lock_guard Guard(FLock);
    return FLastTimestamp;
}

int TJitterBuffer::Count() {
    std::lock_guard Guard(FLock);
    return static_cast<int>(FItems.size());
}

size_t TJitterBuffer::Bytes() {
    std::lock_guard Guard(FLock);
    return FBytes;
}

void TJitterBuffer::SetLimits(size_t MaxCount, size_t MaxBytes) {
    std::lock_guard Guard(FLock);
    FMaxCount = MaxCount;
    FMaxBytes = MaxBytes;
}

size_t TJitterBuffer::MaxCount() {
    std::lock_guard Guard(FLock);
    return FMaxCount;
}

size_t TJitterBuffer::MaxBytes() {
    std::lock_guard Guard(FLock);
    return FMaxBytes;
}

void TJitterBuffer::SetOnDropped(TDroppedEvent Handler) {
    FOnDropped = std::move(Handler);
}

} // namespace tessaline
