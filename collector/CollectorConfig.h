// The collector's configuration: one TOML file naming the call history, the
// /metrics endpoint and the systems to watch. Every value is checked when the
// file is read; a refusal names the file, the line and the reason
// ("FILE:LINE: reason"). Passwords are read from their own files, kept only in
// the result, and never put in a message. Qt-free; any thread.
//
//   [history]   location = "sqlite:PATH" | "postgresql://..."   password_file = "FILE"
//   [metrics]   listen = "HOST:PORT" | ""                       stuck_after = "15m"
//   [[system]]  name, remote = "HOST[:PORT]", user, password_file, ports, kinds
//   [[system]]  name, local = true, feed = "udp" | "callbacks", ports, kinds
//
// A relative password_file is read from the configuration file's folder.
#pragma once

#include "core/PortMonitorEvent.h"
#include "platform/Exception.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaline {

// A refused configuration; the message is "FILE:LINE: reason" (no line for
// a file that cannot be read at all).
class ECollectorConfig : public Exception {
public:
    using Exception::Exception;
};

// The tool server's port when a remote names none.
inline constexpr uint16_t CollectorDefaultToolServerPort = 16410;
// Where /metrics is served unless the file says otherwise.
inline constexpr const char* CollectorDefaultListen = "127.0.0.1:9617";
// How long a port may stay in one non-idle state before it counts as stuck.
inline constexpr std::chrono::seconds CollectorDefaultStuckAfter{15 * 60};

// How the local server is watched: its UDP trace feed when it offers one,
// else its callbacks (Auto), or the one named.
enum class TCollectorFeed { Auto, Udp, Callbacks };

struct TCollectorSystem {
    std::string Name;
    int Line = 0; // where its [[system]] table starts
    bool Local = false;
    TCollectorFeed Feed = TCollectorFeed::Auto; // local only
    std::string Host;                           // remote only
    uint16_t Port = CollectorDefaultToolServerPort;
    std::string UserName;
    std::string PasswordFile; // as written
    std::string Password;     // its first line; never shown
    // Port names as the server names them (case counts); empty: every port.
    std::vector<std::string> PortNames;
    TPortMessageKinds Kinds = TPortMessageKinds::All();
};

struct TCollectorConfig {
    std::string File;
    // As written; empty: the default file in the data folder (and the
    // environment's TESSALINE_HISTORY wins over both, as elsewhere).
    std::string HistoryLocation;
    std::string HistoryPasswordFile;
    std::string HistoryPassword; // for HistoryLocation only; never shown
    // Empty host and port 0 with MetricsEnabled false: no endpoint. Port 0
    // asks for any free port (the daemon tells which).
    bool MetricsEnabled = true;
    std::string MetricsHost = "127.0.0.1";
    uint16_t MetricsPort = 9617;
    std::chrono::seconds StuckAfter = CollectorDefaultStuckAfter;
    std::vector<TCollectorSystem> Systems;
};

// Reads and checks File; raises ECollectorConfig.
TCollectorConfig ReadCollectorConfig(const std::string& File);
// Checks Text as if read from File (password files are read from disk all the same).
TCollectorConfig ParseCollectorConfig(const std::string& Text, const std::string& File);

// "15m", "90s", "1h30m": whole numbers each with a unit h, m or s, largest
// first; above zero and at most a week. Empty when Text is not one.
std::optional<std::chrono::seconds> ParseCollectorDuration(const std::string& Text);

} // namespace tessaline
