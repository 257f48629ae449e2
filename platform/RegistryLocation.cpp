/*
 * Picks the store file path from the environment, falling back through XDG_CONFIG_HOME, HOME and
 * the password database to a relative ".config".
 */
#include "platform/RegistryLocation.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace tessaline {

namespace {

std::string ConfigHome() {
    if (const char* Xdg = std::getenv("XDG_CONFIG_HOME"); Xdg != nullptr && Xdg[0] == '/')
        return Xdg;
    if (const char* Home = std::getenv("HOME"); Home != nullptr && Home[0] != '\0')
        return std::string(Home) + "/.config";
    // No HOME (a service or a stripped environment): the account's entry.
    if (const passwd* Entry = getpwuid(getuid()); Entry != nullptr && Entry->pw_dir != nullptr)
        return std::string(Entry->pw_dir) + "/.config";
    return ".config";
}

} // namespace

std::string RegistryFileName() {
    if (const char* Path = std::getenv("TOLVA_REGISTRY"); Path != nullptr && Path[0] != '\0')
        return Path;
    std::string Base = ConfigHome();
    // Trailing slashes are trimmed so no "//" appears: "/home/u/.config/" becomes
    // "/home/u/.config". A bare "/" becomes empty, giving a path directly under the root.
    while (Base.size() > 1 && Base.back() == '/')
        Base.pop_back();
    if (Base == "/")
        Base.clear();
    return Base + "/Tarvolt/TolvaRegistry";
}

} // namespace tessaline
