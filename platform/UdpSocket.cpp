#include "platform/UdpSocket.h"

#include "platform/Deadline.h"
#include "platform/SocketAddress.h"
#include "platform/SocketError.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace tessaline {

TUdpSocket::TUdpSocket(uint16_t Port, TUdpScope Scope) {
    sockaddr_in Inet{};
    Inet.sin_family = AF_INET;
    Inet.sin_port = htons(Port);
    Inet.sin_addr.s_addr = htonl(Scope == TUdpScope::Loopback ? INADDR_LOOPBACK : INADDR_ANY);
    TSocketAddress Address;
    std::memcpy(&Address.Storage, &Inet, sizeof Inet);
    Address.Length = sizeof Inet;
    const std::string Target = Address.Text();
    // No SO_REUSEADDR: with it a second socket could share the port and take
    // datagrams meant for this one.
    FSocket.Reset(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!FSocket.Valid() || ::bind(FSocket.Get(), Address.Get(), Address.Length) != 0)
        throw ESocketError(
            Format("Cannot bind UDP socket to %s: %s", Target, SystemErrorText(errno)));
    // A process that may (CAP_NET_ADMIN) goes past the system's cap
    // (net.core.rmem_max) with SO_RCVBUFFORCE; any other gets what the cap
    // allows, silently, so what was granted is read back.
    const int Requested = RequestedReceiveBuffer;
    FReceiveBufferForced =
        ::setsockopt(FSocket.Get(), SOL_SOCKET, SO_RCVBUFFORCE, &Requested, sizeof Requested) == 0;
    if (!FReceiveBufferForced)
        ::setsockopt(FSocket.Get(), SOL_SOCKET, SO_RCVBUF, &Requested, sizeof Requested);
    socklen_t Length = sizeof FReceiveBufferSize;
    ::getsockopt(FSocket.Get(), SOL_SOCKET, SO_RCVBUF, &FReceiveBufferSize, &Length);
    FSocket.ReadBoundAddress();
}

std::optional<TDatagram> TUdpSocket::Receive(void* Buffer, size_t Size, int TimeoutMs) {
    const TDeadline Deadline(TimeoutMs);
    for (;;) {
        FSocket.CheckOpen();
        TSocketAddress Sender;
        Sender.Length = sizeof Sender.Storage;
        // MSG_TRUNC: the result is the datagram's whole length, so a datagram
        // longer than the buffer is known as such.
        const ssize_t Length =
            ::recvfrom(FSocket.Get(), Buffer, Size, MSG_TRUNC,
                       reinterpret_cast<sockaddr*>(&Sender.Storage), &Sender.Length);
        if (Length >= 0) {
            TDatagram Datagram;
            Datagram.Truncated = static_cast<size_t>(Length) > Size;
            Datagram.Size = Datagram.Truncated ? Size : static_cast<size_t>(Length);
            Datagram.SenderHost = Sender.Host();
            Datagram.SenderPort = Sender.Port();
            return Datagram;
        }
        const int Error = errno;
        if (Error == EINTR)
            continue;
        if (Error != EAGAIN && Error != EWOULDBLOCK)
            throw ESocketError(
                Format("Cannot receive on %s: %s", FSocket.Address(), SystemErrorText(Error)));
        if (!FSocket.Wait(POLLIN, Deadline.RemainingMs()))
            return std::nullopt;
    }
}

void TUdpSocket::SendTo(const void* Data, size_t Size, const std::string& Host, uint16_t Port) {
    const TSocketAddress To = ResolveAddresses(Host, Port, SOCK_DGRAM, AF_INET, false).front();
    for (;;) {
        FSocket.CheckOpen();
        if (::sendto(FSocket.Get(), Data, Size, MSG_NOSIGNAL, To.Get(), To.Length) >= 0)
            return;
        const int Error = errno;
        if (Error == EINTR)
            continue;
        if (Error != EAGAIN && Error != EWOULDBLOCK)
            throw ESocketError(Format("Cannot send to %s: %s", To.Text(), SystemErrorText(Error)));
        // A full send buffer drains on its own; only Close ends this wait.
        FSocket.Wait(POLLOUT, -1);
    }
}

void TUdpSocket::Close() {
    FSocket.Close();
}

} // namespace tessaline
