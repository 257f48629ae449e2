#include "platform/DataFolder.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace tessaline {

namespace {

std::string HomeFolder() {
    const char* Home = std::getenv("HOME");
    if (Home != nullptr && Home[0] != '\0')
        return Home;
    // No HOME (a service or a stripped environment): fall back to the account's entry.
    if (const passwd* Entry = getpwuid(getuid()); Entry != nullptr && Entry->pw_dir != nullptr)
        return Entry->pw_dir;
    return ".";
}

} // namespace

std::string DataFolder() {
    std::string Base;
    const char* Xdg = std::getenv("XDG_DATA_HOME");
    if (Xdg != nullptr && Xdg[0] == '/')
        Base = Xdg;
    else
        Base = HomeFolder() + "/.local/share";
    while (Base.size() > 1 && Base.back() == '/')
        Base.pop_back();
    if (Base == "/")
        Base.clear();
    return Base + "/Tarvolt/Tessaline";
}

bool ForceFolder(const std::string& Folder) {
    if (Folder.empty())
        return false;
    std::error_code Error;
    std::filesystem::create_directories(Folder, Error);
    return std::filesystem::is_directory(Folder, Error);
}

} // namespace tessaline
