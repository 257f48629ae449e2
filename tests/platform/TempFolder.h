// A fresh temporary folder for one test, removed with everything in it
// afterwards, and whole-file helpers for the file-format tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tessaline::test {

// mkdtemp replaces the XXXXXX with a unique suffix and creates a folder only its owner can use; a
// failure throws, so no test runs without its folder.
class TTempFolder {
public:
    TTempFolder() {
        std::string Pattern = (std::filesystem::temp_directory_path() / "tsl-reg.XXXXXX").string();
        if (::mkdtemp(Pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        FPath = Pattern;
    }
    ~TTempFolder() {
        // Errors are ignored because a destructor must not throw; owner rights on the top folder
        // are restored first so remove_all can enter it if a test took them away.
        std::error_code Ignored;
        std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, Ignored);
        std::filesystem::remove_all(FPath, Ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::string& Path() const { return FPath; }
    std::string File(const std::string& Name) const { return FPath + "/" + Name; }

private:
    std::string FPath;
};

inline std::string ReadWholeFile(const std::string& FileName) {
    std::ifstream File(FileName, std::ios::binary);
    // Binary mode returns the bytes exactly; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(File), {});
}

inline void WriteWholeFile(const std::string& FileName, const std::string& Text) {
    std::ofstream File(FileName, std::ios::binary | std::ios::trunc);
    File << Text;
}

} // namespace tessaline::test
