// A PostgreSQL connection with faults, for tests: a proxy on 127.0.0.1 that
// forwards the protocol to a server's Unix socket and, when asked, loses the
// connection right after a batch's COMMIT reached the server (its answer
// never reaches the client), or stops answering without closing anything.
// Clients connect with sslmode=disable&gssencmode=disable, so the stream is
// the plain protocol from the first byte.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tessaline::test {

class TPostgresFaultProxy {
public:
    explicit TPostgresFaultProxy(std::string ServerSocket)
        : FServerSocket(std::move(ServerSocket)) {}
    ~TPostgresFaultProxy() {
        if (FThread.joinable()) {
            const char Stop = 's';
            [[maybe_unused]] const auto Written = ::write(FWake[1], &Stop, 1);
            FThread.join();
        }
        for (int Fd : {FListen, FWake[0], FWake[1]})
            if (Fd >= 0)
                ::close(Fd);
    }
    TPostgresFaultProxy(const TPostgresFaultProxy&) = delete;
    TPostgresFaultProxy& operator=(const TPostgresFaultProxy&) = delete;

    bool Open() {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in Address{};
        Address.sin_family = AF_INET;
        Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t Length = sizeof Address;
        if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&Address), Length) != 0 ||
            ::listen(FListen, 16) != 0 ||
            ::getsockname(FListen, reinterpret_cast<sockaddr*>(&Address), &Length) != 0 ||
            ::pipe2(FWake, O_CLOEXEC) != 0)
            return false;
        FPort = ntohs(Address.sin_port);
        FThread = std::thread([this] { Run(); });
        return true;
    }

    // "postgresql://postgres@127.0.0.1:PORT/DATABASE?sslmode=disable&gssencmode=disable"
    std::string Uri(const std::string& Database) const {
        return "postgresql://postgres@127.0.0.1:" + std::to_string(FPort) + "/" + Database +
               "?sslmode=disable&gssencmode=disable";
    }

    // Once: the first COMMIT after a COPY into the events on a connection is
    // forwarded, the server's answer read and thrown away, and the
    // connection closed.
    void DropAtCommitOnce() { FDropArmed = true; }
    // From now on what clients send is read and thrown away, nothing is
    // answered, and every connection stays open.
    void Silence() { FSilent = true; }

    int Dropped() const { return FDropped.load(); }
    // Bytes thrown away while silent.
    int64_t Swallowed() const { return FSwallowed.load(); }

private:
    struct TPair {
        int Client = -1, Server = -1;
        std::string FromClient, FromServer;
        bool Started = false;    // the startup message went by
        bool SawCopy = false;    // a COPY into the events since the connection began
        bool AwaitReply = false; // the COMMIT was forwarded: its answer is dropped
    };

    static bool SendAll(int Fd, const char* Data, size_t Size) {
        while (Size > 0) {
            const ssize_t Sent = ::send(Fd, Data, Size, MSG_NOSIGNAL);
            if (Sent <= 0)
                return false;
            Data += Sent;
            Size -= static_cast<size_t>(Sent);
        }
        return true;
    }
    static uint32_t Length(const std::string& B, size_t At) {
        uint32_t N;
        std::memcpy(&N, B.data() + At, 4);
        return ntohl(N);
    }

    // Forwards whole messages from the client; false when the pair is done.
    bool FromClient(TPair& P) {
        for (;;) {
            size_t Size;
            if (!P.Started) {
                if (P.FromClient.size() < 4)
                    return true;
                Size = Length(P.FromClient, 0);
            } else {
                if (P.FromClient.size() < 5)
                    return true;
                Size = 1 + Length(P.FromClient, 1);
            }
            if (P.FromClient.size() < Size)
                return true;
            bool Commit = false;
            if (P.Started && P.FromClient[0] == 'Q') {
                const std::string Query(P.FromClient.c_str() + 5);
                if (Query.starts_with("COPY history_events"))
                    P.SawCopy = true;
                Commit = Query == "COMMIT" && P.SawCopy;
            }
            P.Started = true;
            if (!SendAll(P.Server, P.FromClient.data(), Size))
                return false;
            P.FromClient.erase(0, Size);
            if (Commit && FDropArmed.exchange(false))
                P.AwaitReply = true;
        }
    }

    // While the COMMIT's answer is awaited: true once its end came.
    static bool ReplyEnded(const std::string& B) {
        for (size_t At = 0; At + 5 <= B.size();) {
            if (B[At] == 'Z')
                return true;
            At += 1 + Length(B, At + 1);
        }
        return false;
    }

    void Close(TPair& P) {
        ::close(P.Client);
        ::close(P.Server);
        P.Client = P.Server = -1;
    }

    void Accept() {
        const int Client = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (Client < 0)
            return;
        const int Server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un Address{};
        Address.sun_family = AF_UNIX;
        std::strncpy(Address.sun_path, FServerSocket.c_str(), sizeof Address.sun_path - 1);
        if (Server < 0 ||
            ::connect(Server, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0) {
            ::close(Client);
            if (Server >= 0)
                ::close(Server);
            return;
        }
        TPair Pair;
        Pair.Client = Client;
        Pair.Server = Server;
        FPairs.push_back(std::move(Pair));
    }

    void Run() {
        for (;;) {
            std::vector<pollfd> Waits{{FWake[0], POLLIN, 0}, {FListen, POLLIN, 0}};
            for (const TPair& P : FPairs) {
                Waits.push_back({P.Client, POLLIN, 0});
                Waits.push_back({P.Server, POLLIN, 0});
            }
            if (::poll(Waits.data(), Waits.size(), -1) < 0)
                continue;
            if (Waits[0].revents)
                return;
            if (Waits[1].revents)
                Accept();
            size_t I = 2;
            for (auto It = FPairs.begin(); It != FPairs.end(); I += 2) {
                TPair& P = *It;
                bool Keep = true;
                char Buffer[65536];
                if (I < Waits.size() && Waits[I].revents) {
                    const ssize_t Got = ::recv(P.Client, Buffer, sizeof Buffer, 0);
                    if (Got <= 0)
                        Keep = false;
                    else if (FSilent)
                        FSwallowed += Got;
                    else {
                        P.FromClient.append(Buffer, static_cast<size_t>(Got));
                        Keep = FromClient(P);
                    }
                }
                if (Keep && I + 1 < Waits.size() && Waits[I + 1].revents) {
                    const ssize_t Got = ::recv(P.Server, Buffer, sizeof Buffer, 0);
                    if (Got <= 0)
                        Keep = false;
                    else if (FSilent)
                        ; // never answered
                    else if (P.AwaitReply) {
                        P.FromServer.append(Buffer, static_cast<size_t>(Got));
                        if (ReplyEnded(P.FromServer)) {
                            ++FDropped;
                            Keep = false;
                        }
                    } else
                        Keep = SendAll(P.Client, Buffer, static_cast<size_t>(Got));
                }
                if (Keep) {
                    ++It;
                } else {
                    Close(P);
                    It = FPairs.erase(It);
                }
            }
        }
    }

    const std::string FServerSocket;
    int FListen = -1;
    int FWake[2] = {-1, -1};
    uint16_t FPort = 0;
    std::list<TPair> FPairs; // the proxy's thread only
    std::atomic<bool> FDropArmed{false}, FSilent{false};
    std::atomic<int> FDropped{0};
    std::atomic<int64_t> FSwallowed{0};
    std::thread FThread;
};

} // namespace tessaline::test
