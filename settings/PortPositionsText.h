// The stored value "PortPos": where the open port trace windows were, as lines
// "key=value" ending with CR LF. Each window has five keys made from the prefix
// "%s_%s" (port item name, system name): "_State" (0 normal, 1 minimised,
// 2 maximised), "_X" (left), "_Y" (top), "_X1" (width) and "_Y1" (height), all
// decimal.
//
// Reading takes the text before the first "=" of a line as the key (letter case
// ignored, the first line of a key counts) and the rest as its value; lines may
// end with CR LF or LF alone. A window whose values are not all numbers is
// reported as having no position, so the caller skips that one window instead
// of abandoning the start-up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessaline {

struct TPortWindowPosition {
    int32_t State = 0;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;
    int32_t Height = 0;

    bool operator==(const TPortWindowPosition&) const = default;
};

std::string PortWindowPrefix(const std::string& PortName, const std::string& SystemName);

// The five lines of one window.
std::string PortWindowPositionText(const std::string& Prefix, const TPortWindowPosition& Position);

class TPortPositions {
public:
    explicit TPortPositions(const std::string& Text);

    // True when the text holds a "_State" line for the window.
    bool HasWindow(const std::string& Prefix) const;
    // The window's position; none when it has no "_State" line or a value is
    // not a decimal number.
    std::optional<TPortWindowPosition> Position(const std::string& Prefix) const;

private:
    const std::string* Value(const std::string& Key) const;

    std::unordered_map<std::string, std::string> FValues; // keys in lower case
};

} // namespace tessaline
