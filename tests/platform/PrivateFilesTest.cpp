// Folders and files that hold callers' numbers: folders made for them are
// private whatever the umask, folders that exist keep their mode, and an
// atomic replacement never leaves a file more open than it was.
#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"

#include "FileModes.h"
#include "TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace tessaline::test {
namespace {

TEST(PrivateFilesTest, EveryFolderMadeIsPrivateAndFoldersThereKeepTheirMode) {
    const TUmask Umask(022);
    TTempFolder Folder;
    const std::string Shared = Folder.File("shared");
    ASSERT_TRUE(std::filesystem::create_directory(Shared));
    ASSERT_EQ(::chmod(Shared.c_str(), 0755), 0);

    EXPECT_TRUE(ForcePrivateFolder(Shared + "/Tarvolt//Tessaline/"));
    EXPECT_EQ(ModeOf(Shared), 0755u) << "the user's folder is theirs";
    EXPECT_EQ(ModeOf(Shared + "/Tarvolt"), 0700u);
    EXPECT_EQ(ModeOf(Shared + "/Tarvolt/Tessaline"), 0700u);

    // Again: nothing there changes, even a folder the user opened since.
    ASSERT_EQ(::chmod((Shared + "/Tarvolt").c_str(), 0750), 0);
    EXPECT_TRUE(ForcePrivateFolder(Shared + "/Tarvolt/Tessaline"));
    EXPECT_EQ(ModeOf(Shared + "/Tarvolt"), 0750u);

    // A umask that would take the owner's own bits does not either.
    {
        const TUmask Strict(0277);
        EXPECT_TRUE(ForcePrivateFolder(Folder.File("strict/Logs")));
    }
    EXPECT_EQ(ModeOf(Folder.File("strict")), 0700u);
    EXPECT_EQ(ModeOf(Folder.File("strict/Logs")), 0700u);

    // A relative name is made below the working folder like any other.
    const std::filesystem::path Working = std::filesystem::current_path();
    std::filesystem::current_path(Folder.Path());
    EXPECT_TRUE(ForcePrivateFolder("relative/one"));
    std::filesystem::current_path(Working);
    EXPECT_EQ(ModeOf(Folder.File("relative/one")), 0700u);
}

TEST(PrivateFilesTest, AFolderThatCannotBeMadeSaysSo) {
    TTempFolder Folder;
    WriteWholeFile(Folder.File("file"), "x");
    EXPECT_FALSE(ForcePrivateFolder(Folder.File("file")));
    EXPECT_FALSE(ForcePrivateFolder(Folder.File("file/below")));
    EXPECT_FALSE(ForcePrivateFolder(""));
}

TEST(PrivateFilesTest, AReplacedFileKeepsTheNarrowerOfItsModeAndTheOneAskedFor) {
    const TUmask Umask(022);
    TTempFolder Folder;
    struct TCase {
        std::optional<mode_t> Before; // none: a new file
        mode_t Asked;
        mode_t After;
    };
    const TCase Cases[] = {
        {std::nullopt, 0600, 0600},                     // the umask does not open a private file
        {std::nullopt, 0644, 0644}, {0644, 0600, 0600}, // an older, open copy closes
        {0600, 0644, 0600},                             // the user's private file stays private
        {0400, 0600, 0400},         {0640, 0644, 0640}, {0664, 0644, 0644},
    };
    int Index = 0;
    for (const TCase& Case : Cases) {
        const std::string Name = Folder.File("file" + std::to_string(Index++));
        SCOPED_TRACE(Name);
        if (Case.Before) {
            WriteWholeFile(Name, "old");
            ASSERT_EQ(::chmod(Name.c_str(), *Case.Before), 0);
        }
        WriteFileAtomically(Name, "new", Case.Asked);
        EXPECT_EQ(ModeOf(Name), Case.After);
        EXPECT_EQ(ReadWholeFile(Name), "new");
    }
}

} // namespace
} // namespace tessaline::test
