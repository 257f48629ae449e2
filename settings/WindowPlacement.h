// A window's placement as the configuration file keeps it: show state, flags,
// the minimised and maximised positions and the normal (restored) rectangle,
// plus the screen it was saved on.
#pragma once

#include <cstdint>
#include <string>

namespace tessaline {

struct TWindowPlacement {
    int32_t ShowCmd = 1; // 1 normal, 2 minimised (also when the application is), 3 maximised
    int32_t Flags = 0;
    int32_t MinX = -1, MinY = -1, MaxX = -1, MaxY = -1;
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;

    bool operator==(const TWindowPlacement&) const = default;
};

struct TScreenMetrics {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t PixelsPerInch = 96;
};

// "%d,%d,%d,%d" and back; false unless the text is exactly four decimal integers.
std::string FourIntegersText(int32_t A, int32_t B, int32_t C, int32_t D);
bool ParseFourIntegers(const std::string& Text, int32_t& A, int32_t& B, int32_t& C, int32_t& D);

// The name followed by the screen size in the form "(%dx%d)".
std::string ScreenSizedName(const std::string& Name, const TScreenMetrics& Screen);

} // namespace tessaline
