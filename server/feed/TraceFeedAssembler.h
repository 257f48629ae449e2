// What the UDP trace-feed monitor's event thread does with each datagram it
// pops from the jitter buffer: joins a message's fragments per port, splits
// call information into its fields, decodes display references, and gives the
// port event to post (at most one per datagram). Knows nothing of sockets or
// of the monitor: ports are looked up through the caller's function, and a
// datagram for a port that does not exist is dropped.
// Threads: one thread at a time (the event thread); the pending fragments
// (each port's Partial) are touched only there and have no lock.
//
// Call information is joined apart from the ports' messages, by the
// datagram's own port field (which names no port: the port is in its PortID
// pair), and its pairs are split only once the last fragment is in and the
// final NUL is gone. Splitting each fragment on its own would send a first
// fragment into its port's pending text and lose the last one, which has no
// PortID; splitting before the NUL is removed would read "Trunk=9" + NUL as 0.
//
// Pending texts are bounded: a message that grows beyond MaxMessageSize, or
// would take all pending texts together beyond MaxPendingBytes, is dropped up
// to its last fragment, and fragments of call information under more than
// MaxPendingCalls port fields at once are dropped. Each dropped message (or
// refused fragment) is counted (DroppedCount) and reported to OnDropped.
#pragma once

#include "core/PortMonitorEvent.h"
#include "server/DisplayTextDecoder.h"
#include "server/feed/TraceFeedDatagram.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tessaline {

class TCustomPortItem;

// The port named PortName (exact, case-sensitive), or nullptr.
using TTraceFeedPortLookup = std::function<TCustomPortItem*(const std::string& PortName)>;

class TTraceFeedAssembler {
public:
    static constexpr size_t MaxMessageSize = 1024 * 1024;
    static constexpr size_t MaxPendingCalls = 256;
    static constexpr size_t MaxPendingBytes = 8 * 1024 * 1024;

    // Raised on the assembling thread for every message dropped.
    using TDroppedEvent = std::function<void(uint64_t Count)>;

    // Decoder: decodes display messages (not owned; may be empty, then their
    // texts pass as joined). It must outlive the assembler.
    explicit TTraceFeedAssembler(TTraceFeedPortLookup FindPort,
                                 TDisplayTextDecoder* Decoder = nullptr);
    TTraceFeedAssembler(const TTraceFeedAssembler&) = delete;
    TTraceFeedAssembler& operator=(const TTraceFeedAssembler&) = delete;

    // Takes one popped datagram; the port event to post (a message, or a new
    // call), stamped with Time, if any.
    std::optional<TPortMonitorEvent> ProcessDatagram(const TTolvaUDPPortMonitorJitterData& Item,
                                                     TDateTime Time);
    // The same for an item as the jitter buffer hands it out; an item of
    // another kind gives nothing.
    std::optional<TPortMonitorEvent> ProcessDatagram(const TJitterBufferData& Item, TDateTime Time);

    // Forgets the port's pending fragments (the port has started again).
    void Started(const std::string& PortName);
    // Forgets every pending fragment, for a feed that starts afresh.
    void Clear();

    void SetOnDropped(TDroppedEvent Handler) { FOnDropped = std::move(Handler); }
    // Messages and fragments dropped since creation. Any thread.
    uint64_t DroppedCount() const { return FDropped.load(std::memory_order_relaxed); }
    // The bytes of all pending texts together.
    size_t PendingBytes() const { return FPendingBytes; }

private:
    struct TPending {
        std::string Text;
        bool Overflowed = false; // dropped until the message's last fragment
    };
    // Adds a fragment; the whole message when it was the last one, with its
    // final NUL removed.
    std::optional<std::string> Join(std::map<std::string, TPending>& Pending,
                                    const std::string& Key,
                                    const TTolvaUDPPortMonitorJitterData& Item);
    void Forget(std::map<std::string, TPending>& Pending,
                std::map<std::string, TPending>::iterator It);
    void CountDropped();
    std::optional<TPortMonitorEvent> CallInformation(const TTolvaUDPPortMonitorJitterData& Item,
                                                     TDateTime Time);

    const TTraceFeedPortLookup FFindPort;
    TDisplayTextDecoder* const FDecoder;          // not owned
    std::map<std::string, TPending> FPartial;     // by port name
    std::map<std::string, TPending> FCallPartial; // by the datagram's port field
    size_t FPendingBytes = 0;                     // of both maps' texts
    std::atomic<uint64_t> FDropped{0};
    TDroppedEvent FOnDropped;
};

} // namespace tessaline
