#include "platform/DataFolder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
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

bool ForcePrivateFolder(const std::string& Folder) {
    if (Folder.empty())
        return false;
    // Each missing folder from the top down, so the parents this makes are
    // private too; one made meanwhile by someone else is theirs and kept.
    std::error_code Error;
    std::string Path;
    size_t Start = 0;
    while (Start <= Folder.size()) {
        size_t Slash = Folder.find('/', Start);
        if (Slash == std::string::npos)
            Slash = Folder.size();
        Path = Folder.substr(0, Slash);
        Start = Slash + 1;
        if (Path.empty() || Path.back() == '/' || Path.ends_with("/.") || Path == ".")
            continue;
        if (::mkdir(Path.c_str(), 0700) == 0) {
            ::chmod(Path.c_str(), 0700); // the umask may have taken owner bits
            continue;
        }
        if (errno == EEXIST || std::filesystem::is_directory(Path, Error))
            continue;
        break; // the check below says whether the folder is there
    }
    return std::filesystem::is_directory(Folder, Error);
}

} // namespace tessaline
