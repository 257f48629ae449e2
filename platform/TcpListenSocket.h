// A listening TCP socket for the simulated tool server: bound to one address
// and port, handing out each accepted connection as a TTcpClientSocket.
// Thread contract: Close may be called from any thread; Accept from one thread
// at a time; destroy it only once no other thread uses it.
#pragma once

#include "platform/ClosableSocket.h"
#include "platform/TcpClientSocket.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/socket.h>

namespace tessaline {

class TTcpListenSocket {
public:
    // Binds Host (a numeric address or a name; empty: every local address)
    // and Port (0: the kernel chooses one, see Port()) and listens. Raises
    // ESocketError naming the address, for instance when the port is in use.
    TTcpListenSocket(const std::string& Host, uint16_t Port, int Backlog = SOMAXCONN);
    TTcpListenSocket(const TTcpListenSocket&) = delete;
    TTcpListenSocket& operator=(const TTcpListenSocket&) = delete;

    // The port bound, also when the kernel chose it.
    uint16_t Port() const { return FSocket.Port(); }
    // "address:port" bound, for messages.
    const std::string& Address() const { return FSocket.Address(); }

    // Waits up to TimeoutMs (negative: no limit) for a connection; nullptr
    // when the time-out passes. Raises ESocketClosed after Close.
    std::unique_ptr<TTcpClientSocket> Accept(int TimeoutMs);

    // Stops listening for good: a blocked Accept returns at once with
    // ESocketClosed, new connections are refused. The port is released by the
    // destructor.
    void Close();

    // For waiting beside other signals (TThread::WaitForDescriptor).
    int Descriptor() const { return FSocket.Get(); }

private:
    TClosableSocket FSocket{"Listening socket"};
};

} // namespace tessaline
