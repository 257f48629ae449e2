// The display strings the simulated server's ports refer to.
#include "sim/TrafficDisplayStrings.h"

#include "platform/NumberText.h"

namespace tessaline {

// The table is built once, on the first call, and every later call returns the same vector by
// reference; its rows stay in ascending number order as the header promises, so a new string has
// to go in at its numeric place.
const std::vector<TTrafficDisplayString>& TrafficDisplayStrings() {
    static const std::vector<TTrafficDisplayString> Strings{
        {tdAnswering, "Answering call from %1"},
        {tdGreeting, "Greeting for mailbox %1"},
        {tdMainMenu, "Main menu"},
        {tdPlayback, "Playing message %1 of %2"},
        {tdRecording, "Recording message for mailbox %1"},
        {tdTransferring, "Transferring to %1"},
        {tdDisconnecting, "Disconnecting"},
    };
    return Strings;
}

std::string TrafficDisplayReference(TTrafficDisplay Number,
                                    const std::vector<std::string>& Parameters) {
    // Starts with the module name and the number, then appends each parameter after its own comma.
    // For example, tdPlayback with {"2", "3"} gives "PortStatus,130,2,3", and tdMainMenu with no
    // parameters gives "PortStatus,120".
    std::string Reference = TrafficDisplayModule;
    Reference += ',';
    Reference += NumberToText(static_cast<int32_t>(Number));
    for (const auto& Parameter : Parameters) {
        Reference += ',';
        Reference += Parameter;
    }
    return Reference;
}

} // namespace tessaline
