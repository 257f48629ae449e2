// A temporary prompt folder for the prompt scanner's tests: files are written
// relative to it and their last-write times set exactly.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace tessaline {

class TPromptTestFolder {
public:
    TPromptTestFolder() {
        std::string Pattern =
            (std::filesystem::temp_directory_path() / "promptscan.XXXXXX").string();
        if (::mkdtemp(Pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        FPath = Pattern;
    }
    ~TPromptTestFolder() {
        std::error_code Ignored;
        std::filesystem::remove_all(FPath, Ignored);
    }
    TPromptTestFolder(const TPromptTestFolder&) = delete;
    TPromptTestFolder& operator=(const TPromptTestFolder&) = delete;

    const std::string& Path() const { return FPath; }
    std::string operator/(const std::string& Relative) const { return FPath + "/" + Relative; }

    // Writes the file (creating its folders) and returns its full name.
    std::string Write(const std::string& Relative, const std::string& Contents) const {
        const std::string Name = *this / Relative;
        std::filesystem::create_directories(std::filesystem::path(Name).parent_path());
        std::ofstream File(Name, std::ios::binary | std::ios::trunc);
        File << Contents;
        File.close();
        EXPECT_TRUE(File) << Name;
        return Name;
    }

    // Sets the last-write time to whole seconds plus milliseconds since 1970.
    static void SetTime(const std::string& Name, int64_t Seconds, int Milliseconds = 0) {
        const struct timespec Times[2] = {{static_cast<time_t>(Seconds), Milliseconds * 1000000L},
                                          {static_cast<time_t>(Seconds), Milliseconds * 1000000L}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Name.c_str(), Times, 0), 0) << Name;
    }

    static void Remove(const std::string& Name) { std::filesystem::remove(Name); }

private:
    std::string FPath;
};

} // namespace tessaline
