// Where the registry store file of the local server lives, shared by Tessaline
// and tolva-sim: $TOLVA_REGISTRY when set and not empty (tests, a private
// store), otherwise $XDG_CONFIG_HOME/Tarvolt/TolvaRegistry, or
// ~/.config/Tarvolt/TolvaRegistry when XDG_CONFIG_HOME is unset, empty or not
// an absolute path (the XDG rules ignore relative values). A folder the user
// can write; its lock file is the same name with ".lock" added. Any thread;
// it only reads the environment.
#pragma once

#include <string>

namespace tessaline {

// Computed on every call, so a test that sets TOLVA_REGISTRY sees its own file.
std::string RegistryFileName();

} // namespace tessaline
