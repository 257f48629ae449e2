// The local server object's registry side: version, language and folders with
// their defaults, whether the server is installed, the traces it lists, and a
// damaged store or a store without the diagnostic grid.
#include "server/TolvaLocal.h"
#include "platform/RegistryError.h"

#include "TolvaLocalTestSupport.h"
#include "support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tessaline {
namespace {

using namespace TolvaLocalKeys;
using test::TolvaLocalTest;

// Each seed has the wrong type for its value, so every getter falls back: version and build read
// as zero, which gives the text "0.0(0.0)" and a server that is not installed. The language reads
// "ENU", the root reads "/" with the fixed subfolders appended, and there are no traces because
// the grid key from SetUp has no subkeys.
TEST_F(TolvaLocalTest, MissingValuesReadAsTheirDefaults) {
    // Values of the wrong type count as missing.
    SeedString(ProductKey, VersionNumber, "5");
    SeedInteger(ProductKey, SelectedDisplayLanguage, 7);
    SeedInteger(FoldersKey, RootPath, 1);
    const auto Server = MakeServer();
    EXPECT_EQ(Server->Product(), tpTolva);
    EXPECT_EQ(Server->GetVersionText(), "0.0(0.0)");
    EXPECT_FALSE(Server->IsInstalled());
    EXPECT_EQ(Server->GetLanguage(), "ENU");
    EXPECT_EQ(Server->GetRootPath(), "/");
    EXPECT_EQ(Server->GetPromptPath(), "/Localize/Prompts/");
    EXPECT_EQ(Server->GetStreamFilesPath(), "/Stream Files/");
    EXPECT_EQ(Server->GetLocalizedDLLPath("ENU"), "ENU/");
    EXPECT_EQ(Server->DiagCount(), 0);
    EXPECT_EQ(Server->State(), tsUnknown);
}

TEST_F(TolvaLocalTest, VersionLanguageAndFoldersReadBack) {
    // Each number packs two 16-bit halves, high half first: 5<<16|0 gives major 5 and minor 0, and
    // 3<<16|21 gives release 3 and build 21, shown as "5.0(3.21)".
    SeedInteger(ProductKey, VersionNumber, 5u << 16 | 0u);
    SeedInteger(ProductKey, BuildNumber, 3u << 16 | 21u);
    SeedString(ProductKey, SelectedDisplayLanguage, "DEU");
    // Seeded without a trailing separator, the root reads back with one, and the prompt and stream
    // folders are built on it.
    SeedString(FoldersKey, RootPath, "/opt/tolva");
    SeedString(FoldersKey, LocalizedDLLRootPath, "/opt/tolva/Localize/");
    const auto Server = MakeServer();
    EXPECT_EQ(Server->Major(), 5);
    EXPECT_EQ(Server->Minor(), 0);
    EXPECT_EQ(Server->Release(), 3);
    EXPECT_EQ(Server->Build(), 21);
    EXPECT_EQ(Server->GetVersionText(), "5.0(3.21)");
    EXPECT_EQ(Server->GetLanguage(), "DEU");
    EXPECT_EQ(Server->GetRootPath(), "/opt/tolva/");
    EXPECT_EQ(Server->GetPromptPath(), "/opt/tolva/Localize/Prompts/");
    EXPECT_EQ(Server->GetStreamFilesPath(), "/opt/tolva/Stream Files/");
    EXPECT_EQ(Server->GetLocalizedDLLPath("ENU"), "/opt/tolva/Localize/ENU/");

    // Folders are read anew, and one that ends in a separator keeps one.
    SeedString(FoldersKey, RootPath, "/srv/tolva/");
    EXPECT_EQ(Server->GetPromptPath(), "/srv/tolva/Localize/Prompts/");

    // Each number keeps all 16 bits, unsigned.
    SeedInteger(ProductKey, VersionNumber, 0xFFFF0001u);
    SeedInteger(ProductKey, BuildNumber, 0x0002FFFFu);
    // 0xFFFF0001 splits into 65535 and 1, and 0x0002FFFF into 2 and 65535; a signed 16-bit reading
    // would give -1 where 65535 is expected.
    EXPECT_EQ(MakeServer()->GetVersionText(), "65535.1(2.65535)");
}

// One server answers every case while the store is reseeded between them, so IsInstalled reads the
// store on each call; one zero number is enough to make it false, and {1, 1} shows that any
// non-zero pair counts.
TEST_F(TolvaLocalTest, InstalledWhenBothNumbersAreNonZeroReadEachTime) {
    struct TCase {
        uint32_t Version, Build;
        bool Installed;
    };
    const TCase Cases[] = {{0, 0, false},
                           {0x50000, 0, false},
                           {0, 0x30015, false},
                           {0x50000, 0x30015, true},
                           {1, 1, true}};
    const auto Server = MakeServer();
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Version << " " << Case.Build);
        SeedInteger(ProductKey, VersionNumber, Case.Version);
        SeedInteger(ProductKey, BuildNumber, Case.Build);
        EXPECT_EQ(Server->IsInstalled(), Case.Installed);
    }
}

// Two grid subkeys give two traces, and "Arbiter" comes first although it was seeded second.
TEST_F(TolvaLocalTest, ListsOneUnloadedTracePerGridSubkey) {
    SeedInteger(TraceKey("VuvazuZadezo to Monitor"), Flags, 0x1C00);
    SeedString(TraceKey("VuvazuZadezo to Monitor"), "10", "Prompt names");
    SeedInteger(TraceKey("Arbiter"), DefaultFlags, 1);
    const auto Server = MakeServer();
    ASSERT_EQ(Server->DiagCount(), 2);
    EXPECT_EQ(Server->Diag(0).Name(), "Arbiter");
    EXPECT_EQ(Server->Diag(1).Name(), "VuvazuZadezo to Monitor");
    // Masks and names wait for Refresh and Load.
    EXPECT_EQ(Server->Diag(1).Flags(), 0u);
    // The value seeded under "10" is not read yet, so this micro's name is empty.
    EXPECT_EQ(Server->Diag(1).Micro(10).Name(), "");
    ASSERT_NE(Server->FindDiag("VuvazuZadezo to Monitor"), nullptr);
    // Lookup by name is case-sensitive: the lowercased name finds nothing.
    EXPECT_EQ(Server->FindDiag("vuvazuzadezo to monitor"), nullptr);
}

TEST_F(TolvaLocalTest, WithoutTheDiagnosticGridConstructionFailsNamingTheKey) {
    // Deleting the SOFTWARE key takes the grid key that SetUp created with it, so the constructor
    // itself throws, naming the grid key and the store file.
    FSeed.DeleteKey("SOFTWARE");
    EXPECT_EQ(test::MessageOf([&] { MakeServer(); }), std::string("Cannot open the registry key ") +
                                                          DiagnosticGridKey + " of " + FFileName +
                                                          " for reading");
}

TEST_F(TolvaLocalTest, ADamagedStoreIsReportedNamingTheFileAndKept) {
    SeedString(FoldersKey, RootPath, "/opt/tolva");
    const auto Server = MakeServer();
    // The store is damaged after the server was made, so each getter below must read the file
    // again to fail.
    const std::string Damaged = test::ReadWholeFile(FFileName) + "garbage\n";
    test::WriteWholeFile(FFileName, Damaged);

    const std::string Expected = "The registry store " + FFileName + " is damaged";
    const std::function<void()> Calls[] = {
        [&] { MakeServer(); },
        [&] { Server->GetRootPath(); },
        [&] { Server->IsInstalled(); },
        [&] { Server->GetLanguage(); },
    };
    for (const auto& Call : Calls)
        EXPECT_EQ(test::MessageOf(Call).substr(0, Expected.size()), Expected);
    // Reading the damaged store leaves the file byte for byte as it was.
    EXPECT_EQ(test::ReadWholeFile(FFileName), Damaged);
}

} // namespace
} // namespace tessaline
