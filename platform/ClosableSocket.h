// TClosableSocket: the descriptor of a socket that any thread may close for
// good while another thread waits on it (the listening TCP socket, the UDP
// socket). Close marks it closed and wakes a blocked wait at once; from then
// on every wait and check raises ESocketClosed naming the socket. The
// descriptor itself is released by the destructor, so the port stays taken
// until then.
// Thread contract: Close and Closed from any thread; the rest from the thread
// that uses the socket; the descriptor is set once while its owner is built.
#pragma once

#include "platform/SocketHandle.h"
#include "platform/WakeSignal.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

namespace tessaline {

class TClosableSocket {
public:
    // Kind names the socket in the closed message ("UDP socket").
    explicit TClosableSocket(std::string Kind) : FKind(std::move(Kind)) {}
    TClosableSocket(const TClosableSocket&) = delete;
    TClosableSocket& operator=(const TClosableSocket&) = delete;

    void Reset(int Descriptor) { FHandle.Reset(Descriptor); }
    bool Valid() const { return FHandle.Valid(); }
    int Get() const { return FHandle.Get(); }

    // Reads the port and "address:port" the socket is bound to.
    void ReadBoundAddress();
    uint16_t Port() const { return FPort; }
    const std::string& Address() const { return FAddress; }

    bool Closed() const { return FClosed.load(); }
    // Raises ESocketClosed once Close was called.
    void CheckOpen() const {
        if (Closed())
            RaiseClosed();
    }
    // Waits up to TimeoutMs (negative: no limit) for Events (POLLIN,
    // POLLOUT); false when the time passed. Raises ESocketClosed when the
    // socket is closed before or meanwhile.
    bool Wait(short Events, int TimeoutMs) const;
    // ShutDown also shuts the socket down, so the kernel refuses what would
    // otherwise queue up unanswered (the connections to a listener).
    void Close(bool ShutDown = false);
    [[noreturn]] void RaiseClosed() const;

private:
    const std::string FKind;
    TWakeSignal FWake;
    std::atomic<bool> FClosed{false};
    TSocketHandle FHandle;
    uint16_t FPort = 0;
    std::string FAddress;
};

} // namespace tessaline
