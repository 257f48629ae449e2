// A UDP socket for the trace feed: bound to one port on every local IPv4
// address or on loopback only, with a large receive buffer so a burst of
// datagrams is not dropped while the reader is busy; receive with a time-out,
// send-to for the simulator.
// Thread contract: Close may be called from any thread; Receive from one
// thread at a time, SendTo likewise; destroy it only once no other thread uses it.
#pragma once

#include "platform/ClosableSocket.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tessaline {

enum class TUdpScope { AllAddresses, Loopback };

// One datagram received. Truncated: it was longer than the buffer, and only
// its first Size bytes were kept; the rest is lost.
struct TDatagram {
    size_t Size = 0;
    bool Truncated = false;
    std::string SenderHost;
    uint16_t SenderPort = 0;
};

class TUdpSocket {
public:
    static constexpr int RequestedReceiveBuffer = 8 * 1024 * 1024;

    // Binds Port (0: the kernel chooses one, see Port()) and asks for a
    // receive buffer of RequestedReceiveBuffer bytes, forced past the
    // system's cap where the process may. Raises ESocketError
    // naming the address, for instance when the port is in use.
    TUdpSocket(uint16_t Port, TUdpScope Scope);
    TUdpSocket(const TUdpSocket&) = delete;
    TUdpSocket& operator=(const TUdpSocket&) = delete;

    uint16_t Port() const { return FSocket.Port(); }
    // "address:port" bound, for messages.
    const std::string& Address() const { return FSocket.Address(); }
    // The receive buffer the kernel granted, as it reports it: it may cap the
    // request (net.core.rmem_max), and Linux counts its own bookkeeping in.
    int ReceiveBufferSize() const { return FReceiveBufferSize; }
    // Whether the request went past the system's cap (SO_RCVBUFFORCE, allowed
    // to a process with CAP_NET_ADMIN).
    bool ReceiveBufferForced() const { return FReceiveBufferForced; }

    // Waits up to TimeoutMs (negative: no limit) for one datagram and copies
    // up to Size bytes of it into Buffer; nullopt when the time-out passes.
    // Raises ESocketClosed after Close.
    std::optional<TDatagram> Receive(void* Buffer, size_t Size, int TimeoutMs);
    // Sends one datagram to Host (a name or a numeric IPv4 address) and Port.
    void SendTo(const void* Data, size_t Size, const std::string& Host, uint16_t Port);

    // Stops the socket for good: a blocked Receive returns at once with
    // ESocketClosed, and so does every later call. The port is released by
    // the destructor.
    void Close();

    // For waiting beside other signals (TThread::WaitForDescriptor).
    int Descriptor() const { return FSocket.Get(); }

private:
    TClosableSocket FSocket{"UDP socket"};
    int FReceiveBufferSize = 0;
    bool FReceiveBufferForced = false;
};

} // namespace tessaline
