/*
 * Reads host and port out of a stored sockaddr by family, formats them as "host:port", and fills
 * TSocketAddress records from getaddrinfo or getsockname. Each address keeps its raw bytes and
 * length, so it can be handed straight to the socket calls.
 */
#include "platform/SocketAddress.h"

#include "platform/SocketError.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>

namespace tessaline {

namespace {

// The family's own structure, copied out rather than read through a cast.
template <typename T> T As(const sockaddr_storage& Storage) {
    T Address;
    std::memcpy(&Address, &Storage, sizeof Address);
    return Address;
}

} // namespace

// An unknown family leaves the buffer as initialised, giving an empty host.
std::string TSocketAddress::Host() const {
    char Text[INET6_ADDRSTRLEN] = "";
    if (Family() == AF_INET) {
        const auto Inet = As<sockaddr_in>(Storage);
        ::inet_ntop(AF_INET, &Inet.sin_addr, Text, sizeof Text);
    } else if (Family() == AF_INET6) {
        const auto Inet6 = As<sockaddr_in6>(Storage);
        ::inet_ntop(AF_INET6, &Inet6.sin6_addr, Text, sizeof Text);
    }
    return Text;
}

// Converted from network byte order; 0 for any family without a port here.
uint16_t TSocketAddress::Port() const {
    if (Family() == AF_INET)
        return ntohs(As<sockaddr_in>(Storage).sin_port);
    if (Family() == AF_INET6)
        return ntohs(As<sockaddr_in6>(Storage).sin6_port);
    return 0;
}

std::string TSocketAddress::Text() const {
    return HostPortText(Host(), Port());
}

std::string HostPortText(const std::string& Host, uint16_t Port) {
    // A colon marks an IPv6 literal, whose own colons would run into the port: "::1" and 5000 give
    // "[::1]:5000".
    const std::string Shown = Host.find(':') == std::string::npos ? Host : "[" + Host + "]";
    return Shown + ":" + std::to_string(Port);
}

std::vector<TSocketAddress> ResolveAddresses(const std::string& Host, uint16_t Port, int SocketType,
                                             int Family, bool Passive) {
    addrinfo Hints{};
    Hints.ai_family = Family;
    Hints.ai_socktype = SocketType;
    // AI_NUMERICSERV fits because the service is always the decimal port, so no service lookup is
    // made.
    Hints.ai_flags = AI_NUMERICSERV | (Passive ? AI_PASSIVE : 0);
    addrinfo* Found = nullptr;
    const std::string Service = std::to_string(Port);
    // A null node together with AI_PASSIVE asks getaddrinfo for wildcard addresses to bind to.
    const char* Node = Passive && Host.empty() ? nullptr : Host.c_str();
    const int Error = ::getaddrinfo(Node, Service.c_str(), &Hints, &Found);
    if (Error != 0) {
        const std::string Reason =
            Error == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(Error);
        throw ESocketError(Format("Cannot resolve %s: %s", HostPortText(Host, Port), Reason));
    }
    // Frees the list on every exit from here on, including a throw from push_back.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> Owner(Found, &::freeaddrinfo);
    std::vector<TSocketAddress> Addresses;
    for (const addrinfo* At = Found; At; At = At->ai_next) {
        // An entry that would not fit the storage is skipped rather than copied short.
        if (At->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        TSocketAddress Address;
        std::memcpy(&Address.Storage, At->ai_addr, At->ai_addrlen);
        Address.Length = At->ai_addrlen;
        Addresses.push_back(Address);
    }
    if (Addresses.empty())
        throw ESocketError(Format("Cannot resolve %s: no address", HostPortText(Host, Port)));
    return Addresses;
}

TSocketAddress LocalAddressOf(int Socket) {
    TSocketAddress Address;
    // In and out: the room available going in, the address size coming out.
    Address.Length = sizeof Address.Storage;
    if (::getsockname(Socket, reinterpret_cast<sockaddr*>(&Address.Storage), &Address.Length) != 0)
        throw ESocketError(Format("Cannot read the local address of a socket: %s",
                                  std::string(std::strerror(errno))));
    return Address;
}

} // namespace tessaline
