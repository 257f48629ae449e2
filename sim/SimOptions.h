// The command line of tolva-sim, the simulated Tolva server:
//
//   tolva-sim --tool-server [--listen 127.0.0.1:PORT] [--user U --password P]
//             [--ports N] [--rate EVENTS_PER_SECOND] [--seed S]
//             [--duration SECONDS] [--port-file FILE] [--demo]
//   tolva-sim --local [--ports N] [--rate EVENTS_PER_SECOND] [--seed S]
//             [--duration SECONDS] [--no-feed] [--feed-loss P] [--feed-reorder P]
//             [--feed-duplicate P] [--missing-interface arbiter|arbiter-admin] [--demo]
//
// A run serves one or both sides of the server, the tool server and the local
// server ("--local": registry values, UDP trace feed), with one traffic when
// both are given. Only a local server alone may run at rate 0: it offers its
// ports and feed and makes no traffic. The simulator serves this machine only: it listens on
// a loopback address, and every run ends after its duration unless it is the
// demo. Qt-free; main() prints the error text after "tolva-sim: " and exits
// with status 2.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaline {

// A run without "--duration" ends after ten minutes, the span the usage
// chart shows; only "--demo" runs until it is stopped.
constexpr double DefaultSimDurationSeconds = 600;

struct TSimOptions {
    bool ToolServer = false;
    bool Local = false;
    bool NoFeed = false; // "--no-feed": the local server does not offer the UDP trace feed
    // The trace feed as a busy network would carry it: the fractions of its
    // datagrams lost, sent after the next one, and sent twice (0 to 1).
    double FeedLoss = 0;
    double FeedReorder = 0;
    double FeedDuplicate = 0;
    // "--missing-interface": the gateway's Arbiter object lacks the Arbiter
    // ("arbiter") or the ArbiterAdmin interface ("arbiter-admin"); empty: neither.
    std::string MissingInterface;
    std::string ListenHost = "127.0.0.1";
    // The tool-server port Tessaline offers by default; 0: a free port, which
    // the program writes to PortFile.
    uint16_t ListenPort = 16410;
    // The credentials the tool server accepts.
    std::string UserName = "tolva";
    std::string Password = "tolva";
    int32_t PortCount = 8;
    double EventsPerSecond = 5;
    uint64_t Seed = 1; // the same traffic on every run unless another seed is given
    // Empty only for a demo run without "--duration".
    std::optional<double> DurationSeconds = DefaultSimDurationSeconds;
    std::string PortFile; // where to write the listening port; empty: nowhere
    bool Demo = false;
    bool Help = false; // "--help": print SimUsageText and nothing else
};

struct TSimCommandLine {
    TSimOptions Options;
    std::string Error; // one line; empty when the command line is good
};

// Arguments without the program name.
TSimCommandLine ParseSimCommandLine(const std::vector<std::string>& Arguments);

// What "--help" prints, several lines.
std::string SimUsageText();

// True for "localhost", the IPv6 loopback address and the IPv4 addresses
// 127.0.0.0/8, written as numbers; names other than "localhost" are not
// resolved.
bool IsLoopbackHost(const std::string& Host);

} // namespace tessaline
