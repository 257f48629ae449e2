// A real scrape of the /metrics endpoint passes Prometheus's own checker
// (promtool check metrics), names with every character to escape included.
#include "collector/MetricsRegistry.h"
#include "collector/MetricsServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessaline {
namespace {

// The body of GET /metrics from 127.0.0.1:Port.
std::string ScrapeBody(uint16_t Port) {
    // Same loopback connect as the server tests. If connect fails the exchange is skipped and the
    // socket is still closed below.
    const int Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_port = htons(Port);
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string Answer;
    if (::connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0) {
        // An HTTP/1.0 request with no headers; the server closing after its answer ends the read
        // loop.
        const std::string Request = "GET /metrics HTTP/1.0\r\n\r\n";
        // A single send must take the whole request; otherwise nothing is read and the body stays
        // empty.
        if (::send(Socket, Request.data(), Request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(Request.size())) {
            pollfd Poll{Socket, POLLIN, 0};
            char Buffer[4096];
            ssize_t Size = 0;
            // Reading stops when poll waits 20 seconds without data or fails, or when recv returns
            // 0 or an error; whatever came is kept.
            while (::poll(&Poll, 1, 20000) == 1 &&
                   (Size = ::recv(Socket, Buffer, sizeof Buffer, 0)) > 0)
                Answer.append(Buffer, static_cast<size_t>(Size));
        }
    }
    ::close(Socket);
    // No blank line in the answer gives an empty body, which the test rejects.
    const size_t End = Answer.find("\r\n\r\n");
    return End == std::string::npos ? std::string() : Answer.substr(End + 4);
}

TEST(PromtoolMetrics, ARealScrapePassesTheChecker) {
    // TESSALINE_PROMTOOL comes from the build and is empty when no promtool was found, so the test
    // is skipped rather than failed.
    const std::string Promtool = TESSALINE_PROMTOOL;
    if (Promtool.empty())
        GTEST_SKIP() << "promtool not found (Debian package prometheus): the scrape is not checked";

    TMetricsRegistry Registry("0.1.0");
    // The names hold a space, quotes, a backslash and a newline, each of which a label value must
    // escape.
    for (const char* Name : {"North 1",
                             "S\xFC"
                             "d \"2\"",
                             "back\\slash\nand line"}) {
        const auto System = Registry.AddSystem(Name);
        System->Up = true;
        System->Ports = 4;
        // Each system is up, with 4 ports and one conversation event, so its series carry values.
        System->CountEvent(pmkConversation);
    }
    Registry.SetHistoryUp(true);
    TMetricsServer Server(Registry, {"127.0.0.1", 0, 4, std::chrono::seconds(10)});
    ASSERT_EQ(Server.Start(), "");
    const std::string Body = ScrapeBody(Server.Port());
    ASSERT_FALSE(Body.empty());

    // The pid in the name keeps test processes running at once from sharing the file.
    const std::string File =
        (std::filesystem::temp_directory_path() / ("scrape-" + std::to_string(::getpid()) + ".txt"))
            .string();
    // The temporary stream is flushed and closed at the end of this statement, before promtool
    // reads the file.
    std::ofstream(File, std::ios::binary) << Body;
    // Single quotes keep the shell from splitting paths on spaces; 2>&1 puts promtool's complaints
    // into Output.
    const std::string Command = "'" + Promtool + "' check metrics < '" + File + "' 2>&1";
    FILE* Pipe = ::popen(Command.c_str(), "r");
    ASSERT_NE(Pipe, nullptr);
    std::string Output;
    char Buffer[512];
    while (size_t Size = std::fread(Buffer, 1, sizeof Buffer, Pipe))
        Output.append(Buffer, Size);
    // pclose waits for the command and returns its wait status, read with WIFEXITED and
    // WEXITSTATUS.
    const int Status = ::pclose(Pipe);
    std::filesystem::remove(File);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Output;
    // A pass needs both exit 0 and no output at all, so warnings count too; the body is printed on
    // failure.
    EXPECT_EQ(Output, "") << Body;
}

} // namespace
} // namespace tessaline
