/*
 * A TCP connection, made by Connect or handed over already accepted, whose reads and writes run on
 * a non-blocking socket and wait on FWake until a deadline. Disconnect may come from another
 * thread. It sets FDisconnected and shuts the socket down under FSocketLock, then calls
 * FWake.Signal; a wait that returns Stopped is reported as a disconnect. Connect publishes each
 * attempt's socket under the same lock so Disconnect can reach a connect in progress. Outcomes are
 * a time-out result, ESocketError, or ESocketClosed when the connection is over.
 */
#include "platform/TcpClientSocket.h"

#include "platform/SocketError.h"

#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

namespace tessaline {

namespace {

// Requests and answers are small: send each at once instead of waiting to
// fill a segment.
void SendWithoutDelay(int Socket) {
    const int On = 1;
    ::setsockopt(Socket, IPPROTO_TCP, TCP_NODELAY, &On, sizeof On);
}

// SO_ERROR carries the outcome of a background connect; if getsockopt itself fails, its own errno
// is returned.
int PendingError(int Socket) {
    int Error = 0;
    socklen_t Length = sizeof Error;
    if (::getsockopt(Socket, SOL_SOCKET, SO_ERROR, &Error, &Length) != 0)
        return errno;
    return Error;
}

// Errors that mean the connection is over rather than that the socket failed.
bool ConnectionEnded(int Error) {
    return Error == EPIPE || Error == ECONNRESET || Error == ESHUTDOWN;
}

} // namespace

// The accepted socket counts as connected, and PeerName names it in messages.
TTcpClientSocket::TTcpClientSocket(TSocketHandle Accepted, std::string PeerName)
    : FSocket(std::move(Accepted)), FPeerName(std::move(PeerName)) {
    SendWithoutDelay(FSocket.Get());
}

void TTcpClientSocket::Connect(const std::string& Host, uint16_t Port, int TimeoutMs) {
    const std::string Target = HostPortText(Host, Port);
    if (FDisconnected.load())
        throw ESocketClosed(Format("Cannot connect to %s: disconnected", Target));
    if (FSocket.Valid())
        throw ESocketError(
            Format("Cannot connect to %s: already connected to %s", Target, FPeerName));
    // One deadline covers all the addresses, so a host with several still gives up after TimeoutMs
    // in total.
    const TDeadline Deadline(TimeoutMs);
    std::string Failure;
    for (const TSocketAddress& Address :
         ResolveAddresses(Host, Port, SOCK_STREAM, AF_UNSPEC, false)) {
        // An empty result means connected; otherwise it holds the reason, and only the last
        // address's reason reaches the message.
        Failure = TryConnect(Address, Target, TimeoutMs, Deadline);
        if (Failure.empty()) {
            FPeerName = Target;
            return;
        }
        if (Deadline.RemainingMs() == 0)
            break;
    }
    throw ESocketError(Format("Cannot connect to %s: %s", Target, Failure));
}

std::string TTcpClientSocket::TryConnect(const TSocketAddress& Address, const std::string& Target,
                                         int TimeoutMs, const TDeadline& Deadline) {
    const int Socket = ::socket(Address.Family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (Socket < 0)
        return SystemErrorText(errno);
    // Published before connect so a Disconnect from another thread can shut this attempt down;
    // Publish raises if Disconnect came first.
    Publish(TSocketHandle(Socket), Target);
    int Error = ::connect(Socket, Address.Get(), Address.Length) == 0 ? 0 : errno;
    // An interrupted connect goes on in the background, like a non-blocking one.
    if (Error == EINPROGRESS || Error == EINTR) {
        switch (FWake.Wait(Socket, POLLOUT, Deadline.RemainingMs())) {
        case TWaitResult::Ready:
            // Writability only says the attempt finished; SO_ERROR says whether it worked.
            Error = PendingError(Socket);
            break;
        case TWaitResult::TimedOut:
            // Closes this attempt's socket so the next address starts with no socket held.
            Withdraw();
            return Format("no answer within %d ms", TimeoutMs);
        case TWaitResult::Stopped:
            Withdraw();
            throw ESocketClosed(Format("Cannot connect to %s: disconnected", Target));
        }
    }
    if (Error != 0) {
        Withdraw();
        // A connect that failed because Disconnect shut the socket down is reported as a
        // disconnect, not as a system error.
        if (FDisconnected.load())
            throw ESocketClosed(Format("Cannot connect to %s: disconnected", Target));
        return SystemErrorText(Error);
    }
    SendWithoutDelay(Socket);
    return {};
}

void TTcpClientSocket::Publish(TSocketHandle Socket, const std::string& Target) {
    std::lock_guard Guard(FSocketLock);
    // Checked under the lock: a Disconnect either sees this socket and shuts
    // it down, or came first and is seen here.
    if (FDisconnected.load())
        throw ESocketClosed(Format("Cannot connect to %s: disconnected", Target));
    FSocket = std::move(Socket);
}

void TTcpClientSocket::Withdraw() {
    std::lock_guard Guard(FSocketLock);
    FSocket.Reset();
}

// Fills all Size bytes or fails, under one deadline for the whole read. TimedOut is returned only
// when nothing arrived, because bytes already taken from the stream cannot be put back. A stop
// partway is raised with the count, for example "after 3 of 8 bytes".
TReadResult TTcpClientSocket::Read(void* Buffer, size_t Size, int TimeoutMs) {
    RequireConnected("read from");
    const TDeadline Deadline(TimeoutMs);
    auto* Bytes = static_cast<unsigned char*>(Buffer);
    size_t Done = 0;
    while (Done < Size) {
        const size_t Count = ReceiveSome(Bytes + Done, Size - Done, Deadline);
        if (Count == PeerEnded) {
            if (Done == 0)
                throw ESocketClosed(Format("Connection to %s closed by the peer", FPeerName));
            throw ESocketClosed(Format("Connection to %s closed by the peer after %zu of %zu bytes",
                                       FPeerName, Done, Size));
        }
        if (Count == 0) {
            if (Done == 0)
                return TReadResult::TimedOut;
            throw ESocketError(Format("Cannot read from %s: timed out after %zu of %zu bytes",
                                      FPeerName, Done, Size));
        }
        Done += Count;
    }
    return TReadResult::Complete;
}

size_t TTcpClientSocket::ReadSome(void* Buffer, size_t Size, int TimeoutMs) {
    RequireConnected("read from");
    // Returns before recv, whose 0 for an empty buffer would look like the peer's end of stream.
    if (Size == 0)
        return 0;
    const size_t Count = ReceiveSome(Buffer, Size, TDeadline(TimeoutMs));
    if (Count == PeerEnded)
        throw ESocketClosed(Format("Connection to %s closed by the peer", FPeerName));
    return Count;
}

// Tries recv first and waits only when it would block, then loops back to recv. The result is a
// byte count, 0 on time-out, or PeerEnded.
size_t TTcpClientSocket::ReceiveSome(void* Buffer, size_t Size, const TDeadline& Deadline) {
    for (;;) {
        const ssize_t Count = ::recv(FSocket.Get(), Buffer, Size, 0);
        if (Count > 0)
            return static_cast<size_t>(Count);
        if (Count == 0) {
            // Disconnect's shutdown also makes recv return 0, so the flag tells this side's
            // disconnect from the peer closing.
            if (FDisconnected.load())
                RaiseDisconnected();
            return PeerEnded;
        }
        const int Error = errno;
        if (Error == EINTR)
            continue;
        if (Error != EAGAIN && Error != EWOULDBLOCK)
            RaiseFailure("read from", Error);
        switch (FWake.Wait(FSocket.Get(), POLLIN, Deadline.RemainingMs())) {
        case TWaitResult::Ready:
            break;
        case TWaitResult::Stopped:
            // RaiseDisconnected always throws, so this case never reaches the one below.
            RaiseDisconnected();
        case TWaitResult::TimedOut:
            return 0;
        }
    }
}

void TTcpClientSocket::Write(const void* Data, size_t Size, int TimeoutMs) {
    WriteBytes(Data, Size, TimeoutMs, false);
}

void TTcpClientSocket::WriteWhileProgressing(const void* Data, size_t Size, int StallMs) {
    WriteBytes(Data, Size, StallMs, true);
}

void TTcpClientSocket::WriteBytes(const void* Data, size_t Size, int TimeoutMs,
                                  bool RestartOnProgress) {
    RequireConnected("write to");
    TDeadline Deadline(TimeoutMs);
    const auto* Bytes = static_cast<const unsigned char*>(Data);
    size_t Done = 0;
    while (Done < Size) {
        // MSG_NOSIGNAL: a peer that has gone is an error here, not a signal
        // that ends the process.
        const ssize_t Count = ::send(FSocket.Get(), Bytes + Done, Size - Done, MSG_NOSIGNAL);
        if (Count >= 0) {
            Done += static_cast<size_t>(Count);
            // Each send that takes bytes renews the deadline, so StallMs limits time without
            // progress, not the whole write. A large buffer that moves a little every second never
            // stalls at a StallMs of 5000.
            if (RestartOnProgress && Count > 0)
                Deadline = TDeadline(TimeoutMs);
            continue;
        }
        const int Error = errno;
        if (Error == EINTR)
            continue;
        if (Error != EAGAIN && Error != EWOULDBLOCK)
            RaiseFailure("write to", Error);
        switch (FWake.Wait(FSocket.Get(), POLLOUT, Deadline.RemainingMs())) {
        case TWaitResult::Ready:
            break;
        case TWaitResult::Stopped:
            RaiseDisconnected();
        case TWaitResult::TimedOut:
            if (RestartOnProgress)
                throw ESocketStalled(
                    Format("Cannot write to %s: nothing taken for %d ms after %zu of %zu bytes",
                           FPeerName, TimeoutMs, Done, Size));
            throw ESocketError(Format("Cannot write to %s: timed out after %zu of %zu bytes",
                                      FPeerName, Done, Size));
        }
    }
}

// The flag is stored before the shutdown, both under the lock Publish takes. A socket published
// later is then refused, and a reader whose recv returns 0 after the shutdown finds the flag set.
// FWake is signalled after the lock is released.
void TTcpClientSocket::Disconnect() {
    {
        std::lock_guard Guard(FSocketLock);
        FDisconnected.store(true);
        // Sends the peer its end of stream now; the descriptor stays open
        // until the destructor.
        if (FSocket.Valid())
            ::shutdown(FSocket.Get(), SHUT_RDWR);
    }
    FWake.Signal();
}

// The disconnect check comes first, so a disconnected object reports ESocketClosed even after its
// socket was withdrawn.
void TTcpClientSocket::RequireConnected(const char* Action) const {
    if (FDisconnected.load())
        RaiseDisconnected();
    if (!FSocket.Valid())
        throw ESocketError(Format("Cannot %s a socket that is not connected", Action));
}

void TTcpClientSocket::RaiseDisconnected() const {
    if (FPeerName.empty())
        throw ESocketClosed("Socket disconnected");
    throw ESocketClosed(Format("Connection to %s disconnected", FPeerName));
}

void TTcpClientSocket::RaiseFailure(const char* Action, int Error) const {
    if (FDisconnected.load())
        RaiseDisconnected();
    const std::string Message =
        Format("Cannot %s %s: %s", Action, FPeerName, SystemErrorText(Error));
    // Errors that mean the connection ended, such as EPIPE or ECONNRESET, become ESocketClosed;
    // any other error becomes ESocketError.
    if (ConnectionEnded(Error))
        throw ESocketClosed(Message);
    throw ESocketError(Message);
}

} // namespace tessaline
