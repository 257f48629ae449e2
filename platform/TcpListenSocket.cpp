#include "platform/TcpListenSocket.h"

#include "platform/Deadline.h"
#include "platform/SocketAddress.h"
#include "platform/SocketError.h"

#include <cerrno>
#include <poll.h>

namespace tessaline {

namespace {

// accept() reports the failures of a connection that went away before it was
// taken; the listening socket itself is fine, so the wait goes on.
bool ConnectionWentAway(int Error) {
    switch (Error) {
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
        return true;
    default:
        return false;
    }
}

} // namespace

TTcpListenSocket::TTcpListenSocket(const std::string& Host, uint16_t Port, int Backlog) {
    const std::string Target = HostPortText(Host, Port);
    const TSocketAddress Address =
        ResolveAddresses(Host, Port, SOCK_STREAM, AF_UNSPEC, true).front();
    FSocket.Reset(::socket(Address.Family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!FSocket.Valid())
        throw ESocketError(Format("Cannot listen on %s: %s", Target, SystemErrorText(errno)));
    // A restarted server takes its port back at once, not after the old
    // connections' wait time; an active listener still keeps others off it.
    const int On = 1;
    ::setsockopt(FSocket.Get(), SOL_SOCKET, SO_REUSEADDR, &On, sizeof On);
    if (::bind(FSocket.Get(), Address.Get(), Address.Length) != 0 ||
        ::listen(FSocket.Get(), Backlog) != 0)
        throw ESocketError(Format("Cannot listen on %s: %s", Target, SystemErrorText(errno)));
    FSocket.ReadBoundAddress();
}

std::unique_ptr<TTcpClientSocket> TTcpListenSocket::Accept(int TimeoutMs) {
    const TDeadline Deadline(TimeoutMs);
    for (;;) {
        FSocket.CheckOpen();
        TSocketAddress Peer;
        Peer.Length = sizeof Peer.Storage;
        TSocketHandle Accepted(::accept4(FSocket.Get(), reinterpret_cast<sockaddr*>(&Peer.Storage),
                                         &Peer.Length, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (Accepted.Valid())
            return std::unique_ptr<TTcpClientSocket>(
                new TTcpClientSocket(std::move(Accepted), Peer.Text()));
        const int Error = errno;
        if (Error == EINTR || ConnectionWentAway(Error))
            continue;
        if (Error != EAGAIN && Error != EWOULDBLOCK) {
            FSocket.CheckOpen();
            throw ESocketError(
                Format("Cannot accept on %s: %s", FSocket.Address(), SystemErrorText(Error)));
        }
        if (!FSocket.Wait(POLLIN, Deadline.RemainingMs()))
            return nullptr;
    }
}

void TTcpListenSocket::Close() {
    FSocket.Close(true);
}

} // namespace tessaline
