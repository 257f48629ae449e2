// What the simulated tool server knows about the server behind it.
#include "sim/SimServerModel.h"

#include "sim/TrafficModel.h"

namespace tessaline {

namespace {

std::vector<std::string> PortNamesOf(int32_t PortCount) {
    std::vector<std::string> Names;
    for (int32_t I = 0; I < PortCount; ++I)
        Names.push_back(TrafficPortName(I));
    return Names;
}

// The traces as a fresh server has them: the monitor trace with its prompt
// switches on, as the local server's registry holds it (mask 0x1C00).
std::vector<TDiagTraceRecord> InitialDiagnostics() {
    // The monitor trace starts with only switches 10 to 12 set, so PromptNamesOn is true until a
    // client changes the mask; its default mask is 0.
    TDiagTraceRecord Monitor;
    Monitor.TraceName = SimMonitorTraceName;
    Monitor.Current = 0x1C00;
    Monitor.Default = 0;
    Monitor.Micro = {"Errors",       "Warnings", "Call flow",    "Digits",
                     "Application",  "Display",  "Conversation", "Call information",
                     "Port state",   "Streams",  "Prompt names", "Prompt files",
                     "Prompt errors"};
    // The second trace starts with mask 1, which is also its default.
    TDiagTraceRecord Arbiter;
    Arbiter.TraceName = "Arbiter";
    Arbiter.Current = 1;
    Arbiter.Default = 1;
    Arbiter.Micro = {"Errors", "Port assignment", "Licences"};
    return {Monitor, Arbiter};
}

} // namespace

// FPortMessages starts with one empty entry per port and stays index-aligned with FPortNames.
TSimServerModel::TSimServerModel(int32_t PortCount)
    : FPortNames(PortNamesOf(PortCount)), FDiagnostics(InitialDiagnostics()),
      FPortMessages(static_cast<size_t>(PortCount)) {}

TTolvaState TSimServerModel::State() const {
    std::lock_guard Guard(FLock);
    return FState;
}

void TSimServerModel::SetState(TTolvaState State) {
    std::lock_guard Guard(FLock);
    FState = State;
}

std::vector<TDiagTraceRecord> TSimServerModel::Diagnostics() const {
    std::lock_guard Guard(FLock);
    return FDiagnostics;
}

// Names are matched exactly, case included, and only the first trace with the name is changed.
bool TSimServerModel::SetDiagnostic(const std::string& TraceName, int32_t Enabled,
                                    int32_t Default) {
    std::lock_guard Guard(FLock);
    for (auto& Trace : FDiagnostics)
        if (Trace.TraceName == TraceName) {
            Trace.Current = Enabled;
            Trace.Default = Default;
            return true;
        }
    return false;
}

bool TSimServerModel::PromptNamesOn() const {
    constexpr uint32_t PromptSwitches = 0x1C00; // switches 10, 11 and 12
    std::lock_guard Guard(FLock);
    for (const auto& Trace : FDiagnostics)
        if (Trace.TraceName == SimMonitorTraceName)
            return (static_cast<uint32_t>(Trace.Current) & PromptSwitches) == PromptSwitches;
    return false;
}

// Runs without the lock because FPortNames cannot change after construction.
std::optional<int32_t> TSimServerModel::FindPort(const std::string& Name) const {
    for (size_t I = 0; I < FPortNames.size(); ++I)
        if (FPortNames[I] == Name)
            return static_cast<int32_t>(I);
    return std::nullopt;
}

TSimPortMessages TSimServerModel::PortMessages(int32_t PortIndex) const {
    std::lock_guard Guard(FLock);
    // at() throws std::out_of_range for an index outside the ports.
    return FPortMessages.at(static_cast<size_t>(PortIndex));
}

void TSimServerModel::NoteEvent(int32_t PortIndex, const TPortMonitorEvent& Event) {
    // Decoded before the lock: the decoder has a lock of its own.
    const std::string Display =
        Event.Kind == pmkDisplay && FDisplayDecode ? FDisplayDecode(Event.Text) : std::string();
    std::lock_guard Guard(FLock);
    auto& Messages = FPortMessages.at(static_cast<size_t>(PortIndex));
    switch (Event.Kind) {
    case pmkApplication:
        Messages.App = Event.Text;
        break;
    case pmkDisplay:
        // Without a decoder the display text is kept as received, as references.
        Messages.Display = FDisplayDecode ? Display : Event.Text;
        break;
    case pmkConversation:
        Messages.Conv = Event.Text;
        break;
    // Call events and any other kinds leave the port's messages unchanged.
    default:
        break;
    }
}

} // namespace tessaline
