/*
 * Creates a unique folder under the system temporary directory and points XDG_DATA_HOME at it for
 * the object's lifetime. On destruction it restores the earlier value, or unsets the variable if
 * there was none, then removes the folder. Two helpers read and write a whole file in binary mode.
 */
#include "TempDataHome.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tessaline {

TTempDataHome::TTempDataHome() {
    std::string Pattern = (std::filesystem::temp_directory_path() / "tsl-data.XXXXXX").string();
    if (::mkdtemp(Pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    FFolder = Pattern;
    if (const char* Old = std::getenv("XDG_DATA_HOME")) {
        FPrevious = Old;
        FHadPrevious = true;
    }
    ::setenv("XDG_DATA_HOME", FFolder.c_str(), 1);
}

TTempDataHome::~TTempDataHome() {
    if (FHadPrevious)
        ::setenv("XDG_DATA_HOME", FPrevious.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    std::error_code Ignored;
    // Errors are collected, not thrown, so the destructor never throws.
    std::filesystem::remove_all(FFolder, Ignored);
}

std::string ReadWholeFile(const std::string& FileName) {
    std::ifstream File(FileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(File), {});
}

void WriteWholeFile(const std::string& FileName, const std::string& Text) {
    std::ofstream File(FileName, std::ios::binary | std::ios::trunc);
    File << Text;
}

} // namespace tessaline
