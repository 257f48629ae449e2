// The trace feed's registrations in the registry store, as the monitors write
// them and the server reads them. A registration is the string value
// "127.0.0.1:<port>" under TraceFeedKeys::ExternalMonitorsKey, named
// "<program>_<process id>" by the monitor that wrote it; the name is what ties
// a registration to its process. A registration whose process no longer runs
// is a leftover (a monitor that crashed or was killed): the server would go on
// sending the ports' calling and dialled numbers to a port that any account
// may bind. Such leftovers are purged when a monitor registers and when the
// server starts. Values named otherwise are not judged and stay.
// Free functions; any thread (the tree is the caller's, under the store's lock).
#pragma once

#include <optional>
#include <string_view>
#include <sys/types.h>

namespace tessaline {

class TRegistryTree;

// The process id at the end of a registration's name ("Tessaline_3120" gives
// 3120); nothing when the name does not end in "_" and a positive number.
std::optional<pid_t> RegistrationProcess(std::string_view Name);

// Whether a process with this id exists now (also one of another account).
bool ProcessExists(pid_t Process);

// Removes the registrations whose process does not exist; true when any went
// (the caller then sets the trigger, so the server reads the list again).
bool PurgeStaleFeedRegistrations(TRegistryTree& Tree);

} // namespace tessaline
