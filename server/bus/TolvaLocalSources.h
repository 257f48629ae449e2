// How the local monitors reach the server on this machine: its Arbiter through
// the gateway component on the bus, the number of voice ports the Arbiter
// reports, and the display texts from the string modules of the server's
// language. The monitors take these as functions, so tests hand them scripted
// ones and the monitors need no bus of their own.
// Threads: the sources run where the monitor connects (its owner's thread,
// under the monitor's SwitchLock); the display lookup runs on whatever thread
// posts display messages.
#pragma once

#include "server/DisplayTextDecoder.h"
#include "server/TolvaMonitorBase.h"
#include "server/bus/ServerComponents.h"

#include <functional>
#include <memory>

namespace tessaline {

class TTolva;

// The server's Arbiter: null when the server's gateway component is missing
// (no process owns the bus name); raises EPortMonitorInitialize "Tolva does
// not seem to be running" when the gateway is there but cannot give its
// Arbiter.
using TTolvaArbiterSource = std::function<std::shared_ptr<TArbiter>()>;

// The Arbiter through CoQmOvGateway on the server's bus; a new connection on
// every call, as the server may have restarted since the last one.
TTolvaArbiterSource
BusArbiterSource(std::chrono::milliseconds CallTimeout = DefaultServerCallTimeout);

// The port count of the Arbiter that Source gives; nothing without a gateway.
// A failing Arbiter raises (EServerComponentError).
TPortCountSource ArbiterPortCountSource(TTolvaArbiterSource Source);

// Display texts from the string modules in the server's localised folder for
// its language, both asked anew on every lookup (the server may switch
// language while Tessaline runs). Modules and Server must outlive the lookup.
TDisplayStringLookup ServerDisplayLookup(TStringModules& Modules, TTolva& Server);

} // namespace tessaline
