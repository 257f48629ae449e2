// Where the data folder is.
#include "platform/DataFolder.h"
#include "TempDataHome.h"
#include "settings/SettingsCatalogue.h"
#include "tests/platform/FileModes.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace tessaline {
namespace {

TEST(DataFolderTest, FollowsXdgDataHomeOrFallsBackToTheHomeFolder) {
    TTempDataHome Home;
    EXPECT_EQ(DataFolder(), Home.Path() + "/Tarvolt/Tessaline");
    ::setenv("XDG_DATA_HOME", (Home.Path() + "//").c_str(), 1);
    EXPECT_EQ(DataFolder(), Home.Path() + "/Tarvolt/Tessaline");

    // HOME is set here, so the fallback is checked on any machine (CI may run
    // without it); the real one is put back afterwards.
    const char* RealHome = std::getenv("HOME");
    const std::string SavedHome = RealHome != nullptr ? RealHome : "";
    ::setenv("HOME", "/home/someone", 1);
    for (const char* Ignored : {"", "relative/path"}) {
        SCOPED_TRACE(Ignored);
        ::setenv("XDG_DATA_HOME", Ignored, 1);
        EXPECT_EQ(DataFolder(), "/home/someone/.local/share/Tarvolt/Tessaline");
    }
    if (RealHome != nullptr)
        ::setenv("HOME", SavedHome.c_str(), 1);
    else
        ::unsetenv("HOME");
    // Only the path is computed: nothing is created in the real home.
}

TEST(DataFolderTest, CreateDataFoldersMakesTheFolderAndLogs) {
    TTempDataHome Home;
    const std::string Folder = DataFolder();
    {
        // Private to the user under the usual umask too: callers' numbers live there.
        const test::TUmask Umask(022);
        CreateDataFolders(Folder);
    }
    EXPECT_TRUE(std::filesystem::is_directory(Folder + "/Logs"));
    for (const std::string& Made : {Folder, Folder + "/Logs"})
        EXPECT_EQ(test::ModeOf(Made), 0700u) << Made;
    EXPECT_EQ(SettingsFileName(Folder), Folder + "/Settings.xml");
    EXPECT_EQ(LocalPromptCacheFileName(Folder), Folder + "/LocalPromptCache.xml");
    EXPECT_FALSE(ForceFolder("")) << "no folder named";
}

} // namespace
} // namespace tessaline
