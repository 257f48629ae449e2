/*
 * Implements the waiting and closing of TClosableSocket: Wait turns the wake signal's stop result
 * into ESocketClosed, and Close sets the closed flag before signalling, so any thread woken by the
 * signal finds Closed true.
 */
#include "platform/ClosableSocket.h"

#include "platform/SocketAddress.h"
#include "platform/SocketError.h"

#include <sys/socket.h>

namespace tessaline {

void TClosableSocket::ReadBoundAddress() {
    const TSocketAddress Bound = LocalAddressOf(FHandle.Get());
    FPort = Bound.Port();
    FAddress = Bound.Text();
}

bool TClosableSocket::Wait(short Events, int TimeoutMs) const {
    switch (FWake.Wait(FHandle.Get(), Events, TimeoutMs)) {
    case TWaitResult::Ready:
        return true;
    case TWaitResult::TimedOut:
        return false;
    case TWaitResult::Stopped:
        break;
    }
    // Only the Stopped case falls through to here.
    RaiseClosed();
}

void TClosableSocket::Close(bool ShutDown) {
    FClosed.store(true);
    if (ShutDown)
        ::shutdown(FHandle.Get(), SHUT_RDWR);
    FWake.Signal();
}

void TClosableSocket::RaiseClosed() const {
    throw ESocketClosed(Format("%s on %s closed", FKind, FAddress));
}

} // namespace tessaline
