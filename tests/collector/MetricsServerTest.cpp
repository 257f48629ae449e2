// The /metrics endpoint on 127.0.0.1 at a port chosen at run time: what a
// scrape gets, requests of other shapes, many scrapes at once within the
// connection limit, slow and idle clients, and a port already taken.
#include "collector/MetricsServer.h"

#include "collector/MetricsRegistry.h"
#include "support/Awaiter.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tessaline {
namespace {

using test::PollUntil;

// A client socket connected to 127.0.0.1:Port; -1 when it cannot connect.
int Connect(uint16_t Port) {
    // The socket is opened close-on-exec. When connect fails it is closed here, so the caller owns
    // a descriptor only when the result is not negative.
    const int Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_port = htons(Port);
    // The address is always loopback, because every server these tests connect to listens on
    // 127.0.0.1.
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0) {
        ::close(Socket);
        return -1;
    }
    return Socket;
}

// Sends until every byte is out, because one send may take only part of the data. For example,
// with 10 bytes a first send of 6 leaves 4, sent from offset 6. A zero or negative result gives
// false at once.
bool SendAll(int Socket, const std::string& Data) {
    size_t Sent = 0;
    while (Sent < Data.size()) {
        // MSG_NOSIGNAL makes a send to a connection the server already closed return an error
        // rather than raise SIGPIPE, which would end the whole test process.
        const ssize_t Now = ::send(Socket, Data.data() + Sent, Data.size() - Sent, MSG_NOSIGNAL);
        if (Now <= 0)
            return false;
        Sent += static_cast<size_t>(Now);
    }
    return true;
}

// Everything until the server closes (or the deadline passes).
std::string ReadToEnd(int Socket) {
    std::string Data;
    // The whole read is bounded by test::Deadline, so a server that never closes ends the read
    // with what came instead of hanging the test.
    const auto End = std::chrono::steady_clock::now() + test::Deadline;
    while (std::chrono::steady_clock::now() < End) {
        pollfd Poll{Socket, POLLIN, 0};
        // Each poll waits at most a second, so the deadline is checked about once a second; a
        // timeout or an interrupted poll just loops.
        if (::poll(&Poll, 1, 1000) <= 0)
            continue;
        char Buffer[4096];
        const ssize_t Size = ::recv(Socket, Buffer, sizeof Buffer, 0);
        // recv returns 0 on the server's orderly close, which is the normal end of an answer; an
        // error ends the read too.
        if (Size <= 0)
            break;
        Data.append(Buffer, static_cast<size_t>(Size));
    }
    return Data;
}

// One request on a connection of its own; the whole answer ("" when none).
std::string Request(uint16_t Port, const std::string& Text) {
    const int Socket = Connect(Port);
    // A refused connection gives the same empty answer as a server that closes without replying.
    if (Socket < 0)
        return {};
    std::string Answer;
    // The answer is read only if the whole request went out; the socket is closed either way.
    if (SendAll(Socket, Text))
        Answer = ReadToEnd(Socket);
    ::close(Socket);
    return Answer;
}

std::string Scrape(uint16_t Port) {
    // Connection: close asks the server to end the connection after answering, so ReadToEnd
    // finishes on the close rather than at the deadline.
    return Request(Port, "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

std::string BodyOf(const std::string& Answer) {
    // The body starts after the first blank line; without one, an empty answer included, the body
    // is empty. For example, "HTTP/1.1 200 OK\r\n\r\nabc" finds End at 15 and gives substr(19),
    // "abc".
    const size_t End = Answer.find("\r\n\r\n");
    return End == std::string::npos ? std::string() : Answer.substr(End + 4);
}

class MetricsServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The quotes in the name must be escaped in the exposition; the scrape test looks for them
        // as \" inside the label.
        FNorth = FRegistry.AddSystem("North \"1\"");
        FNorth->Up = true;
        // One display event gives the counter of kind "disp" the value 1 that the scrape test
        // expects.
        FNorth->CountEvent(pmkDisplay);
    }
    // A server on any free loopback port.
    std::unique_ptr<TMetricsServer>
    StartServer(unsigned Limit = 16, std::chrono::seconds Timeout = std::chrono::seconds(30)) {
        // Port 0 lets the system choose a free port, which Port() reports after Start. Limit and
        // Timeout default to 16 connections and 30 seconds.
        auto Server = std::make_unique<TMetricsServer>(
            FRegistry, TMetricsServerOptions{"127.0.0.1", 0, Limit, Timeout});
        // Start returns "" on success and the reason otherwise. EXPECT is used because gtest's
        // ASSERT cannot be used in a function that returns a value, so a server is handed back
        // even after a failed start.
        const std::string Error = Server->Start();
        EXPECT_EQ(Error, "");
        EXPECT_NE(Server->Port(), 0);
        return Server;
    }

    // The registry is a fixture member and each test's server is a local of the test body, so the
    // server is destroyed before the registry it reads.
    TMetricsRegistry FRegistry{"0.1.0"};
    std::shared_ptr<TSystemMetrics> FNorth;
};

TEST_F(MetricsServerTest, ScrapeGetsTheExposition) {
    const auto Server = StartServer();
    const std::string Answer = Scrape(Server->Port());
    EXPECT_TRUE(Answer.starts_with("HTTP/1.1 200 OK\r\n")) << Answer;
    EXPECT_NE(Answer.find("Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n"),
              std::string::npos)
        << Answer;
    // The body must equal the registry's exposition byte for byte; nothing changes the registry
    // between the scrape and this call.
    EXPECT_EQ(BodyOf(Answer), FRegistry.Exposition());
    EXPECT_NE(
        BodyOf(Answer).find("tessaline_events_total{system=\"North \\\"1\\\"\",kind=\"disp\"} 1"),
        std::string::npos);
}

TEST_F(MetricsServerTest, RequestsOfOtherShapes) {
    const auto Server = StartServer();
    const uint16_t Port = Server->Port();
    struct TCase {
        const char* Name;
        std::string Request;
        std::string StatusLine; // "": the server may close without an answer
    };
    // Each case uses a connection of its own. For the last two only the scrape that follows is
    // checked, because the server may drop such a connection without answering.
    const TCase Cases[] = {
        {"head", "HEAD /metrics HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 200 OK\r\n"},
        {"another path", "GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 404 Not Found\r\n"},
        {"a longer path", "GET /metrics/x HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 404 Not Found\r\n"},
        {"post with a body",
         "POST /metrics HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello",
         "HTTP/1.1 405 Method Not Allowed\r\n"},
        {"http/1.0", "GET /metrics HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK\r\n"},
        {"garbage", "\x01\x02 nonsense \xFF\r\n\r\n", ""},
        {"headers too large",
         "GET /metrics HTTP/1.1\r\nHost: h\r\nX-Big: " + std::string(100000, 'a') + "\r\n\r\n", ""},
    };
    for (const auto& Case : Cases) {
        // Adds the case name to every failure reported inside this loop body.
        SCOPED_TRACE(Case.Name);
        const std::string Answer = Request(Port, Case.Request);
        if (!Case.StatusLine.empty()) {
            // Prints at most 200 bytes of the answer on failure, so a long answer stays out of the
            // log.
            EXPECT_TRUE(Answer.starts_with(Case.StatusLine)) << Answer.substr(0, 200);
        }
        // Name is a const char*, so it is wrapped in std::string to compare text rather than
        // pointers.
        if (std::string(Case.Name) == "head") {
            // A HEAD answer may carry headers but nothing after the blank line.
            EXPECT_EQ(BodyOf(Answer), "");
        }
        // Whatever came before, the server still serves.
        EXPECT_TRUE(Scrape(Port).starts_with("HTTP/1.1 200 OK\r\n"));
    }
}

TEST_F(MetricsServerTest, ManyScrapesAtOnceStayWithinTheLimit) {
    constexpr unsigned Limit = 4;
    const auto Server = StartServer(Limit);
    const uint16_t Port = Server->Port();
    // Served counts scrapes whose body matched the exposition; Peak is the highest connection
    // count the watcher sampled.
    std::atomic<int> Served{0};
    std::atomic<bool> Done{false};
    std::atomic<unsigned> Peak{0};
    // Only this thread writes Peak, so the separate compare and store cannot lose a higher value
    // to another writer.
    std::thread Watcher([&] {
        while (!Done) {
            const unsigned Now = Server->Connections();
            if (Now > Peak)
                Peak = Now;
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> Clients;
    // Eight clients making ten scrapes each: at most 80 can be counted in Served, against a limit
    // of 4 connections.
    for (int Client = 0; Client < 8; ++Client)
        Clients.emplace_back([&] {
            for (int Round = 0; Round < 10; ++Round)
                if (BodyOf(Scrape(Port)) == FRegistry.Exposition())
                    ++Served;
        });
    for (auto& Client : Clients)
        Client.join();
    // Done is set only after every client has joined, so the watcher samples the whole run.
    Done = true;
    Watcher.join();
    EXPECT_LE(Peak.load(), Limit);
    // A client turned away at the limit tries no more; most are served, and
    // the server serves again once they are gone.
    EXPECT_GT(Served.load(), 0);
    EXPECT_TRUE(Scrape(Port).starts_with("HTTP/1.1 200 OK\r\n"));
}

TEST_F(MetricsServerTest, SlowClientsDoNotHoldOthers) {
    constexpr unsigned Limit = 4;
    const auto Server = StartServer(Limit);
    const uint16_t Port = Server->Port();
    // Clients that send half a request and then nothing.
    std::vector<int> Slow;
    // Limit - 1 slow clients, 3 here, leave exactly one place for the scrape that follows.
    for (unsigned I = 0; I < Limit - 1; ++I) {
        Slow.push_back(Connect(Port));
        ASSERT_GE(Slow.back(), 0);
        // Half a request keeps the server waiting on the connection for the rest.
        ASSERT_TRUE(SendAll(Slow.back(), "GET /metr"));
    }
    // Waits until the server has taken all three, so the scrape runs as the fourth connection.
    ASSERT_TRUE(PollUntil([&] { return Server->Connections() == Limit - 1; }));
    EXPECT_TRUE(Scrape(Port).starts_with("HTTP/1.1 200 OK\r\n"));
    // More of them than the limit: the server never holds more than it.
    for (unsigned I = 0; I < 3; ++I)
        Slow.push_back(Connect(Port));
    // Three more connections on top of the three held: the count must reach exactly the limit.
    // Their Connect results are not checked; a -1 is skipped by the close loop.
    ASSERT_TRUE(PollUntil([&] { return Server->Connections() == Limit; }));
    EXPECT_LE(Server->Connections(), Limit);
    for (const int Socket : Slow)
        if (Socket >= 0)
            ::close(Socket);
    // Once every client is closed the count falls back to 0, and the server must serve again.
    ASSERT_TRUE(PollUntil([&] { return Server->Connections() == 0; }));
    EXPECT_TRUE(Scrape(Port).starts_with("HTTP/1.1 200 OK\r\n"));
}

TEST_F(MetricsServerTest, AnIdleClientIsClosedAfterTheTimeout) {
    // With a one-second timeout, the request line sent without its closing blank line leaves the
    // request unfinished until the server gives up.
    const auto Server = StartServer(4, std::chrono::seconds(1));
    const int Socket = Connect(Server->Port());
    ASSERT_GE(Socket, 0);
    ASSERT_TRUE(SendAll(Socket, "GET /metrics HTTP/1.1\r\n"));
    // The server closes it: the read ends without an answer.
    EXPECT_EQ(ReadToEnd(Socket), "");
    ::close(Socket);
    // After the client closes as well, the server's count must drop to 0.
    EXPECT_TRUE(PollUntil([&] { return Server->Connections() == 0; }));
}

TEST_F(MetricsServerTest, StoppingWithClientsConnectedEnds) {
    auto Server = StartServer();
    const int Socket = Connect(Server->Port());
    ASSERT_GE(Socket, 0);
    ASSERT_TRUE(SendAll(Socket, "GET /metrics HTTP/1.1\r\n"));
    // Waits until the server holds the connection, so Stop has a live client to end.
    ASSERT_TRUE(PollUntil([&] { return Server->Connections() == 1; }));
    Server->Stop();
    EXPECT_EQ(Server->Port(), 0);
    // The client sees the close with no answer.
    EXPECT_EQ(ReadToEnd(Socket), "");
    ::close(Socket);
    // A second Stop on a stopped server must also return.
    Server->Stop();
}

TEST_F(MetricsServerTest, APortTakenIsRefusedWithTheReason) {
    const auto First = StartServer();
    // Asks for the port First still listens on.
    TMetricsServer Second(FRegistry, {"127.0.0.1", First->Port(), 4, std::chrono::seconds(5)});
    const std::string Error = Second.Start();
    // The error names the address and port, then a colon and the reason; the next checks require
    // text after the prefix.
    const std::string Expected =
        "cannot listen on 127.0.0.1:" + std::to_string(First->Port()) + ": ";
    EXPECT_TRUE(Error.starts_with(Expected)) << Error;
    EXPECT_GT(Error.size(), Expected.size()) << Error;
    // A failed start leaves Port() at 0.
    EXPECT_EQ(Second.Port(), 0);
    // An address this machine does not have (numeric: nothing is looked up).
    TMetricsServer Elsewhere(FRegistry, {"192.0.2.1", 9617, 4, std::chrono::seconds(5)});
    const std::string NotHere = Elsewhere.Start();
    // Only the prefix is checked, because the reason comes from the system.
    EXPECT_TRUE(NotHere.starts_with("cannot listen on 192.0.2.1:9617: ")) << NotHere;
}

} // namespace
} // namespace tessaline
