#include "platform/DebugOutput.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace tessaline {

namespace {
std::atomic<bool> Enabled{false};
std::mutex SinkMutex;
std::condition_variable SinkIdle;
std::function<void(const std::string&)> Sink;
int CallsInFlight = 0;                 // sink calls running now, on any thread
thread_local int OwnCallsInFlight = 0; // of them, those of this thread (a sink writing a line)
} // namespace

void SetDebugOutputEnabled(bool Value) {
    Enabled = Value;
}
bool DebugOutputEnabled() {
    return Enabled;
}

void SetDebugOutputSink(std::function<void(const std::string&)> NewSink) {
    std::function<void(const std::string&)> Old;
    {
        std::unique_lock Guard(SinkMutex);
        Old = std::move(Sink);
        Sink = std::move(NewSink);
        // The caller may free what the old sink uses once this returns: wait
        // for the calls of other threads; a sink replacing itself from inside
        // does not wait for its own call.
        SinkIdle.wait(Guard, [] { return CallsInFlight == OwnCallsInFlight; });
    }
}

void OutputDebugLine(const std::string& Line) {
    if (!Enabled)
        return;
    std::function<void(const std::string&)> Current;
    {
        std::lock_guard Guard(SinkMutex);
        Current = Sink;
        if (Current) {
            ++CallsInFlight;
            ++OwnCallsInFlight;
        }
    }
    if (!Current) {
        std::fprintf(stderr, "%s\n", Line.c_str());
        return;
    }
    struct TCallEnd {
        ~TCallEnd() {
            std::lock_guard Guard(SinkMutex);
            --CallsInFlight;
            --OwnCallsInFlight;
            SinkIdle.notify_all();
        }
    } End;
    // Called without the lock, so a sink may itself write a debug line.
    Current(Line);
}

} // namespace tessaline
