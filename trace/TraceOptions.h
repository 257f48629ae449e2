// The command line of tessaline-trace, the headless trace command: which
// server to watch (a tool server to log in to, or the server on this machine
// through its UDP trace feed or its callbacks), which ports and message kinds
// to follow, when to stop and how to write the events.
//
//   tessaline-trace --remote HOST[:PORT] --user U [--password P | --password-file FILE]
//                   [--ports NAMES] [--kinds LIST] [--count N] [--duration SECONDS]
//                   [--format log|jsonl] [--prompts] [--reconnect]
//   tessaline-trace --local [--feed udp|callbacks] [--ports NAMES] [--kinds LIST]
//                   [--count N] [--duration SECONDS] [--format log|jsonl] [--prompts]
//                   [--reconnect]
//   either of them with --record URL [--quiet]: also (or only) records the events
//   in the call history at URL (sqlite:PATH or postgresql://...)
//   tessaline-trace --history URL [--since TIME] [--until TIME] [--system NAME]
//                   [--ports NAMES] [--kinds LIST] [--number DIGITS] [--text WORDS]
//                   [--calls] [--count N] [--format log|jsonl]
//   tessaline-trace --history-retention URL --days N --max-mb M
// Without --password or --password-file the password comes from the
// environment variable TESSALINE_PASSWORD, so it need not show in the process
// list.
//
// Qt-free; main() prints the error text after "tessaline-trace: " and exits
// with status 2.
#pragma once

#include "core/PortMonitorEvent.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaline {

// The tool server's port when "--remote" names none: the port the add-system
// dialog offers too.
constexpr uint16_t DefaultToolServerPort = 16410;

enum class TTraceFormat {
    Log,  // the trace log's CSV line, as the application's log files hold it
    Jsonl // one JSON object per line
};

// How the local server is watched: its UDP trace feed when it offers one,
// else its callbacks (Auto), or the one asked for.
enum class TLocalFeed { Auto, Udp, Callbacks };

struct TTraceOptions {
    bool Local = false; // "--local": the server on this machine, not a tool server
    TLocalFeed Feed = TLocalFeed::Auto;
    std::string Host;
    uint16_t Port = DefaultToolServerPort;
    std::string UserName;
    std::string Password;
    // Port names exactly as the server names them (case counts, as in the
    // monitor's own look-up); empty: every port.
    std::vector<std::string> PortNames;
    TPortMessageKinds Kinds = TPortMessageKinds::All();
    std::optional<int64_t> Count;          // stop after this many events
    std::optional<double> DurationSeconds; // stop after this long; neither: run until stopped
    TTraceFormat OutputFormat = TTraceFormat::Log;
    bool Prompts = false; // also read the server's prompt table, for the prompts' spoken text
    bool Help = false;    // "--help": print TraceUsageText and nothing else
    // "--reconnect": a lost link or a server that goes away is waited for and
    // reconnected (with the reconnect backoff) instead of ending the run.
    bool Reconnect = false;

    // "--record URL": the call history the watched events are recorded in,
    // under RecordSystemName; "--quiet": recorded only, nothing written.
    std::string RecordLocation;
    bool Quiet = false;

    // "--history URL": search this call history instead of watching a server;
    // Ports, Kinds, Count and OutputFormat apply to the search as well.
    std::string HistoryLocation;
    std::optional<int64_t> SinceUtcMs, UntilUtcMs;
    std::string System;
    std::string Number;
    std::string Text;
    bool Calls = false;

    // "--history-retention URL --days N --max-mb M": sets the retention the
    // shared history at URL (postgresql://) keeps in its database for every
    // instance, instead of watching or searching; 0 is no limit.
    std::string RetentionLocation;
    int64_t RetentionDays = 0;
    int64_t RetentionMB = 0;
};

// The system name under which --record stores the events (and --history
// --system finds them): "HOST:PORT" of the tool server as given on the
// command line ("[v6]:PORT" for IPv6), the machine's host name for --local.
std::string TraceSystemName(const TTraceOptions& Options);

// The environment variable a password may come from.
inline constexpr const char* PasswordEnvironmentVariable = "TESSALINE_PASSWORD";

struct TTraceCommandLine {
    TTraceOptions Options;
    std::string Error; // one line; empty when the command line is good
};

// Arguments without the program name. NAMES are port names separated by
// commas; LIST the short kind names "Appl", "Disp", "Conv", "Call" separated
// by commas, in any letter case. Either --local, or --remote with --user and
// a password: --password, else the first line of --password-file (read here;
// a file that cannot be read is an error), else EnvironmentPassword (the
// value of TESSALINE_PASSWORD, when set). --feed goes with --local only.
// --record and --history take sqlite:PATH or a postgresql:// (postgres://)
// URI; --history goes without a server, and its search options only with it.
// --history-retention takes a postgresql:// URI, --days and --max-mb, and
// nothing else.
// "--help" alone is good without the options that are otherwise required.
TTraceCommandLine ParseTraceCommandLine(const std::vector<std::string>& Arguments,
                                        const std::optional<std::string>& EnvironmentPassword = {});

// What "--help" prints, several lines.
std::string TraceUsageText();

// An error text on one line (a database's message may span several): line
// breaks and tabs with the blanks around them become one blank.
std::string OneLineMessage(const std::string& Text);

// Whether the options ask for the port named PortName (any kind).
bool TraceWantsPort(const TTraceOptions& Options, const std::string& PortName);

// Whether the options ask for the event of the port named PortName.
bool TraceWantsEvent(const TTraceOptions& Options, const std::string& PortName,
                     const TPortMonitorEvent& Event);

// The event's line in the chosen format, with its line end.
std::string TraceEventLine(const TTraceOptions& Options, const std::string& PortName,
                           const TPortMonitorEvent& Event);

} // namespace tessaline
