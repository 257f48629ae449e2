// One session's port monitoring: whether the client has switched it on, and
// which message kinds each port reports (every kind until the client changes
// a port's settings).
// Thread contract: any thread; one lock, never held while calling out.
#pragma once

#include "core/PortMonitorEvent.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace tessaline {

class TSimMonitorSettings {
public:
    // The four kinds, bit n for kind n.
    static constexpr uint8_t AllKinds = 0x0F;

    explicit TSimMonitorSettings(int32_t PortCount)
        : FKinds(static_cast<size_t>(PortCount), AllKinds) {}

    bool Enabled() const {
        std::lock_guard Guard(FLock);
        return FEnabled;
    }
    void SetEnabled(bool Value) {
        std::lock_guard Guard(FLock);
        FEnabled = Value;
    }
    uint8_t Kinds(int32_t PortIndex) const {
        std::lock_guard Guard(FLock);
        return FKinds.at(static_cast<size_t>(PortIndex));
    }
    void SetKinds(int32_t PortIndex, uint8_t Kinds) {
        std::lock_guard Guard(FLock);
        FKinds.at(static_cast<size_t>(PortIndex)) = Kinds & AllKinds;
    }
    // Whether an event of Kind on the port goes to this client now.
    bool Wants(int32_t PortIndex, TPortMessageKind Kind) const {
        std::lock_guard Guard(FLock);
        return FEnabled && (FKinds.at(static_cast<size_t>(PortIndex)) >> Kind & 1) != 0;
    }

private:
    mutable std::mutex FLock;
    bool FEnabled = false;
    std::vector<uint8_t> FKinds;
};

} // namespace tessaline
