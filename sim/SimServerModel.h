// What the simulated tool server knows about the server behind it: product and
// version, running state, the diagnostic traces with their masks (a set is
// kept), the port names and each port's last messages. Shared by every
// session and the traffic thread.
// Thread contract: every operation from any thread; one lock guards it all and
// is never held while calling out.
#pragma once

#include "core/PortMonitorEvent.h"
#include "server/TolvaTypes.h"
#include "wire/DataPacketTolvaDiag.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessaline {

// The product and version the simulated server reports: Tolva 5.0(3.21).
struct TSimProduct {
    int32_t Product = tpTolva;
    int32_t Major = 5;
    int32_t Minor = 0;
    int32_t Release = 3;
    int32_t Build = 21;
};

// The trace that makes the server report prompt names (switches 10 to 12).
inline constexpr const char* SimMonitorTraceName = "VuvazuZadezo to Monitor";

// One port's last message of each text kind.
struct TSimPortMessages {
    std::string App;
    std::string Conv;
    std::string Display;
};

class TSimServerModel {
public:
    explicit TSimServerModel(int32_t PortCount);

    TSimProduct Product() const { return {}; }

    TTolvaState State() const;
    void SetState(TTolvaState State);

    std::vector<TDiagTraceRecord> Diagnostics() const;
    // Sets a trace's current and default masks; false when there is no such trace.
    bool SetDiagnostic(const std::string& TraceName, int32_t Enabled, int32_t Default);
    // Whether the monitor trace's prompt switches (10 to 12) are all on now,
    // so the server reports the prompts it plays.
    bool PromptNamesOn() const;

    int32_t PortCount() const { return static_cast<int32_t>(FPortNames.size()); }
    const std::vector<std::string>& PortNames() const { return FPortNames; }
    // The index of a port name, or nothing.
    std::optional<int32_t> FindPort(const std::string& Name) const;
    TSimPortMessages PortMessages(int32_t PortIndex) const;
    // Keeps the text of a message of kinds 0 to 2 as the port's last of its
    // kind; a display text as DecodeDisplay makes it.
    void NoteEvent(int32_t PortIndex, const TPortMonitorEvent& Event);
    // How the port's last display text is kept: the tool server answers with
    // the texts its notifications carry, not the references. Set before the
    // traffic starts; empty keeps the references.
    void SetDisplayDecode(std::function<std::string(const std::string&)> Decode) {
        FDisplayDecode = std::move(Decode);
    }

private:
    const std::vector<std::string> FPortNames; // fixed at construction, read without the lock
    mutable std::mutex FLock;
    TTolvaState FState = tsRunning;
    std::vector<TDiagTraceRecord> FDiagnostics;
    std::vector<TSimPortMessages> FPortMessages;
    std::function<std::string(const std::string&)> FDisplayDecode; // set before the traffic runs
};

} // namespace tessaline
