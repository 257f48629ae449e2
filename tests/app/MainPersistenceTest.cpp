// What the main window keeps between runs: the check marks, panel sizes and
// catalogue settings through Settings.xml in the data folder (XDG_DATA_HOME
// pointed at a temporary folder), and the folders a first run creates.
#include "app/MainActions.h"
#include "app/MainWindow.h"
#include "appcore/ShellTestSupport.h"
#include "platform/DataFolder.h"
#include "settings/SettingsCatalogue.h"
#include "settings/TempDataHome.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDockWidget>

#include <gtest/gtest.h>

#include <filesystem>

using namespace tessaline;

namespace {

using A = TMainAction;

// On a first run, the constructor alone makes the data and log folders. The settings file is
// written only at close, with the values of a window whose marks and panels were never touched,
// for example a left panel 400 wide.
TEST(MainPersistence, AFirstRunCreatesTheFoldersAndWritesTheSettingsFileAtTheEnd) {
    TTempDataHome Home;
    const std::string Folder = DataFolder();
    {
        TfrmPortMonitor Window;
        EXPECT_TRUE(std::filesystem::is_directory(Folder));
        EXPECT_TRUE(std::filesystem::is_directory(LogFolder(Folder)));
        Window.StartupStep();
        Window.close();
        // Written as the window closes, before the shutdown that can wait.
        EXPECT_TRUE(std::filesystem::exists(SettingsFileName(Folder)));
    }
    // The file is read after the window is destroyed, so the text checked is what remains once
    // shutdown has finished, not only what close wrote.
    const std::string Text = ReadWholeFile(SettingsFileName(Folder));
    // Each element is matched as a substring, some without a closing tag; "<OpenSystems" only asks
    // that the entry exist, whatever it holds.
    for (const char* Element :
         {"<FormVersion>1</FormVersion>", "<Logging_MaxWindowsTraces>2000<",
          "<Prompts_UseText>TRUE<", "<actSettingsApplication_Checked>TRUE<",
          "<actViewAudioText_Checked>FALSE<", "<pnlTop_Height>120<", "<pnlLeft_Width>400<",
          "<pnlBottom_Height>240<", "<NormPos>", "<OpenSystems"}) {
        SCOPED_TRACE(Element);
        EXPECT_NE(Text.find(Element), std::string::npos);
    }
}

TEST(MainPersistence, CheckMarksAndSettingsSurviveARestartButLoggingStartsOff) {
    TTempDataHome Home;
    const A Toggled[] = {
        A::PortsPauseAutoScroll, A::SettingsApplication,      A::SettingsConversation,
        A::SettingsDisplay,      A::SettingsIncomingCallInfo, A::ViewAudioText,
        A::ViewPortsBar,         A::ViewRealtimeUsage,        A::ViewSystemWindow};
    const QRect Placed(40, 50, 700, 520);
    {
        TfrmPortMonitor Window;
        Window.StartupStep();
        Window.setGeometry(Placed);
        for (A Which : Toggled)
            Window.Actions().Action(Which)->trigger();
        // PortsLog is turned on before closing, yet after the restart it must read unchecked.
        Window.Actions().Action(A::PortsLog)->setChecked(true);
        Window.Catalogue().MaxWindowsTraces->SetInteger(123);
        // The '<' and '&' must survive the XML round trip, so the writer has to escape them and
        // the reader undo that.
        Window.Catalogue().LogFilePath->SetString("/tmp/a<b&c");
        Window.close();
    }
    TfrmPortMonitor Window;
    // The geometry is checked before StartupStep, so the constructor itself restores it.
    EXPECT_EQ(Window.geometry(), Placed);
    for (const TMainActionRow& Row : MainActionTable()) {
        SCOPED_TRACE(Row.Name);
        if (Row.Action == A::PortsLog) {
            EXPECT_FALSE(Window.Actions().Checked(Row.Action));
        } else if (Row.Mark != TCheckMark::None) {
            // A row marked Unchecked at design time must now be checked, and a row marked Checked
            // must now be unchecked.
            EXPECT_EQ(Window.Actions().Checked(Row.Action), Row.Mark == TCheckMark::Unchecked);
        }
    }
    // The catalogue is read by the start-up step, after the window is shown.
    Window.StartupStep();
    EXPECT_EQ(Window.Catalogue().MaxWindowsTraces->AsInteger(), 123);
    EXPECT_EQ(Window.Catalogue().LogFilePath->AsString(), "/tmp/a<b&c");
    // With every message kind unchecked and "Realtime" on, only display
    // messages are asked for.
    EXPECT_EQ(Window.ChosenMessageKinds().ToByte(), TPortMessageKinds{pmkDisplay}.ToByte());
}

TEST(MainPersistence, PanelSizesSurviveARestart) {
    TTempDataHome Home;
    // Dock widths change only once queued layout events have run, so each width check follows ten
    // rounds of event processing.
    const auto Settle = [] {
        for (int I = 0; I < 10; ++I)
            QCoreApplication::processEvents();
    };
    {
        TfrmPortMonitor Window;
        Window.resize(800, 600);
        Window.show();
        Window.StartupStep();
        Settle();
        // A width of 150, far from the default 400, can only come from this resize, so finding it
        // in the file proves the resize was saved.
        Window.resizeDocks({Window.Dock(TDockPanel::Left)}, {150}, Qt::Horizontal);
        Settle();
        ASSERT_EQ(Window.Dock(TDockPanel::Left)->width(), 150);
        Window.close();
    }
    EXPECT_NE(ReadWholeFile(SettingsFileName(DataFolder())).find("<pnlLeft_Width>150<"),
              std::string::npos);
    TfrmPortMonitor Window;
    Window.show();
    Window.StartupStep();
    Settle();
    EXPECT_EQ(Window.Dock(TDockPanel::Left)->width(), 150);
    // A hidden panel keeps its size for when it comes back.
    Window.Actions().Action(A::ViewPortsBar)->trigger();
    EXPECT_TRUE(Window.Dock(TDockPanel::Left)->isHidden());
    Window.Actions().Action(A::ViewPortsBar)->trigger();
    Settle();
    EXPECT_EQ(Window.Dock(TDockPanel::Left)->width(), 150);
}

TEST(MainPersistence, TheSavedSkinIsShownAtStartUpAndTheOwnLookComesBack) {
    TTempDataHome Home;
    const QPalette Own = QApplication::palette();
    // Run saves the skin switch and name through one window, then starts a second window that
    // applies them in StartupStep, and returns the Window colour left on the application palette.
    const auto Run = [](bool Enabled, const std::string& Skin) {
        {
            TfrmPortMonitor Window;
            Window.StartupStep();
            Window.Catalogue().SkinsEnabled->SetBoolean(Enabled);
            Window.Catalogue().Skin->SetString(Skin);
            Window.close();
        }
        TfrmPortMonitor Window;
        Window.StartupStep();
        return QApplication::palette().color(QPalette::Window);
    };
    // The skin names are fixed here, so adding or renaming a built-in skin changes this test.
    EXPECT_EQ(TSkinEngine::SkinNames(),
              (std::vector<std::string>{"Daylight", "Night Shift", "Slate"}));
    EXPECT_EQ(Run(true, "Night Shift"), QColor(0x2b2e33));
    // The second window is destroyed as Run returns, and the application palette must then equal
    // Own again.
    EXPECT_EQ(QApplication::palette(), Own);
    // Names are matched exactly; skins switched off show nothing.
    EXPECT_EQ(Run(true, "night shift"), Own.color(QPalette::Window));
    EXPECT_EQ(Run(false, "Slate"), Own.color(QPalette::Window));
}

// The file has no FormVersion, so its check mark is ignored: actSettingsApplication stays checked
// though the file says FALSE, while the catalogue still takes 77.
TEST(MainPersistence, AFileWithoutFormVersionKeepsTheDesignTimeCheckMarks) {
    TTempDataHome Home;
    const std::string Folder = DataFolder();
    CreateDataFolders(Folder);
    WriteWholeFile(SettingsFileName(Folder),
                   "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<Configuration>\n"
                   "<frmPortMonitor><actSettingsApplication_Checked>FALSE"
                   "</actSettingsApplication_Checked><Logging_MaxWindowsTraces>77"
                   "</Logging_MaxWindowsTraces></frmPortMonitor>\n</Configuration>\n");
    TfrmPortMonitor Window;
    EXPECT_TRUE(Window.Actions().Checked(A::SettingsApplication));
    Window.StartupStep();
    // The catalogue settings are still read.
    EXPECT_EQ(Window.Catalogue().MaxWindowsTraces->AsInteger(), 77);
}

TEST(MainPersistence, AWindowClosedBeforeItsStartUpKeepsTheSettingsAndSystemsOfTheFile) {
    TTempDataHome Home;
    // The same factory lambda, with FeedAvailable set false, is passed to all three windows.
    const auto Scripted = [](TMainThreadDispatcher& Dispatcher) {
        auto Made = std::make_unique<test::TScriptedFactory>(Dispatcher);
        Made->FeedAvailable = false;
        return Made;
    };
    {
        TfrmPortMonitor Window(Scripted);
        Window.StartupStep();
        Window.Catalogue().MaxWindowsTraces->SetInteger(321);
        Window.close();
        // As if a remote system had been open (port 1 refuses at once).
        Window.Storage().SetStoredValue("OpenSystems", "Remote;127.0.0.1;1;user;secret|");
        Window.Storage().Save();
    }
    // Closed at once: the catalogue still holds its defaults and the shell
    // has opened nothing, so neither may replace what the file holds.
    {
        // This window never runs StartupStep; closing it must leave both 321 and the OpenSystems
        // entry as the file holds them.
        TfrmPortMonitor Window(Scripted);
        Window.close();
    }
    const std::string Text = ReadWholeFile(SettingsFileName(DataFolder()));
    EXPECT_NE(Text.find("<Logging_MaxWindowsTraces>321<"), std::string::npos);
    TfrmPortMonitor Window(Scripted);
    std::vector<std::string> Told;
    Window.MessageSink = [&](QMessageBox::Icon, const QString& Message) {
        Told.push_back(Message.toStdString());
    };
    // StartupStep reads the stored system, which fails to connect on port 1; it must still be
    // listed, and no message may reach MessageSink.
    Window.StartupStep();
    EXPECT_EQ(Window.Catalogue().MaxWindowsTraces->AsInteger(), 321);
    // The saved system is still there, listed though it cannot be reached.
    EXPECT_NE(Window.Shell().FindSystem("Remote"), nullptr);
    EXPECT_TRUE(Told.empty());
}

TEST(MainPersistence, AnUnreadableSettingsFileIsReportedOnceAndNotLost) {
    TTempDataHome Home;
    const std::string Folder = DataFolder();
    CreateDataFolders(Folder);
    // The file is not well-formed XML, so reading it at StartupStep fails.
    WriteWholeFile(SettingsFileName(Folder), "<Configuration><unclosed>");
    std::vector<QString> Told;
    {
        TfrmPortMonitor Window;
        Window.MessageSink = [&](QMessageBox::Icon Icon, const QString& Text) {
            EXPECT_EQ(Icon, QMessageBox::Warning);
            Told.push_back(Text);
        };
        Window.StartupStep();
        Window.close();
    }
    // One Warning only, though the file is touched both at start-up and at close.
    ASSERT_EQ(Told.size(), 1U);
    EXPECT_TRUE(Told[0].startsWith(QStringLiteral("The settings file could not be read")));
    // The unreadable file is kept byte for byte beside the new one under ".bad", and close then
    // writes a fresh file carrying FormVersion 1.
    EXPECT_EQ(ReadWholeFile(SettingsFileName(Folder) + ".bad"), "<Configuration><unclosed>");
    EXPECT_NE(ReadWholeFile(SettingsFileName(Folder)).find("<FormVersion>1<"), std::string::npos);
}

} // namespace
