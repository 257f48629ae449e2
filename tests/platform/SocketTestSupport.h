// Shared by the socket tests (with the connected pair of support/TcpPair.h):
// a listener whose queue is full, and a runner that stops a call blocked on
// another thread.
#pragma once

#include "platform/SocketError.h"
#include "platform/TcpClientSocket.h"
#include "platform/TcpListenSocket.h"

#include "support/Awaiter.h"
#include "support/TcpPair.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tessaline::test {

// A listener that never accepts, with its queue filled by connections that
// were answered: the kernel leaves the next one unanswered.
struct TFullListener {
    TTcpListenSocket Listener{"127.0.0.1", 0, 0};
    std::vector<std::unique_ptr<TTcpClientSocket>> Queued;
    std::string LastFailure; // the connect that got no answer

    TFullListener() {
        for (int I = 0; I < 16 && LastFailure.empty(); ++I) {
            auto Client = std::make_unique<TTcpClientSocket>();
            try {
                Client->Connect("127.0.0.1", Listener.Port(), 200);
                Queued.push_back(std::move(Client));
            } catch (const ESocketError& E) {
                LastFailure = E.what();
            }
        }
    }
};

// True once thread Tid sleeps in the kernel: a thread that has reported its
// id and then called a socket function sleeps only in that call's wait.
inline bool AwaitSleeping(pid_t Tid) {
    const std::string Path = "/proc/self/task/" + std::to_string(Tid) + "/stat";
    const auto End = std::chrono::steady_clock::now() + Deadline;
    while (std::chrono::steady_clock::now() < End) {
        std::ifstream Stat(Path);
        std::stringstream Text;
        Text << Stat.rdbuf();
        const std::string Line = Text.str();
        const size_t Name = Line.rfind(')'); // the state follows the thread's name
        if (Name != std::string::npos && Name + 2 < Line.size() && Line[Name + 2] == 'S')
            return true;
        std::this_thread::yield();
    }
    return false;
}

// Runs Call on another thread; once it is blocked there, runs Stop on this
// one. Call waits up to LongMs, so its return within the test deadline shows
// that Stop woke it. Returns the message of the ESocketClosed it raised.
inline std::string MessageOfStoppedCall(const std::function<void()>& Call,
                                        const std::function<void()>& Stop) {
    struct TState {
        pid_t Tid = 0;
        bool Returned = false;
        std::string Message;
    };
    TAwaiter<TState> State;
    std::thread Blocked([&] {
        State.Change([](TState& S) { S.Tid = ::gettid(); });
        std::string Message = "no exception";
        try {
            Call();
        } catch (const ESocketClosed& E) {
            Message = E.what();
        } catch (const std::exception& E) {
            Message = std::string("not ESocketClosed: ") + E.what();
        }
        State.Change([&](TState& S) {
            S.Returned = true;
            S.Message = Message;
        });
    });
    State.Await([](const TState& S) { return S.Tid != 0; });
    const bool Sleeping = AwaitSleeping(State.Get().Tid);
    Stop();
    const bool Returned = State.Await([](const TState& S) { return S.Returned; });
    Blocked.join();
    if (!Sleeping)
        return "the call never blocked";
    if (!Returned)
        return "the call waited for its time-out";
    return State.Get().Message;
}

} // namespace tessaline::test
