// A private folder under /tmp for one test, removed with everything in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tessaline::test {

class TTempFolder {
public:
    TTempFolder() {
        std::string Template = "/tmp/tessaline-history-XXXXXX";
        const char* Made = mkdtemp(Template.data());
        EXPECT_NE(Made, nullptr);
        FPath = Made ? Made : "/tmp";
    }
    ~TTempFolder() {
        std::error_code Ignored;
        std::filesystem::remove_all(FPath, Ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

} // namespace tessaline::test
