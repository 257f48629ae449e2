// The diagnostic output channel: one line per call, written to standard error
// while enabled (off by default). A test may install a sink to read the lines.
#pragma once

#include <functional>
#include <string>

namespace tessaline {
void SetDebugOutputEnabled(bool Enabled);
bool DebugOutputEnabled();
// Replaces standard error as the destination while set; nullptr restores it.
// Returns once no call of the old sink is running on another thread, so the
// caller may free what the old sink uses.
void SetDebugOutputSink(std::function<void(const std::string&)> Sink);
void OutputDebugLine(const std::string& Line);
} // namespace tessaline
