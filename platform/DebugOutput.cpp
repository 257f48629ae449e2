#include "platform/DebugOutput.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace tessaline {

namespace {
std::atomic<bool> Enabled{false};
std::mutex SinkMutex;
std::function<void(const std::string&)> Sink;
} // namespace

void SetDebugOutputEnabled(bool Value) {
    Enabled = Value;
}
bool DebugOutputEnabled() {
    return Enabled;
}

void SetDebugOutputSink(std::function<void(const std::string&)> NewSink) {
    std::lock_guard Guard(SinkMutex);
    Sink = std::move(NewSink);
}

void OutputDebugLine(const std::string& Line) {
    if (!Enabled)
        return;
    std::function<void(const std::string&)> Current;
    {
        std::lock_guard Guard(SinkMutex);
        Current = Sink;
    }
    // Called without the lock, so a sink may itself write a debug line.
    if (Current) {
        Current(Line);
        return;
    }
    std::fprintf(stderr, "%s\n", Line.c_str());
}

} // namespace tessaline
