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
            std::lock_guard Guard(FMutex);
            FCaptured.push_back(Line);
        });
    }
    ~TDebugLineCapture() {
        SetDebugOutputSink(nullptr);
        SetDebugOutputEnabled(false);
    }
    TDebugLineCapture(const TDebugLineCapture&) = delete;
    TDebugLineCapture& operator=(const TDebugLineCapture&) = delete;

    std::vector<std::string> Lines() {
        std::lock_guard Guard(FMutex);
        return FCaptured;
    }
    void Clear() {
        std::lock_guard Guard(FMutex);
        FCaptured.clear();
    }

private:
    std::mutex FMutex;
    std::vector<std::string> FCaptured;
};

} // namespace tessaline::test
