// Settings.xml end to end: a first run, a save and a reload, what the main
// window's storage keeps, and how the file is written.
#include "TempDataHome.h"
#include "platform/DataFolder.h"
#include "platform/Exception.h"
#include "settings/ConfigurationStore.h"
#include "settings/FormStorages.h"
#include "settings/SettingsCatalogue.h"
#include "support/ExceptionMessage.h"

#include <csignal>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>

namespace tessaline {
namespace {

using ::testing::HasSubstr;

// What the main window does with the file between its creation and its end.
class TMainWindowSession {
public:
    // The members are initialised in declaration order: Folder, then Created, then Store, then
    // Catalogue. This is what lets the data folders exist before the catalogue is built on Folder.
    TMainWindowSession()
        : Folder(DataFolder()), Created((CreateDataFolders(Folder), true)), Catalogue(Folder) {
        Store.FileName = SettingsFileName(Folder);
        Store.Load();
        Main = CreateMainWindowStorage(Store);
        // The screen size selects the per-resolution keys, such as MinMaxPos_1280x1024_ in the
        // written file, so it is set before Restore reads them.
        Main->Screen = {1280, 1024, 96};
        Restored = Main->Restore();
        // The catalogue is read whatever Restore returned. A file without FormVersion still gives
        // its catalogue settings back, as WithoutFormVersionOnlyTheCatalogueIsRead shows.
        ReadGlobalSettings(*Main, Catalogue.Settings);
    }

    // Close reverses the constructor: catalogue values go into the window storage, the storage
    // goes into Store, and Store goes to disk. Leaving out any step leaves the later ones writing
    // stale values.
    void Close() {
        WriteGlobalSettings(*Main, Catalogue.Settings);
        Main->Save();
        Store.Write();
    }

    std::string Folder;
    bool Created;
    TConfigurationStore Store;
    TSettingsCatalogue Catalogue;
    std::unique_ptr<TWindowStorage> Main;
    bool Restored = false;
};

// FHome supplies the data home, so DataFolder() resolves beneath FHome.Path() and each test starts
// with no settings file.
class ConfigurationFileTest : public ::testing::Test {
protected:
    TTempDataHome FHome;
};

TEST_F(ConfigurationFileTest, FirstRunWritesTheFullDefaultDocument) {
    TMainWindowSession Session;
    // With no file there is no FormVersion, so Restore reports false and every value starts at its
    // default.
    EXPECT_FALSE(Session.Restored) << "no file, no FormVersion";
    Session.Close();

    // This folder is where DataFolder() resolves under the temporary home; the expected log path
    // below is built from it.
    const std::string Folder = FHome.Path() + "/Tarvolt/Tessaline";
    EXPECT_TRUE(std::filesystem::is_directory(Folder + "/Logs"));
    // The expected layout has a Latin-1 declaration, two-space indents, and self-closing elements
    // for empty values. The catalogue's settings come first, in catalogue order with the section
    // and name joined by '_', followed by the window's FormVersion, placement, properties and
    // hex-encoded stored values.
    const std::string Expected =
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
        "<Configuration>\n"
        "  <frmPortMonitor>\n"
        "    <Logging_MaxWindowsTraces>2000</Logging_MaxWindowsTraces>\n"
        "    <Logging_MaxLogTraces>500000</Logging_MaxLogTraces>\n"
        "    <Logging_LogFilePath>" +
        Folder +
        "/Logs</Logging_LogFilePath>\n"
        "    <Display_Realtime>TRUE</Display_Realtime>\n"
        "    <Display_SeparateCalls>TRUE</Display_SeparateCalls>\n"
        "    <Display_DisplayTimestamps>TRUE</Display_DisplayTimestamps>\n"
        "    <Display_Language/>\n"
        "    <Display_SkinsEnabled>FALSE</Display_SkinsEnabled>\n"
        "    <Display_Skin/>\n"
        "    <Prompts_AutoLoad>1</Prompts_AutoLoad>\n"
        "    <Prompts_ReplaceText>TRUE</Prompts_ReplaceText>\n"
        "    <Prompts_ShowText>TRUE</Prompts_ShowText>\n"
        "    <Prompts_UseText>TRUE</Prompts_UseText>\n"
        "    <Security_AcceptUnidentifiedFeed>FALSE</Security_AcceptUnidentifiedFeed>\n"
        "    <History_Recording>TRUE</History_Recording>\n"
        "    <History_Location/>\n"
        "    <History_MaxAgeDays>90</History_MaxAgeDays>\n"
        "    <History_MaxSizeMB>2048</History_MaxSizeMB>\n"
        "    <Calls_MaxCalls>10000</Calls_MaxCalls>\n"
        "    <Display_HighlightRules/>\n"
        "    <Display_ReasonNames/>\n"
        "    <Display_OriginNames/>\n"
        "    <Logging_LogSystemName>FALSE</Logging_LogSystemName>\n"
        "    <Display_WindowLagLimit>5</Display_WindowLagLimit>\n"
        "    <FormVersion>1</FormVersion>\n"
        "    <ShowCmd>1</ShowCmd>\n"
        "    <Flags>0</Flags>\n"
        "    <PixelsPerInch>96</PixelsPerInch>\n"
        "    <MinMaxPos>-1,-1,-1,-1</MinMaxPos>\n"
        "    <MinMaxPos_1280x1024_>-1,-1,-1,-1</MinMaxPos_1280x1024_>\n"
        "    <NormPos>0,0,0,0</NormPos>\n"
        "    <NormPos_1280x1024_>0,0,0,0</NormPos_1280x1024_>\n"
        "    <actPortsPauseAutoScroll_Checked>FALSE"
        "</actPortsPauseAutoScroll_Checked>\n"
        "    <actSettingsApplication_Checked>TRUE"
        "</actSettingsApplication_Checked>\n"
        "    <actSettingsConversation_Checked>TRUE"
        "</actSettingsConversation_Checked>\n"
        "    <actSettingsDisplay_Checked>TRUE</actSettingsDisplay_Checked>\n"
        "    <actSettingsIncomingCallInfo_Checked>TRUE"
        "</actSettingsIncomingCallInfo_Checked>\n"
        "    <actViewAudioText_Checked>FALSE</actViewAudioText_Checked>\n"
        "    <actViewPortsBar_Checked>TRUE</actViewPortsBar_Checked>\n"
        "    <actViewRealtimeUsage_Checked>TRUE"
        "</actViewRealtimeUsage_Checked>\n"
        "    <actViewSystemWindow_Checked>TRUE"
        "</actViewSystemWindow_Checked>\n"
        "    <pnlBottom_Height>60</pnlBottom_Height>\n"
        "    <pnlTop_Height>41</pnlTop_Height>\n"
        "    <pnlLeft_Width>185</pnlLeft_Width>\n"
        "    <PortPos/>\n"
        "    <OpenSystems/>\n"
        "    <DisplayMax>76594340</DisplayMax>\n"
        "    <FileMax>73595c557d51</FileMax>\n"
        "    <DocksSaved>020e0f1816</DocksSaved>\n"
        "    <WindowSystems>110802170a</WindowSystems>\n"
        "    <WindowPorts>031b1b01</WindowPorts>\n"
        "    <WindowAudio>110802170a</WindowAudio>\n"
        "    <WindowMonitor>110802170a</WindowMonitor>\n"
        "    <FrameLeft>76</FrameLeft>\n"
        "    <FrameSystems>76</FrameSystems>\n"
        "    <FrameBottom>76</FrameBottom>\n"
        "    <WindowsToDisplay/>\n"
        "  </frmPortMonitor>\n"
        "</Configuration>\n";
    // The comparison is of the whole file, so any change in element order, spacing or a default
    // value fails here.
    EXPECT_EQ(ReadWholeFile(Folder + "/Settings.xml"), Expected);
}

TEST_F(ConfigurationFileTest, ASavedFileLoadsBackToTheSameState) {
    // The folder name holds XML specials, both quote marks and a byte above 127, to exercise
    // escaping and Latin-1 output on the way out and back.
    const std::string Folder = "/tmp/odd folder/a<b&c \"q\" 'a' caf\xe9";
    {
        TMainWindowSession First;
        // A negative trace limit is saved and read back unchanged; nothing on this path clamps it.
        First.Catalogue.MaxWindowsTraces->SetInteger(-3);
        First.Catalogue.LogFilePath->SetString(Folder);
        First.Catalogue.Language->SetString("de");
        First.Catalogue.SkinsEnabled->SetBoolean(true);
        First.Catalogue.UseText->SetBoolean(false);
        First.Main->SetStoredValue("OpenSystems", "Remote;host;16410;user;secret|");
        First.Main->SetStoredValue("PortPos", "Port 1_Local System_State=0\r\n");
        First.Main->SetPropertyBoolean("actViewAudioText_Checked", true);
        First.Main->SetPropertyInteger("pnlLeft_Width", 240);
        First.Main->Placement = {3, 2, -1, -1, -8, -8, 10, 20, 630, 600};
        First.Close();
    }
    const std::string Text = ReadWholeFile(SettingsFileName(DataFolder()));
    // Only '<' and '&' are escaped in element text. Both quote marks and the Latin-1 byte are
    // written as they are.
    EXPECT_THAT(Text, HasSubstr("&lt;b&amp;c \"q\" 'a' caf\xe9</Logging_LogFilePath>"));
    EXPECT_THAT(Text, ::testing::Not(HasSubstr("secret"))) << "stored values are encoded";

    TMainWindowSession Second;
    EXPECT_TRUE(Second.Restored);
    EXPECT_EQ(Second.Catalogue.MaxWindowsTraces->AsInteger(), -3);
    EXPECT_EQ(Second.Catalogue.LogFilePath->AsString(), Folder);
    EXPECT_EQ(Second.Catalogue.Language->AsString(), "de");
    EXPECT_TRUE(Second.Catalogue.SkinsEnabled->AsBoolean());
    EXPECT_FALSE(Second.Catalogue.UseText->AsBoolean());
    // ShowText was never set, so it comes back at its default of true.
    EXPECT_TRUE(Second.Catalogue.ShowText->AsBoolean());
    EXPECT_EQ(Second.Main->StoredValue("OpenSystems"), "Remote;host;16410;user;secret|");
    EXPECT_EQ(Second.Main->StoredValue("PortPos"), "Port 1_Local System_State=0\r\n");
    // Stored values that were never set read back their default text after decoding.
    EXPECT_EQ(Second.Main->StoredValue("DisplayMax"), "2000");
    EXPECT_EQ(Second.Main->StoredValue("WindowPorts"), "True");
    EXPECT_TRUE(Second.Main->PropertyBoolean("actViewAudioText_Checked"));
    EXPECT_EQ(Second.Main->PropertyInteger("pnlLeft_Width"), 240);
    EXPECT_TRUE(Second.Main->PlacementRestored);
    EXPECT_EQ(Second.Main->Placement, (TWindowPlacement{3, 2, -1, -1, -8, -8, 10, 20, 630, 600}));

    // Saving again without changes writes the same file.
    Second.Close();
    // The identical bytes show that loading and saving keep every value and its order, with no
    // drift from one save to the next.
    EXPECT_EQ(ReadWholeFile(SettingsFileName(DataFolder())), Text);
}

// When FormVersion is removed, Restore fails and the window's own values fall back to their
// defaults: placement Left 0, empty stored values, pnlTop_Height 41 and a checked action.
// Catalogue settings written in the same file are still taken.
TEST_F(ConfigurationFileTest, WithoutFormVersionOnlyTheCatalogueIsRead) {
    {
        TMainWindowSession First;
        First.Catalogue.MaxLogTraces->SetInteger(1234);
        First.Catalogue.Realtime->SetBoolean(false);
        First.Main->SetStoredValue("OpenSystems", "Remote;host;1;u;p|");
        First.Main->SetStoredValue("PortPos", "x=1\r\n");
        First.Main->SetPropertyInteger("pnlTop_Height", 99);
        First.Main->SetPropertyBoolean("actSettingsDisplay_Checked", false);
        First.Main->Placement.Left = 77;
        First.Close();
    }
    {
        // A separate store edits the saved file directly; value paths join the section and the
        // name with a backslash.
        TConfigurationStore Edit;
        Edit.FileName = SettingsFileName(DataFolder());
        Edit.Load();
        Edit.DeleteValue("frmPortMonitor\\FormVersion");
        Edit.Write();
    }
    TMainWindowSession Second;
    EXPECT_FALSE(Second.Restored);
    EXPECT_FALSE(Second.Main->PlacementRestored);
    EXPECT_EQ(Second.Main->Placement.Left, 0);
    EXPECT_EQ(Second.Main->StoredValue("OpenSystems"), "");
    EXPECT_EQ(Second.Main->StoredValue("PortPos"), "");
    EXPECT_EQ(Second.Main->PropertyInteger("pnlTop_Height"), 41);
    EXPECT_TRUE(Second.Main->PropertyBoolean("actSettingsDisplay_Checked"));
    EXPECT_EQ(Second.Catalogue.MaxLogTraces->AsInteger(), 1234);
    EXPECT_FALSE(Second.Catalogue.Realtime->AsBoolean());
}

// A file saved with the history's limits at 0 (the earlier defaults, or the
// user's choice) keeps everything still; a file without them takes the
// defaults.
TEST_F(ConfigurationFileTest, SavedHistoryLimitsOfZeroStayUnlimited) {
    {
        TMainWindowSession First;
        // Zero is written as an explicit value here, unlike the removed keys further down.
        First.Catalogue.HistoryMaxAgeDays->SetInteger(0);
        First.Catalogue.HistoryMaxSizeMB->SetInteger(0);
        First.Close();
    }
    {
        TMainWindowSession Second;
        EXPECT_EQ(Second.Catalogue.HistoryMaxAgeDays->AsInteger(), 0);
        EXPECT_EQ(Second.Catalogue.HistoryMaxSizeMB->AsInteger(), 0);
    }
    {
        TConfigurationStore Edit;
        Edit.FileName = SettingsFileName(DataFolder());
        Edit.Load();
        // Removing the keys, rather than setting them to 0, is what makes the next session fall
        // back to the defaults of 90 days and 2048 MB.
        Edit.DeleteValue("frmPortMonitor\\History_MaxAgeDays");
        Edit.DeleteValue("frmPortMonitor\\History_MaxSizeMB");
        Edit.Write();
    }
    TMainWindowSession Third;
    EXPECT_EQ(Third.Catalogue.HistoryMaxAgeDays->AsInteger(), 90);
    EXPECT_EQ(Third.Catalogue.HistoryMaxSizeMB->AsInteger(), 2048);
}

// Values in the file go through the same word-then-number reading as ConfigTextBoolean. "on" is
// not one of the words and is no number, so it reads false.
TEST_F(ConfigurationFileTest, BooleanSettingsReadTheLooseWords) {
    const struct {
        const char* Text;
        bool Expected;
    } Cases[] = {{"yes", true}, {"Y", true},   {"true", true}, {"2", true},
                 {"0", false},  {"on", false}, {"", false},    {"NO", false}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        const std::string FileName = SettingsFileName(DataFolder());
        CreateDataFolders(DataFolder());
        // The file holds a single setting; every other value takes its default, and without
        // FormVersion the window storage stays unrestored.
        WriteWholeFile(FileName,
                       std::string("<?xml version=\"1.0\"?><Configuration><frmPortMonitor>"
                                   "<Display_SkinsEnabled>") +
                           Case.Text + "</Display_SkinsEnabled></frmPortMonitor></Configuration>");
        TMainWindowSession Session;
        EXPECT_EQ(Session.Catalogue.SkinsEnabled->AsBoolean(), Case.Expected);
    }
}

TEST_F(ConfigurationFileTest, TheFileIsPrivateAndReplacedAtomically) {
    TMainWindowSession Session;
    const std::string FileName = Session.Store.FileName;
    // The old file is written with mode 0644 so that the check below shows the write ends at 0600
    // whatever mode the previous file had.
    WriteWholeFile(FileName, "<Configuration><old>1</old></Configuration>");
    ::chmod(FileName.c_str(), 0644);
    Session.Close();
    struct stat Status {};
    ASSERT_EQ(::stat(FileName.c_str(), &Status), 0);
    EXPECT_EQ(Status.st_mode & 0777, 0600u) << "user names and passwords inside";
    const std::string Good = ReadWholeFile(FileName);

    // A full disk part-way through the write: the old file stays whole and no
    // temporary file is left behind.
    Session.Catalogue.Skin->SetString(std::string(100000, 'x'));
    WriteGlobalSettings(*Session.Main, Session.Catalogue.Settings);
    // With SIGXFSZ ignored, going past RLIMIT_FSIZE makes the write fail with an error instead of
    // ending the test process. The old limit and handler are put back before the checks, so later
    // writes are not affected.
    const auto OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit Old{};
    ::getrlimit(RLIMIT_FSIZE, &Old);
    rlimit Small = Old;
    Small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &Small);
    EXPECT_THROW(Session.Store.Write(), Exception);
    ::setrlimit(RLIMIT_FSIZE, &Old);
    std::signal(SIGXFSZ, OldHandler);
    // The file still reads exactly as after the good save: the failed write did not touch it.
    EXPECT_EQ(ReadWholeFile(FileName), Good);
    std::vector<std::string> Entries;
    // The listing is sorted because directory_iterator gives no order. Any leftover temporary file
    // would show up as a third entry.
    for (const auto& Entry : std::filesystem::directory_iterator(Session.Folder))
        Entries.push_back(Entry.path().filename().string());
    std::sort(Entries.begin(), Entries.end());
    EXPECT_EQ(Entries, (std::vector<std::string>{"Logs", "Settings.xml"}));
}

// A truncated document makes Load throw, yet the store is left empty and usable, so the defaults
// apply. The next Write first moves the broken file to the name with ".bad" appended, then writes
// a fresh one.
TEST_F(ConfigurationFileTest, AnUnreadableFileIsReportedAndKeptAside) {
    const std::string FileName = SettingsFileName(DataFolder());
    CreateDataFolders(DataFolder());
    const std::string Broken = "<Configuration><frmPortMonitor><FormVersion>1</FormVer";
    WriteWholeFile(FileName, Broken);

    TConfigurationStore Store;
    Store.FileName = FileName;
    EXPECT_THROW(Store.Load(), Exception);
    EXPECT_EQ(Store.ReadInteger("frmPortMonitor\\FormVersion", 0), 0) << "starts empty";
    TSettingsCatalogue Catalogue(DataFolder());
    auto Main = CreateMainWindowStorage(Store);
    EXPECT_FALSE(Main->Restore());
    ReadGlobalSettings(*Main, Catalogue.Settings);
    EXPECT_EQ(Catalogue.MaxWindowsTraces->AsInteger(), 2000);

    WriteGlobalSettings(*Main, Catalogue.Settings);
    Main->Save();
    Store.Write();
    // The broken file survives byte for byte under the ".bad" name.
    EXPECT_EQ(ReadWholeFile(FileName + ".bad"), Broken);
    TConfigurationStore Reloaded;
    Reloaded.FileName = FileName;
    Reloaded.Load();
    EXPECT_EQ(Reloaded.ReadInteger("frmPortMonitor\\FormVersion", 0), 1);
}

// If the broken file cannot be moved aside, Write throws and leaves it in place rather than
// writing over it. The store keeps that pending move, so a later Write retries it.
TEST_F(ConfigurationFileTest, AnUnreadableFileThatCannotBeKeptAsideIsNotOverwritten) {
    const std::string FileName = SettingsFileName(DataFolder());
    CreateDataFolders(DataFolder());
    const std::string Broken = "<Configuration><frmPortMonitor";
    WriteWholeFile(FileName, Broken);
    // A folder in the way of the ".bad" name makes the move fail.
    std::filesystem::create_directories(FileName + ".bad/in-the-way");

    TConfigurationStore Store;
    Store.FileName = FileName;
    EXPECT_THROW(Store.Load(), Exception);
    // MessageOf runs the call and returns the text of what it threw, so the reason can be checked.
    EXPECT_THAT(test::MessageOf([&] { Store.Write(); }), HasSubstr("could not be kept aside"));
    EXPECT_EQ(ReadWholeFile(FileName), Broken);

    std::filesystem::remove_all(FileName + ".bad");
    Store.Write(); // once the way is free, the file goes aside and a new one is written
    EXPECT_EQ(ReadWholeFile(FileName + ".bad"), Broken);
    EXPECT_NE(ReadWholeFile(FileName), Broken);
}

// Building the catalogue creates the Logs folder even when the data folder does not exist yet, so
// the default log path always names an existing directory.
TEST_F(ConfigurationFileTest, TheLogFolderSettingIsCreatedWhenMissing) {
    const std::string Folder = DataFolder();
    EXPECT_FALSE(std::filesystem::exists(Folder));
    TSettingsCatalogue Catalogue(Folder);
    EXPECT_TRUE(std::filesystem::is_directory(Folder + "/Logs"));
    // This is the catalogue's order, and it is also the order of the first elements in the written
    // file, as the expected document of the first-run test shows.
    const char* Order[] = {"MaxWindowsTraces",
                           "MaxLogTraces",
                           "LogFilePath",
                           "Realtime",
                           "SeparateCalls",
                           "DisplayTimestamps",
                           "Language",
                           "SkinsEnabled",
                           "Skin",
                           "AutoLoad",
                           "ReplaceText",
                           "ShowText",
                           "UseText",
                           "AcceptUnidentifiedFeed",
                           "Recording",
                           "Location",
                           "MaxAgeDays",
                           "MaxSizeMB",
                           "MaxCalls",
                           "HighlightRules",
                           "ReasonNames",
                           "OriginNames",
                           "LogSystemName",
                           "WindowLagLimit"};
    // The count is checked first so that the indexed loop cannot read past the end of Order.
    ASSERT_EQ(Catalogue.Settings.Count(), int(std::size(Order)));
    for (int I = 0; I < Catalogue.Settings.Count(); ++I)
        EXPECT_EQ(Catalogue.Settings.Items(I)->GetName(), Order[I]);
    // The call history records into the default file, 90 days within 2 GiB.
    EXPECT_TRUE(Catalogue.HistoryRecording->AsBoolean());
    EXPECT_EQ(Catalogue.HistoryLocation->AsString(), "");
    EXPECT_EQ(Catalogue.HistoryMaxAgeDays->AsInteger(), 90);
    EXPECT_EQ(Catalogue.HistoryMaxSizeMB->AsInteger(), 2048);
    EXPECT_EQ(Catalogue.MaxCalls->AsInteger(), 10000);
    // Only the server's own feed unless the user says otherwise.
    EXPECT_FALSE(AcceptUnidentifiedFeedNow());
    Catalogue.AcceptUnidentifiedFeed->SetBoolean(true);
    // AcceptUnidentifiedFeedNow follows the catalogue change at once, with no Close or save in
    // between.
    EXPECT_TRUE(AcceptUnidentifiedFeedNow());
}

} // namespace
} // namespace tessaline
