// The gettext catalogues and the current language. Main thread only.
//
// gettext caches every translation it has looked up, keyed by the message
// locale, not by LANGUAGE; after LANGUAGE changes the cache is dropped by
// raising libintl's catalogue counter (_nl_msg_cat_cntr), as the gettext
// manual describes for programs that switch language while running.
#include "appcore/Translations.h"

#include "appcore/ShellTexts.h"

#include <libintl.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

extern "C" int _nl_msg_cat_cntr;

namespace tessaline {

namespace {

constexpr const char* TextDomain = "default";

struct TLanguageState {
    std::string Folder;
    bool FolderSet = false;
    std::string Current;
    // What the process started with, taken before the first change.
    bool Captured = false;
    std::optional<std::string> StartLanguage;
    std::string StartMessageLocale;
};

TLanguageState& State() {
    static TLanguageState Value;
    return Value;
}

std::string ProgramFolder() {
    std::error_code Error;
    const std::filesystem::path Program = std::filesystem::read_symlink("/proc/self/exe", Error);
    return Error ? std::string(".") : Program.parent_path().string();
}

void CaptureStart(TLanguageState& S) {
    if (S.Captured)
        return;
    S.Captured = true;
    if (const char* Language = std::getenv("LANGUAGE"))
        S.StartLanguage = Language;
    const char* Locale = std::setlocale(LC_MESSAGES, nullptr);
    S.StartMessageLocale = Locale ? Locale : "C";
}

bool IsPlainCLocale(const char* Locale) {
    return !Locale || std::strcmp(Locale, "C") == 0 || std::strcmp(Locale, "POSIX") == 0;
}

std::string Lookup(const std::string& Text) {
    return dgettext(TextDomain, Text.c_str());
}

} // namespace

std::string CatalogueFolder() {
    TLanguageState& S = State();
    if (!S.FolderSet) {
        // Beside the program in a build folder; an installed program in bin/
        // has them under share/tessaline/.
        const std::filesystem::path Program(ProgramFolder());
        std::filesystem::path Folder = Program / "locale";
        std::error_code Error;
        const std::filesystem::path Installed =
            Program.parent_path() / "share" / "tessaline" / "locale";
        if (!std::filesystem::is_directory(Folder, Error) &&
            std::filesystem::is_directory(Installed, Error))
            Folder = Installed;
        S.Folder = Folder.string();
        S.FolderSet = true;
    }
    return S.Folder;
}

void SetCatalogueFolder(const std::string& Folder) {
    TLanguageState& S = State();
    S.Folder = Folder;
    S.FolderSet = true;
}

std::vector<std::string> AvailableLanguages() {
    std::vector<std::string> Languages;
    std::error_code Error;
    std::filesystem::directory_iterator Entries(CatalogueFolder(), Error);
    if (Error)
        return Languages;
    for (const std::filesystem::directory_entry& Entry : Entries) {
        std::error_code FileError;
        const std::filesystem::path Catalogue =
            Entry.path() / "LC_MESSAGES" / (std::string(TextDomain) + ".mo");
        if (std::filesystem::is_regular_file(Catalogue, FileError))
            Languages.push_back(Entry.path().filename().string());
    }
    std::sort(Languages.begin(), Languages.end());
    return Languages;
}

void UseLanguage(const std::string& Language) {
    TLanguageState& S = State();
    CaptureStart(S);
    const std::string Code = LanguageSettingOf(Language);
    bindtextdomain(TextDomain, CatalogueFolder().c_str());
    bind_textdomain_codeset(TextDomain, "UTF-8");
    if (Code.empty()) {
        if (S.StartLanguage)
            setenv("LANGUAGE", S.StartLanguage->c_str(), 1);
        else
            unsetenv("LANGUAGE");
        std::setlocale(LC_MESSAGES, S.StartMessageLocale.c_str());
    } else {
        setenv("LANGUAGE", Code.c_str(), 1);
        // gettext ignores LANGUAGE in the plain C locale; its UTF-8 twin
        // honours it and changes nothing else.
        if (IsPlainCLocale(std::setlocale(LC_MESSAGES, nullptr)))
            std::setlocale(LC_MESSAGES, "C.UTF-8");
    }
    ++_nl_msg_cat_cntr;
    S.Current = Code;
    if (Code == BuiltInLanguage)
        SetTextTranslator({});
    else
        SetTextTranslator(Lookup);
}

std::string CurrentLanguage() {
    return State().Current;
}

std::string LanguageSettingOf(const std::string& Entry) {
    // No language code begins with "(", whatever the entry's translation.
    return Entry.empty() || Entry.front() == '(' ? std::string() : Entry;
}

std::string LanguageEntryOf(const std::string& Setting) {
    const std::string Code = LanguageSettingOf(Setting);
    return Code.empty() ? TranslateText(SystemDefaultLanguageEntry) : Code;
}

} // namespace tessaline
