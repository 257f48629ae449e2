// TfrmGlobalSettings: the preferences dialog. Three pages (logging, prompts
// and audio, display) whose controls are bound to the global settings through
// a control collection: they show the settings when the dialog opens and OK
// writes them all back. Language and skin changes take effect at once, while
// the dialog is open; everything the dialog needs from the application (its
// translations, languages, skins, the folder browser) comes through
// TPreferencesHost, so this library knows nothing of the main window.
// Created, shown modally and destroyed by the main window's "Preferences..."
// command. User-interface thread only.
#pragma once

#include "views/settings/UtlGlobalSettingControls.h"

#include <QDialog>
#include <QMessageBox>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace tessaline {

class THistoryPreferencesPage;
class TRadioGroup;
class TSpinEdit;

// What the dialog asks of the application. The defaults stand alone: texts
// as written, no languages, no skins, the platform's folder browser.
class TPreferencesHost {
public:
    virtual ~TPreferencesHost() = default;

    // A caption or message in the current language.
    virtual QString Translate(const char* Source);
    // The codes of the languages with a catalogue of the text domain "default".
    virtual std::vector<std::string> LanguageCodes();
    // Makes Language current and re-translates every open window.
    virtual void ChangeLanguage(const std::string& Language);
    // The names of the built-in skins.
    virtual std::vector<std::string> SkinNames();
    // Loads the first built-in skin of this name (shown while skins are on).
    virtual void LoadSkin(const std::string& Name);
    virtual void SetSkinsActive(bool Active);
    // A modal folder browser with this caption, starting at Start; the chosen
    // folder, or nothing when the user cancelled.
    virtual std::optional<QString> ChooseFolder(QWidget* Parent, const QString& Caption,
                                                const QString& Start);
    // An error the user must acknowledge.
    virtual void ShowError(QWidget* Parent, const QString& Text);
};

class TfrmGlobalSettings : public QDialog {
public:
    // Binds and loads every control; a setting missing from the registry
    // raises "Unable to locate global setting %s | %s" and no dialog is made.
    explicit TfrmGlobalSettings(TPreferencesHost& Host, QWidget* Parent = nullptr);
    ~TfrmGlobalSettings() override;
    TfrmGlobalSettings(const TfrmGlobalSettings&) = delete;
    TfrmGlobalSettings& operator=(const TfrmGlobalSettings&) = delete;

    TGlobalSettingControlCollection& Controls() { return *FControls; }
    bool LanguageListReady() const { return FLanguageListReady; }

    // The texts in the current language again.
    void Retranslate();

    // The handlers, also run by the program.
    void trvSettingsChange(int Page);
    void btnOKClick();
    void btnCancelClick();
    void btnLOGBrowseClick();
    void chbPRMUseTextClick();
    void chbPRMShowTextClick();
    void chbSkinsEnabledClick();
    void cmbCurrentSkinChange();
    void cmbLanguagesChange();

    // The controls, by their names.
    QTreeWidget* trvSettings = nullptr;
    QStackedWidget* pgcSettings = nullptr;
    TSpinEdit* speLOGWindowMax = nullptr;
    TSpinEdit* speLOGWindowLag = nullptr;
    TSpinEdit* speLOGFileMax = nullptr;
    TSpinEdit* speCallsMax = nullptr;
    QLineEdit* edtLOGPath = nullptr;
    QCheckBox* chbLOGSystemName = nullptr;
    QPushButton* btnLOGBrowse = nullptr;
    QCheckBox* chbPRMUseText = nullptr;
    QLabel* Label2 = nullptr;
    TRadioGroup* rdgPRMLoad = nullptr;
    QCheckBox* chbPRMShowText = nullptr;
    QCheckBox* chbPRMReplaceText = nullptr;
    QCheckBox* chbDISTimestamps = nullptr;
    QCheckBox* chbDISSeparateCalls = nullptr;
    QLineEdit* edtDISHighlight = nullptr;
    QLabel* lblDISHighlight = nullptr;
    QLineEdit* edtDISReasonNames = nullptr;
    QLabel* lblDISReasonNames = nullptr;
    QLineEdit* edtDISOriginNames = nullptr;
    QLabel* lblDISOriginNames = nullptr;
    QCheckBox* chbDISRealtime = nullptr;
    QCheckBox* chbFEDAcceptUnidentified = nullptr;
    QLabel* lblFEDNote = nullptr;
    QLabel* lblLanguages = nullptr;
    QComboBox* cmbLanguages = nullptr;
    QCheckBox* chbSkinsEnabled = nullptr;
    QLabel* lblCurrentSkin = nullptr;
    QComboBox* cmbCurrentSkin = nullptr;
    THistoryPreferencesPage* HistoryPage = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // The limits of the number fields.
    static constexpr int32_t WindowTracesMin = 100;
    static constexpr int32_t WindowTracesMax = 100000;
    static constexpr int32_t LogTracesMin = 100;
    static constexpr int32_t LogTracesMax = 2147483647;
    static constexpr int32_t CallsMin = 100;
    static constexpr int32_t CallsMax = 1000000;
    // Seconds a window may lag before its backlog goes; 0: never.
    static constexpr int32_t WindowLagMin = 0;
    static constexpr int32_t WindowLagMax = 3600;

protected:
    // A language made current while the dialog is open re-translates it.
    void changeEvent(QEvent* Event) override;

private:
    void CreateControls();
    void FillLanguages();
    void FillSkins();
    void BindControls();
    // Tells the user a number field is outside its limits and puts the focus
    // back into it with its text selected; false then.
    bool CheckRange(TSpinEdit* Field);
    void FieldLeft(TSpinEdit* Field, Qt::FocusReason Reason);

    TPreferencesHost& FHost;
    std::unique_ptr<TGlobalSettingControlCollection> FControls;
    bool FLanguageListReady = false;
    // Set while a range error is being told, so that the focus moving back
    // into the field does not check the field it leaves.
    bool FCheckingRange = false;
    // The field whose range error was told last, until its text changes:
    // OK then refocuses it without telling the same thing twice.
    TSpinEdit* FToldField = nullptr;
    std::vector<QLabel*> FHeadings;
    std::vector<std::pair<QLabel*, const char*>> FLabels;
};

} // namespace tessaline
