// Collects the diagnostic output lines while it lives (switching the channel on
// and pointing its sink here); lines may come from any thread.
#pragma once

#include "platform/DebugOutput.h"

#include <mutex>
#include <string>
#include <vector>

namespace tessaline::test {

class TDebugLineCapture {
public:
    TDebugLineCapture() {
        SetDebugOutputEnabled(true);
        SetDebugOutputSink([this](const std::string& Line) {
            std::lock_guard Guard(Mutex);
            Captured.push_back(Line);
        });
    }
    ~TDebugLineCapture() {
        SetDebugOutputSink(nullptr);
        SetDebugOutputEnabled(false);
    }
    TDebugLineCapture(const TDebugLineCapture&) = delete;
    TDebugLineCapture& operator=(const TDebugLineCapture&) = delete;

    std::vector<std::string> Lines() {
        std::lock_guard Guard(Mutex);
        return Captured;
    }
    void Clear() {
        std::lock_guard Guard(Mutex);
        Captured.clear();
    }

private:
    std::mutex Mutex;
    std::vector<std::string> Captured;
};

} // namespace tessaline::test
