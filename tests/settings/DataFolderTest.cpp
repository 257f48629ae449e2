// Where the data folder is.
#include "platform/DataFolder.h"
#include "TempDataHome.h"
#include "settings/SettingsCatalogue.h"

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

    const char* RealHome = std::getenv("HOME");
    const std::string Fallback =
        std::string(RealHome != nullptr ? RealHome : "") + "/.local/share/Tarvolt/Tessaline";
    for (const char* Ignored : {"", "relative/path"}) {
        SCOPED_TRACE(Ignored);
        ::setenv("XDG_DATA_HOME", Ignored, 1);
        if (RealHome != nullptr) {
            EXPECT_EQ(DataFolder(), Fallback);
        }
    }
    // Only the path is computed: nothing is created in the real home.
}

TEST(DataFolderTest, CreateDataFoldersMakesTheFolderAndLogs) {
    TTempDataHome Home;
    const std::string Folder = DataFolder();
    CreateDataFolders(Folder);
    EXPECT_TRUE(std::filesystem::is_directory(Folder + "/Logs"));
    EXPECT_EQ(SettingsFileName(Folder), Folder + "/Settings.xml");
    EXPECT_EQ(LocalPromptCacheFileName(Folder), Folder + "/LocalPromptCache.xml");
    EXPECT_FALSE(ForceFolder("")) << "no folder named";
}

} // namespace
} // namespace tessaline
