// The jitter buffer of the local server's UDP trace feed: it holds numbered
// datagrams, hands them out in order, waits a short while (MaxWait) for a
// missing number, skips the gap when the wait is over, drops stale copies and
// accepts a new numbering after a long pause (LateWindow). It knows nothing of
// the datagrams' content; the feed derives its items from TJitterBufferData.
//
// Every wait is measured on a steady clock: MaxWait, LateWindow and the order
// of arrival. The wall clock only stamps items with the date-time they are
// shown with, so a daylight-saving change or a clock set by hand neither
// passes for a restart of the sender's numbering nor holds items back.
//
// Order of Items: by arrival time, and by sequence number only for items
// that arrived within one millisecond of each other (see CompareJitterData).
// That comparison is not transitive, so each accepted item is inserted at its
// place by a scan from the tail instead of sorting the list.
//
// Beyond the plain rules, the buffer
//  - lets a held item out once MaxWait has passed even when nothing else
//    arrives: CanPop and Pop re-examine a waiting buffer;
//  - hands out at once a first item that directly follows the last adopted
//    number, so one lost datagram does not delay every later one;
//  - discards a copy of a newer number that it already holds;
//  - holds at most MaxCount items and MaxBytes bytes (a stalled consumer or
//    a flooding sender cannot grow it without end): an item that would go
//    beyond either is dropped and counted (DroppedCount, OnDropped).
//
// Every step per item is O(1) on average: the numbers held beyond a gap are
// indexed, so finding a copy does not walk the buffer (an item adopted on
// arrival needs no entry: a copy of it is no newer than the last adopted
// number, and the late window decides it), and an item's place is sought from
// the tail among the items of its own millisecond, at most MaxInsertScan of
// them (beyond that, a sender that sends numbers backwards within one
// millisecond has them handed out in arrival order).
//
// Decisions of our own:
//  - The debug lines go to the debug output channel (OutputDebugLine) as
//    "<Msg> [<number>] <Text>", the number printed in full 64 bits.
//  - A discarded item gets its number and arrival time before its line is
//    written, so "Discarding buffer" names the number that was offered.
//  - The copy rule covers numbers newer than the last adopted one; after a
//    restart of the sender's numbering (the late window) a repeated number is
//    a new datagram and is held beside the old one.
//  - Spans of time count whole milliseconds of the steady clock; a timestamp
//    that is not a finite number counts as the wall clock's current time.
//  - DataReady is pulsed, and WaitForData woken, when the buffer turns from
//    nothing to hand out to something to hand out, not for every item: a
//    consumer that keeps up is not woken for items it takes anyway.
//
// Threads: Add runs on the feed's listener thread, CanPop, Pop and
// WaitForData on the monitor's event thread; FLock serialises them, taken once
// per call. Log runs inside the lock, OnDataAvailable after it is released, on
// the thread that called Add.
#pragma once

#include "platform/DateTime.h"
#include "platform/PulseEvent.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tessaline {

class TJitterBuffer;

// One item for a jitter buffer. The buffer sets Sequence, Timestamp and
// Arrival when the item is added.
class TJitterBufferData {
public:
    explicit TJitterBufferData(TJitterBuffer* Buffer) : FBuffer(Buffer) {}
    virtual ~TJitterBufferData() = default;
    TJitterBufferData(const TJitterBufferData&) = delete;
    TJitterBufferData& operator=(const TJitterBufferData&) = delete;

    TJitterBuffer* Buffer() const { return FBuffer; }
    int64_t Sequence() const { return FSequence; }
    TDateTime Timestamp() const { return FTimestamp; }
    // When the buffer took the item, on its steady clock: its waits count from here.
    std::chrono::steady_clock::time_point Arrival() const { return FArrival; }

    // A description of the item for the buffer's debug lines.
    std::string Text;

    // The memory the item holds, counted against the buffer's MaxBytes.
    virtual size_t ByteSize() const { return sizeof(TJitterBufferData) + Text.size(); }

private:
    friend class TJitterBuffer;
    TJitterBuffer* const FBuffer;
    size_t FBytes = 0;     // ByteSize when it was added
    bool FIndexed = false; // its number is in the buffer's index of held numbers
    int64_t FSequence = 0;
    TDateTime FTimestamp = 0;
    std::chrono::steady_clock::time_point FArrival{};
};

// Negative when A comes first: the earlier arrival when they differ by one
// millisecond or more; otherwise the smaller sequence number, or the larger
// one when the numbers lie more than 5000 apart (the numbering has wrapped).
int CompareJitterData(const TJitterBufferData& A, const TJitterBufferData& B);

class TJitterBuffer {
public:
    // Raised with the buffer as sender and a second argument that is always 0.
    using TDataAvailableEvent = std::function<void(TJitterBuffer& Sender, int64_t Arg)>;
    // The date-time items are stamped with when the caller gives none.
    using TWallClock = std::function<TDateTime()>;
    // What every wait is measured on; it never steps back.
    using TSteadyClock = std::function<std::chrono::steady_clock::time_point()>;

    // Raised after an item was dropped for want of room, outside the lock,
    // on the thread that called Add; Count is the number dropped (1).
    using TDroppedEvent = std::function<void(uint64_t Count)>;

    static constexpr int DefaultMaxWait = 100;
    static constexpr int DefaultLateWindow = 10000;
    // About a second of a very busy feed, or ten seconds of a busy one.
    static constexpr size_t DefaultMaxCount = 100000;
    static constexpr size_t DefaultMaxBytes = 32 * 1024 * 1024;
    static constexpr int MaxInsertScan = 256;

    // An empty clock stands for the system's: Now and std::chrono::steady_clock.
    explicit TJitterBuffer(TWallClock WallClock = {}, TSteadyClock SteadyClock = {});
    virtual ~TJitterBuffer();
    TJitterBuffer(const TJitterBuffer&) = delete;
    TJitterBuffer& operator=(const TJitterBuffer&) = delete;

    // Virtual operations.
protected:
    // Writes "<Msg> [<sequence>] <text>" to the debug output channel.
    virtual void Log(const TJitterBufferData& Data, const std::string& Msg);
    // Raises OnDataAvailable if assigned.
    virtual void DoDataAvailable();
    // Decides whether the first item must wait for a missing number, adopts
    // it when it is next in line or has waited MaxWait, and pulses DataReady
    // when an item can be handed out where none could before. Called with
    // FLock held (Add, Pop, CanPop and WaitForData hold it).
    virtual void CheckState();

public:
    // Offers an item with number Sequence that arrives now, stamped with the
    // date-time Timestamp. The buffer takes ownership (moving out of Data)
    // whether it holds the item or discards it, except when Data is empty or
    // meant for another buffer: then it raises "Jitter data does not specify
    // this jitter buffer" and Data still holds the item. A Timestamp that is
    // not a finite number counts as the wall clock's current time.
    virtual void Add(std::unique_ptr<TJitterBufferData>&& Data, TDateTime Timestamp,
                     int64_t Sequence);
    // Frees every item and returns to the starting state (as new, but for
    // the limits, the handlers and DroppedCount), for a feed that starts
    // afresh.
    virtual void Clear();
    // True when an item can be handed out now.
    virtual bool CanPop();
    // The first item, when one can be handed out or Force is set; the caller
    // owns it. Popping does not change LastSequence.
    virtual std::unique_ptr<TJitterBufferData> Pop(bool Force = false);
    // Moves the first item into Out when one can be handed out and returns
    // true; More tells whether another can be handed out right after it, so a
    // consumer needs one call per item and no CanPop. Returns false, More
    // false and Out untouched when none can.
    bool Pop(std::unique_ptr<TJitterBufferData>& Out, bool& More);
    // Waits at most TimeoutMs milliseconds (negative: without limit) until an
    // item can be handed out; true when one can. It checks and waits under the
    // buffer's lock, so an item that arrives between a consumer's last Pop
    // and its wait is not missed; a held item's end of wait ends it too.
    bool WaitForData(int TimeoutMs);

    // Pulsed when the buffer turns from nothing to hand out to something to
    // hand out. A pulse reaches only threads already waiting: a consumer that
    // must not miss an item waits with WaitForData, or waits a bounded time.
    TPulseEvent& DataReady() { return FDataReady; }
    void SetOnDataAvailable(TDataAvailableEvent Handler);
    // Set before items are added (not while Add may run on another thread).
    void SetOnDropped(TDroppedEvent Handler);

    int MaxWait();
    void SetMaxWait(int Milliseconds);
    int LateWindow();
    void SetLateWindow(int Milliseconds);

    bool Waiting();
    bool FirstPending();
    int64_t LastSequence();
    TDateTime LastTimestamp();
    int Count();
    // The bytes the held items count (ByteSize each).
    size_t Bytes();
    // Limits for items held; at least one item is always let in.
    void SetLimits(size_t MaxCount, size_t MaxBytes);
    size_t MaxCount();
    size_t MaxBytes();
    // Items dropped for want of room since creation.
    uint64_t DroppedCount() const { return FDropped.load(std::memory_order_relaxed); }

protected:
    // Guards the state below. Not re-entrant: overrides of Log and CheckState,
    // which run holding it, must not call the buffer's public operations.
    std::mutex FLock;

private:
    bool Holds(int64_t Sequence) const { return FHeld.contains(Sequence); }
    // Takes the first item out of Items and the index.
    std::unique_ptr<TJitterBufferData> TakeFirst();
    void Insert(std::unique_ptr<TJitterBufferData> Item, bool Indexed);
    void AdoptFirst();
    bool CanPopLocked() const { return !FItems.empty() && !FWaiting; }
    std::unique_ptr<TJitterBufferData> PopLocked(bool Force);

    std::deque<std::unique_ptr<TJitterBufferData>> FItems;
    // How many items of each number are held beyond a gap (a restarted
    // numbering may repeat one).
    std::unordered_map<int64_t, uint32_t> FHeld;
    size_t FBytes = 0;
    size_t FMaxCount = DefaultMaxCount;
    size_t FMaxBytes = DefaultMaxBytes;
    std::atomic<uint64_t> FDropped{0};
    TDroppedEvent FOnDropped;
    TPulseEvent FDataReady;
    std::condition_variable FDataChanged; // wakes WaitForData, with FLock
    int FDataWaiters = 0;                 // threads in WaitForData
    // Whether an item could be handed out when FLock was last released:
    // DataReady is pulsed when this turns true.
    bool FReady = false;
    bool FWaiting = false;
    int64_t FLastSequence = 0;
    TDateTime FLastTimestamp = 0;
    std::chrono::steady_clock::time_point FLastArrival{};
    bool FFirstPending = true;
    int FMaxWait = DefaultMaxWait;
    int FLateWindow = DefaultLateWindow;
    const TWallClock FWallClock;
    const TSteadyClock FSteadyClock;

    std::mutex FHandlerMutex;
    // Shared, so raising it copies no captures; FHasHandler spares the lock
    // on every Add while none is assigned.
    std::shared_ptr<const TDataAvailableEvent> FOnDataAvailable;
    std::atomic<bool> FHasHandler{false};
};

} // namespace tessaline
