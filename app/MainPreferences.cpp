// The main window's "Preferences..." command: the preferences dialog with
// this window as its host (translations, skins), and what follows its OK.
// User-interface thread only.
#include "app/MainCalls.h"
#include "app/MainTranslate.h"
#include "app/MainWindow.h"
#include "appcore/Translations.h"
#include "views/settings/GlobalSettingsForm.h"

namespace tessaline {

namespace {

// What the dialog asks of the application, answered by the main window.
class TMainPreferencesHost final : public TPreferencesHost {
public:
    TMainPreferencesHost(TSkinEngine& Skins, std::function<void(const std::string&)> ApplyLanguage)
        : FSkins(Skins), FApplyLanguage(std::move(ApplyLanguage)) {}

    QString Translate(const char* Source) override { return Tr(Source); }
    // The catalogues beside the program.
    std::vector<std::string> LanguageCodes() override { return AvailableLanguages(); }
    // Made current at once; every open window, the dialog too, is translated
    // again. The "(System Default)" entry stands for the system's language.
    void ChangeLanguage(const std::string& Language) override { FApplyLanguage(Language); }
    std::vector<std::string> SkinNames() override { return TSkinEngine::SkinNames(); }
    void LoadSkin(const std::string& Name) override { FSkins.Load(Name); }
    void SetSkinsActive(bool Active) override { FSkins.SetActive(Active); }

private:
    TSkinEngine& FSkins;
    std::function<void(const std::string&)> FApplyLanguage;
};

} // namespace

void TfrmPortMonitor::PreferencesCommand() {
    const bool UseTextBefore = FCatalogue.UseText->AsBoolean();
    TMainPreferencesHost Host(FSkins,
                              [this](const std::string& Language) { ApplyLanguage(Language); });
    TfrmGlobalSettings Dialog(Host, this);
    const int Result = RunPreferences ? RunPreferences(Dialog) : Dialog.exec();
    // Whatever language the "(System Default)" entry was shown in.
    FCommands->NormaliseLanguageSetting();
    if (Result != QDialog::Accepted)
        return;
    ApplyHistorySettings();
    Calls().ApplySettings();
    // The user was told on the page that "UseText" switches the traces on.
    FCommands->PreferencesAccepted(MessageKindMarks(), UseTextBefore);
}

} // namespace tessaline
