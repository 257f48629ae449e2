// Tool servers on loopback that never answer, for the tests of what waits on
// a link: one whose listen queue is full, so a connect to it stalls, and one
// that takes the connection (the system does, for the listener) and then
// never says a word, so the handshake stalls.
#pragma once

#include "platform/SocketError.h"
#include "platform/TcpClientSocket.h"
#include "platform/TcpListenSocket.h"

#include <memory>
#include <string>
#include <vector>

namespace tessaline::test {

// Takes connections into its queue and never reads or writes.
struct TSilentHost {
    TTcpListenSocket Listener{"127.0.0.1", 0};
    uint16_t Port() const { return Listener.Port(); }
};

// Its listen queue is filled, so the system drops further connects: a
// connect to it neither succeeds nor fails until its time-out.
struct TFullQueueHost {
    TTcpListenSocket Listener{"127.0.0.1", 0, 0};
    std::vector<std::unique_ptr<TTcpClientSocket>> Fillers;

    TFullQueueHost() {
        // Fills until a connect does not get through; a short try is enough
        // to see that, and the queue holds only one or two.
        for (int I = 0; I < 16; ++I) {
            auto Filler = std::make_unique<TTcpClientSocket>();
            try {
                Filler->Connect("127.0.0.1", Listener.Port(), 200);
            } catch (const ESocketError&) {
                Full = true;
                break;
            }
            Fillers.push_back(std::move(Filler));
        }
    }
    uint16_t Port() const { return Listener.Port(); }

    bool Full = false;
};

} // namespace tessaline::test
