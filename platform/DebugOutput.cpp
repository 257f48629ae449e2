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
    std::lock_guard Guard(SinkMutex);
    if (Sink) {
        Sink(Line);
        return;
    }
    std::fprintf(stderr, "%s\n", Line.c_str());
}

} // namespace tessaline
