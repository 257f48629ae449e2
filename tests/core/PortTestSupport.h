// A port item that records what its hooks are asked, and can be told to fail.
#pragma once

#include "core/PortItemBase.h"

#include <string>
#include <vector>

namespace tessaline::test {

// Test port whose three hooks record each call in Calls before they may throw, so a refused call
// still appears in the record.
class TRecordingPort : public TCustomPortItem {
public:
    explicit TRecordingPort(const std::string& Name = "Port 1") { SetPortName(Name); }

    // Records "on " or "off " plus the kind's short name, then throws when FailKind equals the
    // kind's integer value.
    void ApplyMessageKind(TPortMessageKind Kind, bool On) override {
        Calls.push_back(std::string(On ? "on " : "off ") + PortMessageKindShortName(Kind));
        if (FailKind == static_cast<int>(Kind))
            throw Exception("source refused");
    }
    void Started() override {
        Calls.push_back("Started");
        // Throws before the base hook runs, so a failed start skips the base class's Started.
        if (FailStarted)
            throw Exception("cannot start");
        TCustomPortItem::Started();
    }
    void Stopped() override {
        Calls.push_back("Stopped");
        // Throws before the base hook runs, so a failed stop skips the base class's Stopped.
        if (FailStopped)
            throw Exception("cannot stop");
        TCustomPortItem::Stopped();
    }

    std::vector<std::string> Calls;
    int FailKind = -1;
    bool FailStarted = false;
    bool FailStopped = false;
};

} // namespace tessaline::test
