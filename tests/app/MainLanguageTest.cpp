// A change of language in the running program, offscreen, with the program's
// German catalogue: the main window with its menus, actions and docked views,
// every open trace window and any other open window follow at once, and the
// start-up step applies the stored "Language" setting.
#include "app/MainActions.h"
#include "app/MainTranslate.h"
#include "app/MainWindow.h"
#include "app/PortWindow.h"
#include "app/QtTextsTranslator.h"
#include "appcore/ShellTestSupport.h"
#include "appcore/ShellTexts.h"
#include "appcore/Translations.h"
#include "settings/TempDataHome.h"
#include "views/PortList.h"
#include "views/RealTimeMonitor.h"
#include "views/SystemList.h"
#include "views/ViewTexts.h"
#include "views/settings/GlobalSettingsForm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>

using namespace tessaline;
using namespace tessaline::test;

namespace {

using A = TMainAction;

// Turns UTF-8 literals into QString so the expected texts with umlauts compare correctly.
QString Q(const char* Utf8) {
    return QString::fromUtf8(Utf8);
}

// A dialog open over the main window counts the language changes it is told of.
class TListeningDialog : public QDialog {
public:
    // Counts the LanguageChange events the dialog receives; the test expects exactly one per
    // switch of language.
    int Changes = 0;

protected:
    void changeEvent(QEvent* Event) override {
        if (Event->type() == QEvent::LanguageChange)
            ++Changes;
        // The base handler still runs, so the dialog's own handling of the event is kept.
        QDialog::changeEvent(Event);
    }
};

class MainLanguageTest : public ::testing::Test {
protected:
    // Clearing LANGUAGE and setting LC_MESSAGES to "C" stops the machine's locale from choosing
    // the system-default language; the catalogues come from the folder the build defines.
    MainLanguageTest() {
        unsetenv("LANGUAGE");
        std::setlocale(LC_MESSAGES, "C");
        SetCatalogueFolder(TESSALINE_CATALOGUE_FOLDER);
    }
    ~MainLanguageTest() override {
        // The window goes before the hook is cleared, so the next test starts with the built-in
        // texts and no window left over.
        Window.reset();
        SetTextTranslator({});
    }

    void Open() {
        // Same scripted window as the history tests, but message boxes are simply ignored here.
        Window = std::make_unique<TfrmPortMonitor>([](TMainThreadDispatcher& Dispatcher) {
            auto Made = std::make_unique<TScriptedFactory>(Dispatcher);
            Made->FeedAvailable = false;
            return Made;
        });
        Window->MessageSink = [](QMessageBox::Icon, const QString&) {};
    }

    // Collects the port trace windows among the MDI sub-windows, in list order; other kinds of
    // sub-window are skipped.
    std::vector<TfrmPort*> TraceWindows() const {
        std::vector<TfrmPort*> Windows;
        for (QMdiSubWindow* Sub : Window->MdiArea()->subWindowList())
            if (auto* Trace = dynamic_cast<TfrmPort*>(Sub->widget()))
                Windows.push_back(Trace);
        return Windows;
    }

    // What a user sees of each part, in the language of the moment.
    struct TShown {
        QString Action, ActionTip, ActionStatus, Menu, PortList, SystemList, UsageChart,
            TraceHeader, TraceAction, TraceTitle;
        // The defaulted comparison checks every field, so one EXPECT_EQ covers the whole window at
        // once.
        bool operator==(const TShown&) const = default;
    };
    // Reads each part through the main window's actions, menus and docks, and the trace window at
    // index Trace; at() throws if there are fewer windows.
    TShown Shown(size_t Trace) const {
        const QAction* Start = Window->Actions().Action(A::PortsStart);
        const QAction* Preferences = Window->Actions().Action(A::SettingsGlobal);
        TfrmPort* W = TraceWindows().at(Trace);
        return {Start->text(),
                Preferences->toolTip(),
                Preferences->statusTip(),
                Window->menuBar()->actions().at(1)->text(),
                Window->PortList()->windowTitle(),
                Window->SystemList()->windowTitle(),
                Window->UsageChart()->windowTitle(),
                W->Model().headerData(TPortTraceModel::ColMessage, Qt::Horizontal).toString(),
                W->ZoltStudioAction().text(),
                W->windowTitle()};
    }

    TTempDataHome Home;
    std::unique_ptr<TfrmPortMonitor> Window;
};

TEST_F(MainLanguageTest, ChangingTheLanguageRetranslatesEveryOpenWindowAtOnce) {
    Open();
    Window->StartupStep();
    // Starting the selected ports opens one trace window per port: two on the scripted local
    // system.
    Window->StartPortsCommand(true);
    ASSERT_EQ(TraceWindows().size(), 2U);
    // The dialog has no parent, yet it still receives the language change.
    TListeningDialog Dialog;
    Dialog.show();

    const TShown English{Q("Start Selected"),
                         Q("Preferences"),
                         Q("Display the current preferences and settings"),
                         Q("&Edit"),
                         Q("Port View"),
                         Q("System View"),
                         Q("RealTime Usage View"),
                         Q("Message"),
                         Q("Open Zolt Studio"),
                         Q("Port: Port 1 (Local System)")};
    const TShown German{Q("Ausgewählte starten"),
                        Q("Einstellungen"),
                        Q("Die aktuellen Einstellungen anzeigen"),
                        Q("&Bearbeiten"),
                        Q("Portansicht"),
                        Q("Systemansicht"),
                        Q("Echtzeit-Auslastung"),
                        Q("Meldung"),
                        Q("Zolt Studio öffnen"),
                        Q("Port: Port 1 (Local System)")};
    EXPECT_EQ(Shown(0), English);

    // The switch is checked straight away, without processing any events.
    Window->ApplyLanguage("de");
    EXPECT_EQ(Shown(0), German);
    EXPECT_EQ(Shown(1).TraceHeader, German.TraceHeader);
    EXPECT_EQ(Dialog.Changes, 1);
    // A trace window opened now starts in German too.
    Window->StopPortsCommand(true);
    Window->StartPortsCommand(true);
    ASSERT_EQ(TraceWindows().size(), 2U);
    EXPECT_EQ(Shown(0), German);

    // The system-default entry, as the German list shows it: English again.
    Window->ApplyLanguage("(Systemstandard)");
    EXPECT_EQ(Shown(0), English);
    EXPECT_EQ(Dialog.Changes, 2);
}

TEST_F(MainLanguageTest, TheStartUpStepAppliesTheStoredLanguage) {
    Open();
    Window->StartupStep();
    Window->Catalogue().Language->SetString("de");
    Window->close();
    Window.reset();
    // Clearing the hook makes the second window start from the built-in texts, so only the stored
    // setting can bring German back.
    SetTextTranslator({});

    Open();
    // Before the start-up step the window shows the system's language.
    EXPECT_EQ(Window->Actions().Action(A::PortsStart)->text(), Q("Start Selected"));
    Window->StartupStep();
    EXPECT_EQ(CurrentLanguage(), "de");
    EXPECT_EQ(Window->Actions().Action(A::PortsStart)->text(), Q("Ausgewählte starten"));
    EXPECT_EQ(Window->windowTitle(), Q("Tessaline"));
    // A German text with an umlaut and a mnemonic, from the window menu.
    EXPECT_EQ(Window->Actions().Action(A::WindowCascade)->text(), Q("Ü&berlappend"));

    // The system-default entry, in whatever language, is kept as an empty
    // "Language", and the next start shows the system's language.
    Window->Catalogue().Language->SetString("(Systemstandard)");
    Window->close();
    Window.reset();
    Open();
    Window->StartupStep();
    // A stored "(Systemstandard)" is read back as an empty "Language".
    EXPECT_EQ(Window->Catalogue().Language->AsString(), "");
    EXPECT_EQ(CurrentLanguage(), "");
    EXPECT_EQ(Window->Actions().Action(A::PortsStart)->text(), Q("Start Selected"));
}

TEST_F(MainLanguageTest, ThePreferencesListTheCataloguesAndSwitchAtOnceEvenOnCancel) {
    Open();
    Window->StartupStep();
    Window->StartPortsCommand(true);
    QStringList Listed;
    QString DialogTitle;
    QString SystemDefault;
    // The hook stands in for running the dialog; returning Rejected acts as Cancel, yet choosing
    // "Deutsch" in the list has already switched the language.
    Window->RunPreferences = [&](TfrmGlobalSettings& Dialog) {
        for (int I = 0; I < Dialog.cmbLanguages->count(); ++I)
            Listed << Dialog.cmbLanguages->itemText(I);
        Dialog.cmbLanguages->setCurrentText(Q("Deutsch"));
        DialogTitle = Dialog.windowTitle();
        SystemDefault = Dialog.cmbLanguages->itemText(0);
        return int(QDialog::Rejected);
    };
    Window->PreferencesCommand();
    // System default first, then the catalogues found, then English, in that order.
    EXPECT_EQ(Listed, (QStringList{Q("(System Default)"), Q("Deutsch"), Q("English")}));
    // Read after the switch to "Deutsch", so the open list already shows its translated first
    // entry.
    EXPECT_EQ(SystemDefault, Q("(Systemstandard)")) << "the open list speaks German too";
    // The dialog itself, the main window and the trace windows, at once.
    EXPECT_EQ(DialogTitle, Q("Einstellungen"));
    EXPECT_EQ(Window->Actions().Action(A::PortsStart)->text(), Q("Ausgewählte starten"));
    EXPECT_EQ(TraceWindows().at(0)->ZoltStudioAction().text(), Q("Zolt Studio öffnen"));
    EXPECT_EQ(Window->Catalogue().Language->AsString(), "de");

    // Back to the system's language through the translated entry.
    Window->RunPreferences = [&](TfrmGlobalSettings& Dialog) {
        Dialog.cmbLanguages->setCurrentText(Q("(Systemstandard)"));
        return int(QDialog::Rejected);
    };
    Window->PreferencesCommand();
    EXPECT_EQ(CurrentLanguage(), "");
    EXPECT_EQ(Window->Catalogue().Language->AsString(), "");
    EXPECT_EQ(Window->Actions().Action(A::PortsStart)->text(), Q("Start Selected"));

    // From German to English, the built-in texts, chosen by name.
    Window->RunPreferences = [&](TfrmGlobalSettings& Dialog) {
        // German first, so the step to English starts from German, and "en" is stored as it is
        // rather than as empty.
        Dialog.cmbLanguages->setCurrentText(Q("Deutsch"));
        Dialog.cmbLanguages->setCurrentText(Q("English"));
        return int(QDialog::Rejected);
    };
    Window->PreferencesCommand();
    EXPECT_EQ(CurrentLanguage(), "en");
    EXPECT_EQ(Window->Catalogue().Language->AsString(), "en");
    EXPECT_EQ(Window->Actions().Action(A::PortsStart)->text(), Q("Start Selected"));
    EXPECT_EQ(TraceWindows().at(0)->ZoltStudioAction().text(), Q("Open Zolt Studio"));
}

TEST(TranslationHook, EveryDoorOfTheProgramReadsTheOneHook) {
    // Upper-cases each byte; the cast to unsigned char keeps toupper defined for bytes above 127.
    const auto Upper = [](const std::string& Text) {
        std::string Result = Text;
        for (char& C : Result)
            C = char(std::toupper(static_cast<unsigned char>(C)));
        return Result;
    };
    // Way 0 sets the hook from the shell's side, Way 1 from the main window's; every door must see
    // it either way.
    for (int Way = 0; Way < 2; ++Way) {
        SCOPED_TRACE(Way);
        // Set from the shell's side or from the main window's: the same hook.
        if (Way == 0)
            SetTextTranslator(Upper);
        else
            SetTranslator([&](const char* Source) { return Upper(Source); });
        // Each door is read several times, in mixed order, under the same hook.
        EXPECT_EQ(TranslateText("Port is IDLE"), "PORT IS IDLE");
        EXPECT_EQ(Tr("Port is IDLE"), Q("PORT IS IDLE"));
        EXPECT_EQ(Tr("Port is IDLE"), Q("PORT IS IDLE"));
        EXPECT_EQ(TranslateText("Port is IDLE"), "PORT IS IDLE");
        EXPECT_EQ(Tr("Port is IDLE"), Q("PORT IS IDLE"));
        // "%S" is another conversion: every format door keeps the original.
        EXPECT_EQ(TrFormat("Port: %s (%s)", std::string("1"), std::string("A")), Q("Port: 1 (A)"));
        EXPECT_EQ(FormatTranslated("Dropped %d", 3), "Dropped 3");
        EXPECT_EQ(TranslateFill("Port: %s (%s)", "1", "A"), "Port: 1 (A)");
    }
    // With the hook cleared, Tr returns the source text unchanged.
    SetTextTranslator({});
    EXPECT_EQ(Tr("Port is IDLE"), Q("Port is IDLE"));
}

TEST_F(MainLanguageTest, MessageBoxButtonsFollowTheLanguage) {
    // Installs the translator for Qt's own texts, such as the standard button labels; it is
    // removed again at the end because it lives on the stack.
    TQtTextsTranslator QtTexts;
    QApplication::installTranslator(&QtTexts);
    auto Buttons = [] {
        QMessageBox Box(QMessageBox::Question, Q("Tessaline"), Q("?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok);
        return QStringList{Box.button(QMessageBox::Yes)->text(),
                           Box.button(QMessageBox::No)->text(),
                           Box.button(QMessageBox::Ok)->text()};
    };
    // In German the Yes and No buttons are translated while OK stays the same; the empty language
    // returns to English.
    UseLanguage("de");
    EXPECT_EQ(Buttons(), (QStringList{Q("&Ja"), Q("&Nein"), Q("OK")}));
    UseLanguage("");
    EXPECT_EQ(Buttons(), (QStringList{Q("&Yes"), Q("&No"), Q("OK")}));
    QApplication::removeTranslator(&QtTexts);
}

} // namespace
