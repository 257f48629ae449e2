// Who owns a UDP socket, asked of the kernel's socket-diagnostics interface
// (a NETLINK_SOCK_DIAG socket) instead of reading the whole socket tables:
// each question names one port, so it costs one request and a reply that
// lists only the sockets on that port.
//
// Two questions, both for a datagram's sender Host:Port (a numeric IPv4
// address, as an IPv4 socket receives them):
// - SocketsAt: every socket that can send from there, that is every IPv4
//   socket on that port bound to Host or to 0.0.0.0, else (none) every IPv6
//   socket on that port bound to ::ffff:Host or to :: (a dual-stack socket);
// - SocketAt: the one socket the kernel would hand a reply from LocalPort
//   (on 127.0.0.1) to Host:Port; the cheap question, one socket looked up.
// Each answer carries the owner's user id and the socket's inode, which tells
// one socket from a later one on the same port.
//
// The reply is outside input: every length is checked before it is read
// (ParseSockDiagReply), a reply waits at most the time-out, and the number of
// sockets taken from one reply is bounded.
//
// Threads: one TUdpSocketDiag is used by one thread at a time.
#pragma once

#include "platform/FileDescriptor.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tessaline {

struct TUdpSocketIdentity {
    uid_t User = 0;
    uint64_t Inode = 0;
    bool operator==(const TUdpSocketIdentity&) const = default;
};

// One socket of a reply.
struct TSockDiagSocket {
    uint8_t Family = 0;                // AF_INET or AF_INET6
    std::array<uint8_t, 16> Address{}; // local, network order; IPv4 in the first 4 bytes
    uint16_t Port = 0;                 // local
    TUdpSocketIdentity Identity;
};

enum class TSockDiagReplyState {
    More,  // the messages so far are sound; the reply goes on
    Done,  // the reply is complete
    Error, // the kernel refused the request (ErrorCode)
    Bad,   // a message does not fit its length, or too many sockets
};

struct TSockDiagReplyPart {
    TSockDiagReplyState State = TSockDiagReplyState::More;
    int ErrorCode = 0; // with Error: the positive errno
};

// Parses one received buffer of a reply to the request numbered Sequence,
// appending its sockets to Sockets (at most MaxSockets in all). Messages of
// other requests (a late reply to an earlier one) are skipped.
TSockDiagReplyPart ParseSockDiagReply(const void* Data, size_t Size, uint32_t Sequence,
                                      std::vector<TSockDiagSocket>& Sockets, size_t MaxSockets);

class TUdpSocketDiag {
public:
    static constexpr std::chrono::milliseconds DefaultTimeout{250};
    // A port shared by more sockets than this is not told.
    static constexpr size_t MaxSockets = 256;

    // Raises ESocketError when the interface cannot be opened.
    explicit TUdpSocketDiag(std::chrono::milliseconds Timeout = DefaultTimeout);
    TUdpSocketDiag(const TUdpSocketDiag&) = delete;
    TUdpSocketDiag& operator=(const TUdpSocketDiag&) = delete;

    // Nothing when the kernel does not answer in time or Host is not a
    // numeric IPv4 address; empty when no socket can send from there.
    std::optional<std::vector<TUdpSocketIdentity>> SocketsAt(const std::string& Host,
                                                             uint16_t Port);
    // Nothing when no socket owns Host:Port now, the kernel does not answer
    // or Host is not a numeric IPv4 address.
    std::optional<TUdpSocketIdentity> SocketAt(const std::string& Host, uint16_t Port,
                                               uint16_t LocalPort);

    // Requests sent since construction.
    uint64_t QueryCount() const { return FQueries; }

private:
    // Sends one request and gathers its reply; nothing on failure; an empty
    // list when there is no such socket.
    std::optional<std::vector<TSockDiagSocket>> Ask(const void* Request, size_t Size,
                                                    uint32_t Sequence, bool Dump);

    TFileDescriptor FSocket;
    const std::chrono::milliseconds FTimeout;
    uint32_t FSequence = 0;
    uint64_t FQueries = 0;
    std::vector<uint8_t> FBuffer;
};

} // namespace tessaline
