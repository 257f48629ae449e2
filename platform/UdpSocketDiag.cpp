#include "platform/UdpSocketDiag.h"

#include "platform/Deadline.h"
#include "platform/SocketError.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <limits>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace tessaline {

namespace {

// Room for one receive: the kernel fills a dump's parts up to about a page
// or two; a larger part is refused rather than read in pieces.
constexpr size_t ReceiveBufferSize = 32 * 1024;

struct TRequest {
    nlmsghdr Header;
    inet_diag_req_v2 Body;
};

TRequest MakeRequest(uint8_t Family, bool Dump, uint32_t Sequence) {
    TRequest Request{};
    Request.Header.nlmsg_len = sizeof(TRequest);
    Request.Header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    Request.Header.nlmsg_flags = NLM_F_REQUEST | (Dump ? NLM_F_DUMP : 0);
    Request.Header.nlmsg_seq = Sequence;
    Request.Body.sdiag_family = Family;
    Request.Body.sdiag_protocol = IPPROTO_UDP;
    Request.Body.idiag_states = ~0u; // bound and connected alike
    Request.Body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    Request.Body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return Request;
}

std::optional<in_addr> Ipv4Address(const std::string& Host) {
    in_addr Address{};
    if (::inet_pton(AF_INET, Host.c_str(), &Address) != 1)
        return std::nullopt;
    return Address;
}

bool CanSendFrom(const TSockDiagSocket& Socket, const in_addr& Sender, uint16_t Port) {
    if (Socket.Port != Port)
        return false;
    std::array<uint8_t, 16> Own{};
    if (Socket.Family == AF_INET) {
        std::memcpy(Own.data(), &Sender.s_addr, 4);
        std::array<uint8_t, 16> Any{};
        return Socket.Address == Own || Socket.Address == Any;
    }
    if (Socket.Family == AF_INET6) {
        // ::ffff:a.b.c.d, or :: (a dual-stack socket sends IPv4 as that).
        Own[10] = Own[11] = 0xFF;
        std::memcpy(Own.data() + 12, &Sender.s_addr, 4);
        std::array<uint8_t, 16> Any{};
        return Socket.Address == Own || Socket.Address == Any;
    }
    return false;
}

} // namespace

TSockDiagReplyPart ParseSockDiagReply(const void* Data, size_t Size, uint32_t Sequence,
                                      std::vector<TSockDiagSocket>& Sockets, size_t MaxSockets) {
    const auto* Bytes = static_cast<const uint8_t*>(Data);
    size_t Offset = 0;
    while (Offset < Size) {
        nlmsghdr Header{};
        if (Size - Offset < sizeof Header)
            return {TSockDiagReplyState::Bad};
        std::memcpy(&Header, Bytes + Offset, sizeof Header);
        if (Header.nlmsg_len < NLMSG_HDRLEN || Header.nlmsg_len > Size - Offset)
            return {TSockDiagReplyState::Bad};
        const uint8_t* Payload = Bytes + Offset + NLMSG_HDRLEN;
        const size_t PayloadSize = Header.nlmsg_len - NLMSG_HDRLEN;
        // The last message need not be padded to the alignment.
        Offset += std::min<size_t>(NLMSG_ALIGN(Header.nlmsg_len), Size - Offset);
        if (Header.nlmsg_seq != Sequence)
            continue; // a late answer to an earlier request
        switch (Header.nlmsg_type) {
        case NLMSG_NOOP:
            break;
        case NLMSG_DONE:
            return {TSockDiagReplyState::Done};
        case NLMSG_ERROR: {
            int Error = 0;
            if (PayloadSize < sizeof Error)
                return {TSockDiagReplyState::Bad};
            std::memcpy(&Error, Payload, sizeof Error);
            if (Error == 0)
                return {TSockDiagReplyState::Done}; // an acknowledgement
            if (Error > 0 || Error == std::numeric_limits<int>::min())
                return {TSockDiagReplyState::Bad};
            return {TSockDiagReplyState::Error, -Error};
        }
        case SOCK_DIAG_BY_FAMILY: {
            inet_diag_msg Message{};
            if (PayloadSize < sizeof Message || Sockets.size() >= MaxSockets)
                return {TSockDiagReplyState::Bad};
            std::memcpy(&Message, Payload, sizeof Message);
            if (Message.idiag_family != AF_INET && Message.idiag_family != AF_INET6)
                return {TSockDiagReplyState::Bad};
            TSockDiagSocket Socket;
            Socket.Family = Message.idiag_family;
            std::memcpy(Socket.Address.data(), Message.id.idiag_src,
                        Message.idiag_family == AF_INET ? 4 : 16);
            Socket.Port = ntohs(Message.id.idiag_sport);
            Socket.Identity = {static_cast<uid_t>(Message.idiag_uid), Message.idiag_inode};
            Sockets.push_back(Socket);
            // An answer to a single socket's request is one message.
            if ((Header.nlmsg_flags & NLM_F_MULTI) == 0)
                return {TSockDiagReplyState::Done};
            break;
        }
        default:
            return {TSockDiagReplyState::Bad};
        }
    }
    return {TSockDiagReplyState::More};
}

TUdpSocketDiag::TUdpSocketDiag(std::chrono::milliseconds Timeout)
    : FSocket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)), FTimeout(Timeout),
      FBuffer(ReceiveBufferSize) {
    if (!FSocket.Valid())
        throw ESocketError("Cannot open the kernel's socket diagnostics: " +
                           SystemErrorText(errno));
}

std::optional<std::vector<TSockDiagSocket>> TUdpSocketDiag::Ask(const void* Request, size_t Size,
                                                                uint32_t Sequence, bool Dump) {
    sockaddr_nl Kernel{};
    Kernel.nl_family = AF_NETLINK;
    ++FQueries;
    ssize_t Sent = 0;
    do
        Sent = ::sendto(FSocket.Get(), Request, Size, 0, reinterpret_cast<sockaddr*>(&Kernel),
                        sizeof Kernel);
    while (Sent < 0 && errno == EINTR);
    if (Sent != static_cast<ssize_t>(Size))
        return std::nullopt;
    std::vector<TSockDiagSocket> Sockets;
    const TDeadline Deadline(static_cast<int>(FTimeout.count()));
    for (;;) {
        pollfd Wait{FSocket.Get(), POLLIN, 0};
        const int Ready = ::poll(&Wait, 1, Deadline.RemainingMs());
        if (Ready < 0 && errno == EINTR)
            continue;
        if (Ready <= 0)
            return std::nullopt; // no answer in time
        sockaddr_nl From{};
        socklen_t FromSize = sizeof From;
        const ssize_t Received =
            ::recvfrom(FSocket.Get(), FBuffer.data(), FBuffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                       reinterpret_cast<sockaddr*>(&From), &FromSize);
        if (Received < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return std::nullopt; // ENOBUFS: the kernel dropped part of it
        }
        if (static_cast<size_t>(Received) > FBuffer.size())
            return std::nullopt; // cut short
        if (From.nl_pid != 0)
            continue; // only the kernel answers
        const auto Part = ParseSockDiagReply(FBuffer.data(), static_cast<size_t>(Received),
                                             Sequence, Sockets, MaxSockets);
        switch (Part.State) {
        case TSockDiagReplyState::More:
            break;
        case TSockDiagReplyState::Done:
            return Sockets;
        case TSockDiagReplyState::Error:
            // A single socket's request: no such socket. A dump that finds
            // none ends without error, so there it means the kernel has no
            // diagnostics for UDP.
            if (Part.ErrorCode == ENOENT && !Dump)
                return std::vector<TSockDiagSocket>{};
            return std::nullopt;
        case TSockDiagReplyState::Bad:
            return std::nullopt;
        }
    }
}

std::optional<std::vector<TUdpSocketIdentity>> TUdpSocketDiag::SocketsAt(const std::string& Host,
                                                                         uint16_t Port) {
    const auto Sender = Ipv4Address(Host);
    if (!Sender)
        return std::nullopt;
    std::vector<TUdpSocketIdentity> Found;
    // IPv4 sockets first; a dual-stack IPv6 socket only when no IPv4 one can
    // have sent it (both on one port need both bound with SO_REUSEADDR).
    for (const uint8_t Family : {uint8_t{AF_INET}, uint8_t{AF_INET6}}) {
        TRequest Request = MakeRequest(Family, true, ++FSequence);
        Request.Body.id.idiag_sport = htons(Port); // the kernel lists only that port
        const auto Sockets = Ask(&Request, sizeof Request, FSequence, true);
        if (!Sockets)
            return std::nullopt;
        for (const TSockDiagSocket& Socket : *Sockets)
            if (Socket.Family == Family && CanSendFrom(Socket, *Sender, Port))
                Found.push_back(Socket.Identity);
        if (!Found.empty())
            break;
    }
    return Found;
}

std::optional<TUdpSocketIdentity> TUdpSocketDiag::SocketAt(const std::string& Host, uint16_t Port,
                                                           uint16_t LocalPort) {
    const auto Sender = Ipv4Address(Host);
    if (!Sender)
        return std::nullopt;
    // The kernel looks the socket up as for a datagram arriving at it: the
    // request's destination is the socket's own address, its source ours.
    TRequest Request = MakeRequest(AF_INET, false, ++FSequence);
    std::memcpy(Request.Body.id.idiag_dst, &Sender->s_addr, 4);
    Request.Body.id.idiag_dport = htons(Port);
    Request.Body.id.idiag_src[0] = htonl(INADDR_LOOPBACK);
    Request.Body.id.idiag_sport = htons(LocalPort);
    const auto Sockets = Ask(&Request, sizeof Request, FSequence, false);
    if (!Sockets || Sockets->size() != 1)
        return std::nullopt;
    return Sockets->front().Identity;
}

} // namespace tessaline
