// The display strings the simulated server's ports refer to. A display
// message is a reference "Module,Number,params" into a resource module of
// numbered strings with %1, %2, ... for the parameters; the traffic writes the
// references, and the local server side writes this table as its string
// module, so every reference it sends can be decoded.
#pragma once

#include <string>
#include <vector>

namespace tessaline {

// The module's name as display references carry it.
inline constexpr const char* TrafficDisplayModule = "PortStatus";

struct TTrafficDisplayString {
    int Number = 0;
    const char* Text = ""; // English; %1, %2 stand for the reference's parameters
};

// Every string of the module, numbers ascending.
const std::vector<TTrafficDisplayString>& TrafficDisplayStrings();

// The numbers the traffic uses.
enum TTrafficDisplay : int {
    tdAnswering = 100,    // %1 calling number
    tdGreeting = 110,     // %1 mailbox
    tdMainMenu = 120,     //
    tdPlayback = 130,     // %1 message number, %2 message count
    tdRecording = 140,    // %1 mailbox
    tdTransferring = 150, // %1 extension
    tdDisconnecting = 190 //
};

// "PortStatus,130,2,3": the reference to one string with its parameters.
std::string TrafficDisplayReference(TTrafficDisplay Number,
                                    const std::vector<std::string>& Parameters = {});

} // namespace tessaline
