// The commands tolva-sim takes while it runs, one per line on standard input:
// "stop" (the server stops: state "Stopped", no traffic), "restart" (state
// "Starting", then "Running") and "quit" (the program ends as on SIGINT).
// Letter case and blanks around the word do not matter.
#pragma once

#include "sim/SimTrafficThread.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// The command a line names, or nothing.
std::optional<TSimCommand> ParseSimCommand(std::string_view Line);

// Splits what arrives on standard input into lines.
// Not thread-safe: one reader.
class TSimCommandLines {
public:
    // The lines that Bytes completes, without their "\n" or "\r\n".
    std::vector<std::string> Feed(std::string_view Bytes);

    // A longer line is cut to this length: a command is one short word.
    static constexpr size_t MaxLineLength = 256;

private:
    std::string FPartial;
};

} // namespace tessaline
