// A connected TCP pair on 127.0.0.1 for the tests of whatever runs over a
// socket: the client side connected, the server side accepted.
#pragma once

#include "platform/TcpClientSocket.h"
#include "platform/TcpListenSocket.h"

#include <memory>

namespace tessaline::test {

constexpr int LongMs = 120000; // reached only when a test fails

struct TTcpPair {
    TTcpListenSocket Listener{"127.0.0.1", 0};
    TTcpClientSocket Client;
    std::unique_ptr<TTcpClientSocket> Server;

    TTcpPair() {
        Client.Connect("127.0.0.1", Listener.Port(), LongMs);
        Server = Listener.Accept(LongMs);
    }
};

} // namespace tessaline::test
