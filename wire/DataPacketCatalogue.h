// Registers every packet class of the server information, diagnostics, port
// monitor and prompt scanner packets with a registry, for a peer that must read
// any of them (the simulated tool server, fuzzing). The client registers its own
// derived classes.
#pragma once

#include "wire/DataPacketHandler.h"

namespace tessaline {

void RegisterWirePackets(TDataPacketHandler& Handler);

} // namespace tessaline
