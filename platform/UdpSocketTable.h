// Who owns the UDP socket a datagram came from: the kernel's table of UDP
// sockets (/proc/net/udp and /proc/net/udp6 of this network namespace) lists
// each socket's local address, port and owning user. A datagram's sender
// address and port name the sockets that can have sent it: those bound to
// that address or to a wildcard address on that port (a dual-stack IPv6
// socket sends IPv4 datagrams as ::ffff:a.b.c.d).
// Free functions; any thread. Reading the table costs one pass over it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tessaline {

struct TUdpSocketEntry {
    std::array<uint8_t, 16> Address{}; // network order; an IPv4 address as ::ffff:a.b.c.d
    uint16_t Port = 0;
    uid_t User = 0;
};

// The rows of one table text; Ipv6 for the udp6 layout. Rows that do not
// parse are skipped.
std::vector<TUdpSocketEntry> ParseUdpSocketTable(std::string_view Text, bool Ipv6);

// The owners of the sockets in Entries that can send from Host:Port (a
// numeric IPv4 address); empty when none can.
std::vector<uid_t> UdpSenderOwners(const std::vector<TUdpSocketEntry>& Entries,
                                   const std::string& Host, uint16_t Port);

// The same over the kernel's tables as they are now; nothing when neither
// table can be read or Host is not a numeric IPv4 address.
std::optional<std::vector<uid_t>> FindUdpSenderOwners(const std::string& Host, uint16_t Port);

} // namespace tessaline
