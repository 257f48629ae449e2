// The main window's "Preferences..." command: the preferences dialog with
// this window as its host (translations, skins), and what follows its OK.
// User-interface thread only.
#include "app/MainTranslate.h"
#include "app/MainWindow.h"
#include "settings/ui/GlobalSettingsForm.h"
#include "views/PortList.h"

namespace tessaline {

namespace {

// What the dialog asks of the application, answered by the main window.
class TMainPreferencesHost final : public TPreferencesHost {
public:
    TMainPreferencesHost(TSkinEngine& Skins, std::function<void()> Retranslate)
        : FSkins(Skins), FRetranslate(std::move(Retranslate)) {}

    QString Translate(const char* Source) override { return Tr(Source); }
    // The language is kept in "Language" at once and made current at the next
    // start; until then the windows are only translated again.
    void ChangeLanguage(const std::string&) override { FRetranslate(); }
    std::vector<std::string> SkinNames() override { return TSkinEngine::SkinNames(); }
    void LoadSkin(const std::string& Name) override { FSkins.Load(Name); }
    void SetSkinsActive(bool Active) override { FSkins.SetActive(Active); }

private:
    TSkinEngine& FSkins;
    std::function<void()> FRetranslate;
};

} // namespace

void TfrmPortMonitor::PreferencesCommand() {
    const bool UseTextBefore = FCatalogue.UseText->AsBoolean();
    TMainPreferencesHost Host(FSkins, [this] { Retranslate(); });
    TfrmGlobalSettings Dialog(Host, this);
    const int Result = RunPreferences ? RunPreferences(Dialog) : Dialog.exec();
    if (Result != QDialog::Accepted)
        return;
    if (FPortList)
        FPortList->RefreshPortWindows();
    MessageKindCommand();
    // Prompt names become text only with the server's prompt traces, so
    // turning it on switches them on; the user was told so on the page.
    if (!UseTextBefore && FCatalogue.UseText->AsBoolean())
        EnableTraces(false);
}

} // namespace tessaline
