// The preferences dialog over the application's settings catalogue, with a
// host that records what the dialog asks of the application: what it shows
// and writes at opening, OK against Cancel, the number fields' limits, the
// dependent controls, the folder browser, and language and skin at once.
#include "views/settings/GlobalSettingsForm.h"
#include "settings/SettingsCatalogue.h"
#include "views/settings/SettingControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace tessaline;

namespace {

// Stands in for the application: each call the dialog makes is appended to a vector the tests
// compare, with skin calls as "load <name>", "on" or "off" and folder requests as "<caption> at
// <start>".
class TRecordingHost : public TPreferencesHost {
public:
    std::vector<std::string> LanguageCodes() override { return {"fr", "de"}; }
    void ChangeLanguage(const std::string& Language) override { Languages.push_back(Language); }
    std::vector<std::string> SkinNames() override { return {"Slate", "Daylight", "Night Shift"}; }
    void LoadSkin(const std::string& Name) override { Skins.push_back("load " + Name); }
    void SetSkinsActive(bool Active) override { Skins.push_back(Active ? "on" : "off"); }
    // Returns whatever the test put in Folder, so an empty optional acts as a browser closed
    // without a choice.
    std::optional<QString> ChooseFolder(QWidget*, const QString& Caption,
                                        const QString& Start) override {
        Browsed.push_back(Caption.toStdString() + " at " + Start.toStdString());
        return Folder;
    }
    void ShowError(QWidget*, const QString& Text) override { Errors.push_back(Text.toStdString()); }

    std::optional<QString> Folder;
    std::vector<std::string> Languages, Skins, Browsed, Errors;
};

class GlobalSettingsFormTest : public ::testing::Test {
protected:
    // Each test gets a catalogue rooted in its own temporary folder, so nothing saved by one test
    // reaches another.
    GlobalSettingsFormTest() : Catalogue(Home.path().toStdString()) {}

    QTemporaryDir Home;
    // The dialog is built from the host alone, yet the tests read its effects back from this
    // catalogue.
    TSettingsCatalogue Catalogue; // every setting back at its default
    TRecordingHost Host;
};

// The edit must fit the whole text with 8 px to spare inside its contents rectangle once shown and
// laid out.
TEST_F(GlobalSettingsFormTest, TheLogFoldersUsualPathIsShownWhole) {
    TfrmGlobalSettings Dialog(Host);
    Dialog.edtLOGPath->setText(
        QStringLiteral("/home/operator/.local/share/Tarvolt/Tessaline/Logs"));
    Dialog.show();
    // Lets the layout run so the field has its real width before it is measured.
    QApplication::processEvents();
    QLineEdit& Path = *Dialog.edtLOGPath;
    const int Needed = Path.fontMetrics().horizontalAdvance(Path.text());
    EXPECT_GE(Path.contentsRect().width() - 8, Needed)
        << "path field " << Path.width() << " px for a text of " << Needed << " px";
}

// AutoLoad 0 selects the first radio item, and UseText off only greys the prompt controls without
// changing their values.
TEST_F(GlobalSettingsFormTest, OpeningShowsTheSettingsAndFillsEmptyListsAtOnce) {
    Catalogue.MaxWindowsTraces->SetInteger(3000);
    Catalogue.AutoLoad->SetInteger(0);
    Catalogue.UseText->SetBoolean(false);
    TfrmGlobalSettings Dialog(Host);
    EXPECT_EQ(Dialog.windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(Dialog.pgcSettings->currentIndex(), 0);
    EXPECT_EQ(Dialog.trvSettings->topLevelItem(1)->text(0), QStringLiteral("Prompts and Audio"));
    Dialog.trvSettings->setCurrentItem(Dialog.trvSettings->topLevelItem(2));
    EXPECT_EQ(Dialog.pgcSettings->currentIndex(), 2);

    EXPECT_EQ(Dialog.speLOGWindowMax->Text(), QStringLiteral("3000"));
    EXPECT_EQ(Dialog.speLOGFileMax->Text(), QStringLiteral("500000"));
    EXPECT_EQ(Dialog.speLOGWindowLag->Text(), QStringLiteral("5"));
    EXPECT_EQ(Dialog.speCallsMax->Text(), QStringLiteral("10000"));
    EXPECT_EQ(Dialog.edtLOGPath->text().toStdString(), Catalogue.LogFilePath->AsString());
    EXPECT_EQ(Dialog.rdgPRMLoad->ItemIndex(), 0);
    EXPECT_TRUE(Dialog.chbDISRealtime->isChecked());
    // Sorted lists; the empty "Language" and "Skin" took their first entries.
    ASSERT_EQ(Dialog.cmbLanguages->count(), 4);
    EXPECT_EQ(Dialog.cmbLanguages->itemText(0), QStringLiteral("(System Default)"));
    // Languages by the names their speakers give them, each keeping its code;
    // English, the built-in texts, without a catalogue.
    EXPECT_EQ(Dialog.cmbLanguages->itemText(1), QStringLiteral("Deutsch"));
    EXPECT_EQ(Dialog.cmbLanguages->itemData(1).toString(), QStringLiteral("de"));
    EXPECT_EQ(Dialog.cmbLanguages->itemText(2), QStringLiteral("English"));
    EXPECT_EQ(Dialog.cmbLanguages->itemData(2).toString(), QStringLiteral("en"));
    EXPECT_EQ(Dialog.cmbLanguages->itemText(3), QString::fromUtf8("Français"));
    // The skin list sorts to Daylight, Night Shift, Slate, so the empty setting takes Daylight.
    EXPECT_EQ(Dialog.cmbCurrentSkin->itemText(0), QStringLiteral("Daylight"));
    // Opening writes the chosen first entries into the catalogue at once, before any button is
    // pressed.
    EXPECT_EQ(Catalogue.Language->AsString(), "(System Default)");
    EXPECT_EQ(Catalogue.Skin->AsString(), "Daylight");
    // Opening changes no language; skins stay off and their list is greyed.
    EXPECT_TRUE(Host.Languages.empty());
    // With skins disabled by default, opening only switches the engine off and loads no skin.
    EXPECT_EQ(Host.Skins, std::vector<std::string>{"off"});
    EXPECT_FALSE(Dialog.cmbCurrentSkin->isEnabled());
    EXPECT_FALSE(Dialog.lblCurrentSkin->isEnabled());
    Dialog.btnCancel->click();
    EXPECT_EQ(Dialog.result(), QDialog::Rejected);
    // Cancel keeps the value opening wrote rather than restoring the empty one.
    EXPECT_EQ(Catalogue.Language->AsString(), "(System Default)");
}

// With UseText off, all three dependent controls start greyed.
TEST_F(GlobalSettingsFormTest, TheDependentPromptControlsFollowTheirBoxes) {
    Catalogue.UseText->SetBoolean(false);
    TfrmGlobalSettings Dialog(Host);
    QWidget* Dependent[] = {Dialog.rdgPRMLoad, Dialog.chbPRMShowText, Dialog.chbPRMReplaceText};
    for (QWidget* Widget : Dependent)
        EXPECT_FALSE(Widget->isEnabled());
    Dialog.chbPRMUseText->click();
    for (QWidget* Widget : Dependent)
        EXPECT_TRUE(Widget->isEnabled());
    Dialog.chbPRMShowText->click();
    // Unchecking Show text greys Replace text even though UseText stays on.
    EXPECT_FALSE(Dialog.chbPRMReplaceText->isEnabled());
    // Off and on again: the "don't show the prompt file" box still follows
    // "Show text", which is unchecked.
    Dialog.chbPRMUseText->click();
    Dialog.chbPRMUseText->click();
    EXPECT_TRUE(Dialog.chbPRMShowText->isEnabled());
    EXPECT_FALSE(Dialog.chbPRMReplaceText->isEnabled());
}

// Cancel runs before OK so that, in the Cancel pass, the catalogue still holds the defaults
// checked on the right of each expectation.
TEST_F(GlobalSettingsFormTest, OkStoresEveryControlAndCancelNone) {
    for (bool Ok : {false, true}) {
        SCOPED_TRACE(Ok ? "OK" : "Cancel");
        TSettingsCatalogue Fresh(Home.path().toStdString());
        TfrmGlobalSettings Dialog(Host);
        // The leading zero is dropped on storing, so "0750" is saved as "750".
        Dialog.speLOGWindowMax->SetText(QStringLiteral("0750"));
        // The largest value a 32-bit int holds, which is also the upper limit of the log field.
        Dialog.speLOGFileMax->SetText(QStringLiteral("2147483647"));
        Dialog.speCallsMax->SetText(QStringLiteral("2500"));
        Dialog.speLOGWindowLag->SetText(QStringLiteral("0"));
        Dialog.edtLOGPath->setText(QStringLiteral("/srv/logs"));
        Dialog.rdgPRMLoad->SetItemIndex(0);
        Dialog.chbPRMShowText->setChecked(false);
        Dialog.chbDISTimestamps->setChecked(false);
        Dialog.chbDISSeparateCalls->setChecked(false);
        Dialog.chbDISRealtime->setChecked(false);
        // Index 2 of the sorted list Daylight, Night Shift, Slate is Slate.
        Dialog.cmbCurrentSkin->setCurrentIndex(2);
        Dialog.edtDISReasonNames->setText(QStringLiteral("2=No answer"));
        // A UTF-8 text, checked below to come back byte for byte.
        Dialog.edtDISOriginNames->setText(QString::fromUtf8("1=Extern\xc3\xa9"));
        (Ok ? Dialog.btnOK : Dialog.btnCancel)->click();
        EXPECT_EQ(Dialog.result(), Ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(Catalogue.MaxWindowsTraces->Value(), Ok ? "750" : "2000");
        EXPECT_EQ(Catalogue.MaxLogTraces->Value(), Ok ? "2147483647" : "500000");
        EXPECT_EQ(Catalogue.MaxCalls->Value(), Ok ? "2500" : "10000");
        EXPECT_EQ(Catalogue.WindowLagLimit->Value(), Ok ? "0" : "5");
        // Only OK stores the path; Cancel leaves whatever default the catalogue has.
        EXPECT_EQ(Catalogue.LogFilePath->Value() == "/srv/logs", Ok);
        EXPECT_EQ(Catalogue.AutoLoad->AsInteger(), Ok ? 0 : 1);
        // Each of these is on by default and unchecked in the dialog, so after OK it reads false
        // and after Cancel true.
        for (TGlobalSetting* Setting : {Catalogue.ShowText, Catalogue.DisplayTimestamps,
                                        Catalogue.SeparateCalls, Catalogue.Realtime})
            EXPECT_EQ(Setting->AsBoolean(), !Ok) << Setting->Name();
        EXPECT_EQ(Catalogue.Skin->AsString(), Ok ? "Slate" : "Daylight");
        EXPECT_EQ(Catalogue.ReasonNames->AsString(), Ok ? "2=No answer" : "");
        EXPECT_EQ(Catalogue.OriginNames->AsString(), Ok ? "1=Extern\xc3\xa9" : "");
    }
}

// The one preference of the local server's page: taking a trace feed whose
// sender cannot be identified, off by default, stored only by OK.
TEST_F(GlobalSettingsFormTest, TheLocalServerPageKeepsTheFeedSenderPreference) {
    // The catalogue holds the setting as the text "False" by default.
    EXPECT_EQ(Catalogue.AcceptUnidentifiedFeed->Value(), "False");
    for (bool Ok : {false, true}) {
        SCOPED_TRACE(Ok ? "OK" : "Cancel");
        TfrmGlobalSettings Dialog(Host);
        EXPECT_EQ(Dialog.trvSettings->topLevelItem(3)->text(0), QStringLiteral("Local Server"));
        EXPECT_FALSE(Dialog.chbFEDAcceptUnidentified->isChecked());
        Dialog.chbFEDAcceptUnidentified->setChecked(true);
        (Ok ? Dialog.btnOK : Dialog.btnCancel)->click();
        // The free function reports the preference now in force: still off after Cancel, on after
        // OK.
        EXPECT_EQ(AcceptUnidentifiedFeedNow(), Ok);
    }
    TfrmGlobalSettings Again(Host);
    // A new dialog reads the value OK stored in the previous pass.
    EXPECT_TRUE(Again.chbFEDAcceptUnidentified->isChecked());
}

// The limits are 100 to 100000 for the trace window, 100 to 2147483647 for the log file and 100 to
// 1000000 for calls.
TEST_F(GlobalSettingsFormTest, NumbersOutsideTheirLimitsAreRefused) {
    TfrmGlobalSettings Dialog(Host);
    Dialog.show();
    // Focus changes only take effect in the active window, and leaving the field is what triggers
    // the check.
    QApplication::setActiveWindow(&Dialog);
    // Leaving the trace-window field at 50 tells the limits and goes back.
    Dialog.speLOGWindowMax->setFocus(Qt::OtherFocusReason);
    Dialog.speLOGWindowMax->SetText(QStringLiteral("50"));
    Dialog.edtLOGPath->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(Host.Errors, std::vector<std::string>{"Value must be between 100 and 100000"});
    // Focus is pulled back to the bad field, and its text is left for the user to correct.
    EXPECT_TRUE(Dialog.speLOGWindowMax->hasFocus());
    EXPECT_EQ(Dialog.speLOGWindowMax->Text(), QStringLiteral("50"));
    // OK refocuses the field it has just told about, without a second box,
    // and stores nothing.
    Dialog.btnOK->click();
    // Still one message: the field already reported is only refocused, and the dialog stays open.
    EXPECT_EQ(Host.Errors.size(), 1U);
    EXPECT_TRUE(Dialog.isVisible());
    EXPECT_EQ(Catalogue.MaxWindowsTraces->AsInteger(), 2000);

    struct TCase {
        const char* Window;
        const char* Log;
        const char* Error;
    };
    // Each case sets one field out of range: window one past its maximum, log one past the int
    // range, log one below its minimum.
    const TCase Cases[] = {
        {"100001", "500000", "Value must be between 100 and 100000"},
        {"100", "2147483648", "Value must be between 100 and 2147483647"},
        {"100", "99", "Value must be between 100 and 2147483647"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Log);
        Host.Errors.clear();
        Dialog.speLOGWindowMax->SetText(QString::fromLatin1(Case.Window));
        Dialog.speLOGFileMax->SetText(QString::fromLatin1(Case.Log));
        Dialog.btnOK->click();
        // Exactly one message per OK, naming the bad field's own limits.
        EXPECT_EQ(Host.Errors, std::vector<std::string>{Case.Error});
        EXPECT_TRUE(Dialog.isVisible());
        // A refused OK stores nothing, not even the fields that were valid.
        EXPECT_EQ(Catalogue.MaxLogTraces->AsInteger(), 500000);
    }
    Host.Errors.clear();
    // With the log field valid again, the calls field at 99 is now the one refused.
    Dialog.speLOGFileMax->SetText(QStringLiteral("100"));
    Dialog.speCallsMax->SetText(QStringLiteral("99"));
    Dialog.btnOK->click();
    EXPECT_EQ(Host.Errors, std::vector<std::string>{"Value must be between 100 and 1000000"});
    Dialog.speCallsMax->SetText(QStringLiteral("10000"));
    // The arrows stay within the limits.
    Dialog.speLOGWindowMax->SetText(QStringLiteral("100000"));
    // Three steps up from the maximum still leave 100000.
    Dialog.speLOGWindowMax->stepBy(3);
    EXPECT_EQ(Dialog.speLOGWindowMax->Text(), QStringLiteral("100000"));
    Dialog.speLOGFileMax->SetText(QStringLiteral("100"));
    Dialog.btnOK->click();
    // With every field in range, OK closes the dialog and stores both limits.
    EXPECT_FALSE(Dialog.isVisible());
    EXPECT_EQ(Catalogue.MaxWindowsTraces->AsInteger(), 100000);
    EXPECT_EQ(Catalogue.MaxLogTraces->AsInteger(), 100);
}

TEST_F(GlobalSettingsFormTest, TheFolderBrowserFillsThePathOnlyWhenAFolderIsChosen) {
    Catalogue.LogFilePath->SetString("/var/tmp/start");
    TfrmGlobalSettings Dialog(Host);
    // Folder is still empty, so the field keeps the stored path.
    Dialog.btnLOGBrowse->click();
    EXPECT_EQ(Dialog.edtLOGPath->text(), QStringLiteral("/var/tmp/start"));
    Host.Folder = QStringLiteral("/var/tmp/chosen");
    Dialog.btnLOGBrowse->click();
    EXPECT_EQ(Dialog.edtLOGPath->text(), QStringLiteral("/var/tmp/chosen"));
    // Both requests start at the stored path because the first one changed nothing.
    EXPECT_EQ(Host.Browsed, (std::vector<std::string>{"Log File Directory at /var/tmp/start",
                                                      "Log File Directory at /var/tmp/start"}));
    // Only OK takes it.
    EXPECT_EQ(Catalogue.LogFilePath->AsString(), "/var/tmp/start");
}

TEST_F(GlobalSettingsFormTest, LanguageAndSkinChangeAtOnceAndStayAfterCancel) {
    // With skins enabled and a saved skin, opening loads that skin and then switches the engine
    // on.
    Catalogue.SkinsEnabled->SetBoolean(true);
    Catalogue.Skin->SetString("Night Shift");
    TfrmGlobalSettings Dialog(Host);
    // Opening shows the saved skin.
    EXPECT_EQ(Host.Skins, (std::vector<std::string>{"load Night Shift", "on"}));
    EXPECT_TRUE(Dialog.cmbCurrentSkin->isEnabled());
    Host.Skins.clear();

    Dialog.cmbLanguages->setCurrentIndex(Dialog.cmbLanguages->findData(QStringLiteral("fr")));
    // A language choice reaches the host and the catalogue at once, without OK.
    EXPECT_EQ(Host.Languages, std::vector<std::string>{"fr"});
    EXPECT_EQ(Catalogue.Language->AsString(), "fr");
    EXPECT_TRUE(Dialog.LanguageListReady());
    Dialog.cmbCurrentSkin->setCurrentIndex(
        Dialog.cmbCurrentSkin->findText(QStringLiteral("Slate")));
    // A skin choice loads at once while skins are on, but the catalogue keeps the saved name.
    EXPECT_EQ(Host.Skins, std::vector<std::string>{"load Slate"});
    // Skins off: the engine goes off at once and the list is greyed; a
    // choice then loads nothing.
    Dialog.chbSkinsEnabled->click();
    EXPECT_EQ(Host.Skins, (std::vector<std::string>{"load Slate", "off"}));
    EXPECT_FALSE(Dialog.cmbCurrentSkin->isEnabled());
    Dialog.cmbCurrentSkin->setCurrentIndex(0);
    // With skins off, a new choice loads nothing, so the count stays at two.
    EXPECT_EQ(Host.Skins.size(), 2U);

    Dialog.btnCancel->click();
    // Cancel keeps the language already written, while skin and its switch keep their saved
    // values.
    EXPECT_EQ(Catalogue.Language->AsString(), "fr");
    EXPECT_EQ(Catalogue.Skin->AsString(), "Night Shift");
    EXPECT_TRUE(Catalogue.SkinsEnabled->AsBoolean());
}

// A host that speaks German once German is chosen, for the texts the
// language list and its label show.
class TGermanHost : public TRecordingHost {
public:
    // German texts come back only while German was the last language chosen; any other text, or
    // any other language, returns the source unchanged.
    QString Translate(const char* Source) override {
        if (Languages.empty() || Languages.back() != "de")
            return QString::fromUtf8(Source);
        const std::string Text = Source;
        if (Text == "(System Default)")
            return QStringLiteral("(Systemstandard)");
        if (Text == "&Language:")
            return QStringLiteral("&Sprache:");
        return QString::fromUtf8(Source);
    }
    std::vector<std::string> LanguageCodes() override { return Codes; }

    // Replaceable per test, so a host can offer English with or without a catalogue of its own.
    std::vector<std::string> Codes{"fr", "de"};
};

TEST_F(GlobalSettingsFormTest, EnglishIsOfferedInEveryLanguageAndChosenLikeAnyOther) {
    // With or without a catalogue of its own, English is one entry, "English".
    for (const std::vector<std::string>& Codes :
         {std::vector<std::string>{"fr", "de"}, std::vector<std::string>{"de", "en", "fr"}}) {
        SCOPED_TRACE(Codes.size());
        TGermanHost German;
        German.Codes = Codes;
        TfrmGlobalSettings Dialog(German);
        const auto Entries = [&] {
            QStringList Texts;
            for (int I = 0; I < Dialog.cmbLanguages->count(); ++I)
                Texts << Dialog.cmbLanguages->itemText(I);
            return Texts;
        };
        EXPECT_EQ(Entries(),
                  (QStringList{QStringLiteral("(System Default)"), QStringLiteral("Deutsch"),
                               QStringLiteral("English"), QString::fromUtf8("Français")}));

        Dialog.cmbLanguages->setCurrentIndex(Dialog.cmbLanguages->findData(QStringLiteral("de")));
        // Choosing German retranslates the label and the default entry at once, but the language
        // names stay in their own tongues.
        EXPECT_EQ(Dialog.lblLanguages->text(), QStringLiteral("&Sprache:"));
        EXPECT_EQ(Entries(),
                  (QStringList{QStringLiteral("(Systemstandard)"), QStringLiteral("Deutsch"),
                               QStringLiteral("English"), QString::fromUtf8("Français")}));

        Dialog.cmbLanguages->setCurrentIndex(
            Dialog.cmbLanguages->findText(QStringLiteral("English")));
        // English is passed to the host as "en" like any other code, which brings the English
        // label back.
        EXPECT_EQ(German.Languages, (std::vector<std::string>{"de", "en"}));
        EXPECT_EQ(Catalogue.Language->AsString(), "en");
        EXPECT_EQ(Dialog.lblLanguages->text(), QStringLiteral("&Language:"));
        Dialog.btnOK->click();
        EXPECT_EQ(Catalogue.Language->AsString(), "en");

        // The next opening shows English chosen and changes nothing.
        TfrmGlobalSettings Again(German);
        EXPECT_EQ(Again.cmbLanguages->currentText(), QStringLiteral("English"));
        // Opening with English saved calls ChangeLanguage no more.
        EXPECT_EQ(German.Languages.size(), 2U);
        Again.btnCancel->click();
        // The fixture's catalogue outlives each pass, so the saved language is cleared for the
        // next one.
        Catalogue.Language->SetString("");
    }
}

} // namespace
