// One call on one port of the simulated server, as the server reports it: the
// new call with its numbers, what the port does during the call (conversation
// states, played prompts and streams, display references, application
// messages), the call end, then "Idle" as display and conversation text.
//
// Three kinds of call, as a voice-mail server sees them: a caller forwarded
// from a busy or unanswered extension leaves a message; an internal caller
// dials the pilot number and listens to the mailbox's messages; an outside
// caller dialing the pilot reaches the attendant and is transferred.
#pragma once

#include "core/PortMonitorEvent.h"
#include "sim/TrafficRandom.h"

#include <string>
#include <vector>

namespace tessaline {

// The numbers the simulated server puts into new calls.
inline constexpr const char* TrafficPilotNumber = "5000"; // the voice-mail access number
enum TTrafficReason : int32_t {
    trDirect = 0,        // not forwarded
    trBusy = 1,          // forwarded: the extension was busy
    trNoAnswer = 2,      // forwarded: the extension did not answer
    trUnconditional = 3, // forwarded: the extension forwards every call
};
enum TTrafficOrigin : int32_t {
    toInternal = 1, // from an extension of the site, four digits 2001-2299
    toExternal = 2, // from the public network, ten digits, or withheld (empty)
};
inline constexpr int32_t TrafficTrunkCount = 8; // trunks 1 to 8

// The events of one call in order, Port and Time not set. PromptPaths are the
// files of the server's prompt folder as it names them; prompt lines pick
// among them (none are written when the list is empty).
std::vector<TPortMonitorEvent> TrafficCall(TTrafficRandom& Random,
                                           const std::vector<std::string>& PromptPaths);

} // namespace tessaline
