// Reading the command lines of the tool programs (tessaline-trace, tolva-sim):
// options written "--name value" or "--name=value", each given at most once,
// and the values they take. The helpers raise ECommandLineError with a
// one-line message that names the option; each program's parser turns it
// into its error text.
#pragma once

#include "platform/Exception.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaline {

class ECommandLineError : public Exception {
public:
    using Exception::Exception;
};

// Walks the arguments (without the program name) one option at a time.
class TCommandLineReader {
public:
    explicit TCommandLineReader(std::vector<std::string> Arguments);

    bool AtEnd() const { return FNext >= FArguments.size(); }
    // The next option's name, "--ports". Raises for a word that is no option
    // and for an option given before.
    std::string NextOption();
    // The current option's value: the text after "=", or else the next
    // argument, which must not itself begin with "--" (a value that does is
    // written "--name=--value").
    std::string TakeValue();
    // The current option is a switch: raises when it came with "=value".
    void TakeNoValue();
    // Whether the option was given so far.
    bool Seen(const std::string& Option) const { return FSeen.contains(Option); }

private:
    std::vector<std::string> FArguments;
    size_t FNext = 0;
    std::string FOption;
    std::optional<std::string> FInlineValue;
    std::set<std::string> FSeen;
};

// The option loop of every tool program: ReadOption takes each option in turn
// (its name given, its value taken from the reader), then CheckWhole looks at
// the line as a whole (what goes together, what is required). Returns the
// first error's message, or "" when the line is good.
std::string ReadCommandLine(
    const std::vector<std::string>& Arguments,
    const std::function<void(TCommandLineReader& Reader, const std::string& Option)>& ReadOption,
    const std::function<void(const TCommandLineReader& Reader)>& CheckWhole);

// A decimal whole number from Min to Max, the whole text (no blanks, no "+").
int64_t ReadWholeNumber(const std::string& Option, const std::string& Value, int64_t Min,
                        int64_t Max);
// A number above 0 and at most Max, fractions allowed ("0.5"); Unit names
// what it counts in the message ("seconds").
double ReadPositiveNumber(const std::string& Option, const std::string& Value, const char* Unit,
                          double Max);
// Seconds above 0 and at most a billion.
double ReadSeconds(const std::string& Option, const std::string& Value);
// Items separated by commas, in order; an empty item (",," or a comma at
// either end) is an error, so names cannot hold a comma.
std::vector<std::string> ReadList(const std::string& Option, const std::string& Value);

struct THostPort {
    std::string Host;
    std::optional<uint16_t> Port; // empty when the text names none
};
// "host", "host:port", "[v6 address]" or "[v6 address]:port"; an IPv6 address
// goes in brackets. The port is a whole number from MinPort to 65535.
THostPort ReadHostPort(const std::string& Option, const std::string& Value, uint16_t MinPort);

} // namespace tessaline
