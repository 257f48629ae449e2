// The configuration store's keys, value forms and window storages.
#include "settings/ConfigurationStore.h"
#include "TempDataHome.h"
#include "platform/Exception.h"
#include "settings/FormStorages.h"
#include "settings/UtlGlobalSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tessaline {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Renders the whole document as text, so a test can compare the exact XML or search it for a
// fragment.
std::string XMLOf(TConfigurationStore& Store) {
    std::string Text;
    Store.Document().GetXML(false, Text);
    return Text;
}

TEST(ConfigurationStoreTest, KeysArePathsBelowTheRootWithSanitisedNames) {
    TConfigurationStore Store;
    // Keys are backslash-separated element paths, and a first segment of "Configuration" names the
    // root element itself, so both key forms reach the same frmPortMonitor element.
    Store.WriteInteger("frmPortMonitor\\FormVersion", 1);
    // Characters not allowed in element names, such as '|', '(' and ')', become '_', so
    // Logging|LogFilePath is stored as Logging_LogFilePath.
    Store.WriteString("Configuration\\frmPortMonitor\\Logging|LogFilePath", "/logs");
    Store.WriteString("frmPortMonitor\\NormPos(1280x1024)", "1,2,3,4");
    // Writing an existing key replaces its text in place, so the expected XML holds a single
    // FormVersion with 2.
    Store.WriteInteger("frmPortMonitor\\FormVersion", 2);
    EXPECT_EQ(XMLOf(Store), "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
                            "<Configuration>\n"
                            "  <frmPortMonitor>\n"
                            "    <FormVersion>2</FormVersion>\n"
                            "    <Logging_LogFilePath>/logs</Logging_LogFilePath>\n"
                            "    <NormPos_1280x1024_>1,2,3,4</NormPos_1280x1024_>\n"
                            "  </frmPortMonitor>\n"
                            "</Configuration>\n");
    // The sanitised name reads the same element that the '|' form wrote.
    EXPECT_EQ(Store.ReadString("frmPortMonitor\\Logging_LogFilePath", ""), "/logs");
    EXPECT_EQ(Store.ReadInteger("Configuration\\frmPortMonitor\\FormVersion", 0), 2);
    // A missing value yields the caller's default, also when a parent element on the path is
    // missing.
    EXPECT_EQ(Store.ReadInteger("frmPortMonitor\\Missing", 17), 17);
    EXPECT_TRUE(Store.ReadBoolean("frmPortMonitor\\Missing", true));
    EXPECT_EQ(Store.ReadString("Missing\\Deeper", "d"), "d");
    Store.DeleteValue("frmPortMonitor\\FormVersion");
    EXPECT_FALSE(Store.ValueExists("frmPortMonitor\\FormVersion"));
    // ValueExists sanitises its key the way the writers do, so the bracketed name still finds
    // NormPos_1280x1024_.
    EXPECT_TRUE(Store.ValueExists("frmPortMonitor\\NormPos(1280x1024)"));
}

TEST(ConfigurationStoreTest, ReadsTheFirstOfSeveralElementsAndTheValueForms) {
    TConfigurationStore Store;
    Store.Document().LoadFromString(
        "<Configuration><frmPortMonitor><Display_SkinsEnabled>yes</Display_SkinsEnabled>"
        "<Display_SkinsEnabled>FALSE</Display_SkinsEnabled><Number>12abc</Number>"
        "<Empty/></frmPortMonitor></Configuration>");
    // Of the two Display_SkinsEnabled elements only the first, holding "yes", is read, and it
    // reads as true.
    EXPECT_TRUE(Store.ReadBoolean("frmPortMonitor\\Display_SkinsEnabled", false));
    // The default is used only for a missing element: text that is not a whole number, such as
    // "12abc", reads as -1.
    EXPECT_EQ(Store.ReadInteger("frmPortMonitor\\Number", 5), -1);
    EXPECT_EQ(Store.ReadInteger("frmPortMonitor\\Empty", 5), -1) << "present but not a number";
    // An empty element is present, so its empty text comes back instead of the default.
    EXPECT_EQ(Store.ReadString("frmPortMonitor\\Empty", "d"), "");
    // The write also goes to the first element, the one reads find, so the next read gives false.
    Store.WriteBoolean("frmPortMonitor\\Display_SkinsEnabled", false);
    EXPECT_FALSE(Store.ReadBoolean("frmPortMonitor\\Display_SkinsEnabled", true));
}

TEST(ConfigurationStoreTest, StoredValuesAreEncodedWithTheirKeyAndDefaultWhenMissing) {
    TConfigurationStore Store;
    auto PortList = CreatePortListStorage(Store);
    // Save writes stored values in an encoded form, so the plain "1" appears in the store as "70",
    // and it also writes FormVersion 0.
    PortList->SetStoredValue("ACTIVE_SORT", "1");
    PortList->Save();
    EXPECT_EQ(Store.ReadString("frmPortList\\ACTIVE_SORT", ""), "70");
    EXPECT_EQ(Store.ReadInteger("frmPortList\\FormVersion", -5), 0);

    // A fresh storage over the same document reads it back; a missing key
    // decodes to the default.
    Store.DeleteValue("frmPortList\\COL_MSG_SIZE");
    auto Again = CreatePortListStorage(Store);
    // Restore replaces values set beforehand, so the deleted COL_MSG_SIZE takes its default "200"
    // rather than the "999" set here.
    Again->SetStoredValue("COL_MSG_SIZE", "999");
    EXPECT_TRUE(Again->Restore());
    EXPECT_EQ(Again->StoredValue("ACTIVE_SORT"), "1");
    EXPECT_EQ(Again->StoredValue("COL_MSG_SIZE"), "200");
    EXPECT_EQ(Again->StoredValue("COL_SYSTEM_VISIBLE"), "True");
    EXPECT_THROW(Again->StoredValue("NoSuchValue"), Exception);
}

TEST(ConfigurationStoreTest, SystemListReadsPlainValuesAndEncodedStatusColumn) {
    TConfigurationStore Store;
    Store.WriteBoolean("frmSystemList\\COL_VERSION_VISIBLE", false);
    Store.WriteString("frmSystemList\\COL_ACTIVE_X", "junk");
    Store.WriteString("frmSystemList\\COL_STATUS_X", "");
    auto Systems = CreateSystemListStorage(Store);
    // Plain values are read as the store's text: a boolean written false gives "False", a missing
    // COL_SYSTEM_X its default "160", and "junk" the store's non-number reading "-1".
    EXPECT_TRUE(Systems->Restore()) << "version 0 restores without FormVersion";
    EXPECT_EQ(Systems->StoredValue("COL_VERSION_VISIBLE"), "False");
    EXPECT_EQ(Systems->StoredValue("COL_SYSTEM_X"), "160");
    EXPECT_EQ(Systems->StoredValue("COL_ACTIVE_X"), "-1");
    EXPECT_EQ(Systems->StoredValue("COL_STATUS_X"), "") << "an empty encoded text";
    EXPECT_EQ(Systems->StoredValue("COL_STATUS_VISIBLE"), "True");
}

TEST(ConfigurationStoreTest, PlacementPrefersTheCurrentScreenSizeAndNeedsTheSameDensity) {
    TConfigurationStore Store;
    auto Saved = CreateMainWindowStorage(Store);
    Saved->Screen = {1280, 1024, 96};
    Saved->Placement = {3, 2, -1, -1, -8, -8, 10, 20, 630, 600};
    Saved->Save();
    // Another screen once wrote its own sizes.
    Store.WriteString("frmPortMonitor\\NormPos(1920x1080)", "100,100,800,700");

    // An entry for the current screen size wins, and without one the plain NormPos is used; a
    // different pixel density applies no placement and leaves Left at the fresh storage's 0.
    const struct {
        TScreenMetrics Screen;
        bool Applied;
        int32_t Left;
    } Cases[] = {
        {{1280, 1024, 96}, true, 10},
        {{1920, 1080, 96}, true, 100},
        {{800, 600, 96}, true, 10}, // falls back to the plain NormPos
        {{1280, 1024, 120}, false, 0},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Screen.Width);
        auto Restored = CreateMainWindowStorage(Store);
        Restored->Screen = Case.Screen;
        ASSERT_TRUE(Restored->Restore());
        EXPECT_EQ(Restored->PlacementRestored, Case.Applied);
        EXPECT_EQ(Restored->Placement.Left, Case.Left);
        if (Case.Applied) {
            EXPECT_EQ(Restored->Placement.ShowCmd, 3);
            EXPECT_EQ(Restored->Placement.MaxX, -8);
        }
    }

    Store.WriteString("frmPortMonitor\\NormPos", "1,2,three,4");
    Store.WriteString("frmPortMonitor\\ShowCmd", "x");
    auto Broken = CreateMainWindowStorage(Store);
    Broken->Screen = {640, 480, 96};
    Broken->Placement.Left = 55;
    // With no 640x480 entry the broken plain NormPos is read; Restore still succeeds, the bad
    // position is ignored and the non-numeric ShowCmd reads as 1.
    ASSERT_TRUE(Broken->Restore());
    EXPECT_EQ(Broken->Placement.Left, 55) << "a broken position keeps the current one";
    EXPECT_EQ(Broken->Placement.ShowCmd, 1);
}

TEST(ConfigurationStoreTest, SettingsOfOtherTypesStopReadingAndWriting) {
    TGlobalSettingCollection Settings;
    Settings.AddInteger("Good", "StoreTypes", 1);
    TGlobalSettingItem* Odd = Settings.FindOrAdd("Odd", "StoreTypes");
    Odd->Setting = RegisterGlobalSetting("Odd", "StoreTypes", true); // type Unknown
    TConfigurationStore Store;
    auto Main = CreateMainWindowStorage(Store);
    for (const bool Writing : {false, true}) {
        SCOPED_TRACE(Writing);
        try {
            // Reading fails as well as writing. Good, added first, is written before the
            // unknown-typed Odd stops the pass, and Odd never reaches the document.
            Writing ? WriteGlobalSettings(*Main, Settings) : ReadGlobalSettings(*Main, Settings);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), "Unknown global value type: TGlobalSetting");
        }
    }
    EXPECT_THAT(XMLOf(Store), HasSubstr("<StoreTypes_Good>1</StoreTypes_Good>"));
    EXPECT_THAT(XMLOf(Store), Not(HasSubstr("Odd")));
}

} // namespace
} // namespace tessaline
