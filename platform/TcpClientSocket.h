// A TCP connection, to a tool server or accepted by TTcpListenSocket: whole
// reads and writes with time-outs over a non-blocking socket, and a Disconnect
// that stops a blocked call at once.
// Thread contract: Disconnect may be called from any thread; everything else
// from one thread at a time; destroy it only once no other thread uses it.
#pragma once

#include "platform/Deadline.h"
#include "platform/SocketAddress.h"
#include "platform/SocketError.h"
#include "platform/SocketHandle.h"
#include "platform/WakeSignal.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace tessaline {

// A write that made no progress for its stall limit: the peer stopped reading.
class ESocketStalled : public ESocketError {
public:
    using ESocketError::ESocketError;
};

// How a read ended when it did not fail.
enum class TReadResult { Complete, TimedOut };

class TTcpClientSocket {
public:
    TTcpClientSocket() = default;
    TTcpClientSocket(const TTcpClientSocket&) = delete;
    TTcpClientSocket& operator=(const TTcpClientSocket&) = delete;

    // Connects to Host (a name or a numeric address), trying each of its
    // addresses in turn, within TimeoutMs (negative: no limit). Raises
    // ESocketError on refusal, time-out or an unknown host; a failed attempt
    // leaves the socket unconnected, ready for another. ESocketClosed after
    // Disconnect, which ends the wait for an answer but not the system's
    // lookup of a name.
    void Connect(const std::string& Host, uint16_t Port, int TimeoutMs);

    // Reads exactly Size bytes within TimeoutMs (negative: no limit).
    // TimedOut: not one byte came, nothing was consumed, the call may be
    // repeated. Raises ESocketClosed when the peer closes (the message says
    // how far the read had come) or after Disconnect; ESocketError for other
    // failures, among them a time-out part-way, which leaves the stream
    // without its place.
    [[nodiscard]] TReadResult Read(void* Buffer, size_t Size, int TimeoutMs);
    // Reads what has arrived, at least one byte and at most Size, waiting
    // within TimeoutMs (negative: no limit) for the first: one call takes
    // many small messages at once. 0 when nothing came in time. Raises as Read.
    [[nodiscard]] size_t ReadSome(void* Buffer, size_t Size, int TimeoutMs);
    // Writes every byte within TimeoutMs (negative: no limit). A peer that has
    // gone raises ESocketClosed, never SIGPIPE; a time-out raises ESocketError.
    void Write(const void* Data, size_t Size, int TimeoutMs);
    // Writes every byte, however long it takes, as long as the peer keeps
    // taking them: raises ESocketStalled when no byte goes out for StallMs,
    // so a peer that stops reading cannot hold the writer for good. Other
    // failures as Write.
    void WriteWhileProgressing(const void* Data, size_t Size, int StallMs);

    // Ends the connection for good: a blocked call returns at once with
    // ESocketClosed, the peer sees the connection close, every later call
    // raises ESocketClosed. The descriptor is released by the destructor, so
    // a thread still inside a call never meets a reused descriptor.
    void Disconnect();

    bool Connected() const { return FSocket.Valid() && !FDisconnected.load(); }
    // "host:port" as given to Connect, or the address of an accepted peer.
    const std::string& PeerName() const { return FPeerName; }
    // For waiting beside other signals (TThread::WaitForDescriptor); -1 when
    // unconnected. Never read, write or close it directly.
    int Descriptor() const { return FSocket.Get(); }

private:
    friend class TTcpListenSocket;
    TTcpClientSocket(TSocketHandle Accepted, std::string PeerName);

    // One address: empty when connected, otherwise why not.
    std::string TryConnect(const TSocketAddress& Address, const std::string& Target, int TimeoutMs,
                           const TDeadline& Deadline);
    void Publish(TSocketHandle Socket, const std::string& Target);
    void Withdraw();
    // Both reads: one receive of at least one byte and at most Size, waiting
    // until Deadline for the first; the count, 0 when the deadline passed
    // first, or PeerEnded when the peer closed its side.
    static constexpr size_t PeerEnded = static_cast<size_t>(-1);
    size_t ReceiveSome(void* Buffer, size_t Size, const TDeadline& Deadline);
    // Both writes: TimeoutMs counts from the start, or from the last progress.
    void WriteBytes(const void* Data, size_t Size, int TimeoutMs, bool RestartOnProgress);
    void RequireConnected(const char* Action) const;
    [[noreturn]] void RaiseDisconnected() const;
    [[noreturn]] void RaiseFailure(const char* Action, int Error) const;

    TWakeSignal FWake;
    std::atomic<bool> FDisconnected{false};
    // Guards FSocket's changes against Disconnect on another thread; the
    // owning thread reads it without the lock, being its only writer.
    std::mutex FSocketLock;
    TSocketHandle FSocket;
    std::string FPeerName;
};

} // namespace tessaline
