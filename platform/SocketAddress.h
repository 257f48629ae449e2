// Socket addresses for the socket classes: resolving a host and port, and the
// address text used in their messages ("127.0.0.1:5000", "[::1]:5000").
// Plain functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace tessaline {

struct TSocketAddress {
    sockaddr_storage Storage{};
    socklen_t Length = 0;

    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&Storage); }
    int Family() const { return Storage.ss_family; }
    std::string Host() const;
    uint16_t Port() const;
    std::string Text() const;
};

// "host:port", with brackets around a host that holds a colon.
std::string HostPortText(const std::string& Host, uint16_t Port);

// Every address of Host (a name or a numeric IPv4 or IPv6 address) for
// SocketType (SOCK_STREAM, SOCK_DGRAM) and Family (AF_UNSPEC, AF_INET).
// Passive: an empty Host means every local address (to bind to). Raises
// ESocketError naming the host when it has no address. A name may take as long
// as the system's resolver does.
std::vector<TSocketAddress> ResolveAddresses(const std::string& Host, uint16_t Port, int SocketType,
                                             int Family, bool Passive);

// The address a socket is bound to; raises ESocketError.
TSocketAddress LocalAddressOf(int Socket);

} // namespace tessaline
