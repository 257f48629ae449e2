// The gettext catalogues of the text domain "default": the language list from
// the catalogues found, switching between languages and back to the system's
// (gettext's cache dropped each time), the hook's rule for translated formats
// and the "(System Default)" entry; English is the built-in texts whatever
// catalogue is there. The catalogues are the program's German one and a small
// Spanish test one, built into this test's folder. Each case runs in its own
// process (ctest), so the language state starts fresh.
#include "appcore/Translations.h"
#include "appcore/ShellTexts.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace tessaline;

namespace {

class TranslationsTest : public ::testing::Test {
protected:
    TranslationsTest() {
        // The system's language is English (plain C, no LANGUAGE), whatever
        // the machine running the tests uses.
        unsetenv("LANGUAGE");
        std::setlocale(LC_MESSAGES, "C");
        SetCatalogueFolder(TESSALINE_TEST_CATALOGUES);
    }
    ~TranslationsTest() override { SetTextTranslator({}); }
};

TEST_F(TranslationsTest, TheLanguageListIsTheCataloguesFoundSorted) {
    EXPECT_EQ(AvailableLanguages(), (std::vector<std::string>{"de", "es"}));

    // Only a folder with LC_MESSAGES/default.mo counts.
    const std::filesystem::path Folder =
        std::filesystem::temp_directory_path() / ("tessaline-locale-" + std::to_string(getpid()));
    std::filesystem::create_directories(Folder / "fr" / "LC_MESSAGES");
    std::filesystem::create_directories(Folder / "it" / "LC_MESSAGES");
    std::filesystem::create_directories(Folder / "nl");
    std::ofstream(Folder / "fr" / "LC_MESSAGES" / "default.mo") << "x";
    std::ofstream(Folder / "it" / "LC_MESSAGES" / "other.mo") << "x";
    std::ofstream(Folder / "default.mo") << "x";
    SetCatalogueFolder(Folder.string());
    EXPECT_EQ(AvailableLanguages(), (std::vector<std::string>{"fr"}));
    std::filesystem::remove_all(Folder);
    EXPECT_TRUE(AvailableLanguages().empty());
}

TEST_F(TranslationsTest, SwitchingLanguageTranslatesAtOnceAndBack) {
    struct TStep {
        const char* Language;
        const char* Idle;
        const char* Local;
    };
    // Each switch must drop gettext's cache: the same texts are asked again.
    const TStep Steps[] = {
        {"", "Port is IDLE", "Local System"},
        {"de", "Port ist FREI", "Lokales System"},
        {"es", "Puerto libre", "Sistema local"},
        {"de", "Port ist FREI", "Lokales System"},
        {"(System Default)", "Port is IDLE", "Local System"},
        {"es", "Puerto libre", "Sistema local"},
        // The entry as the German list shows it, as a settings file may hold it.
        {"(Systemstandard)", "Port is IDLE", "Local System"},
        // A language without a catalogue: the texts as written.
        {"fr", "Port is IDLE", "Local System"},
    };
    for (const TStep& Step : Steps) {
        SCOPED_TRACE(Step.Language);
        UseLanguage(Step.Language);
        EXPECT_EQ(TranslateText("Port is IDLE"), Step.Idle);
        EXPECT_EQ(TranslateText("Local System"), Step.Local);
        EXPECT_EQ(CurrentLanguage(), LanguageSettingOf(Step.Language));
    }
}

TEST_F(TranslationsTest, EnglishIsTheBuiltInTextsEvenBesideACatalogueOfThatName) {
    // A folder whose "en" catalogue is the German one: choosing English must
    // still give the texts as written.
    const std::filesystem::path Folder = std::filesystem::temp_directory_path() /
                                         ("tessaline-locale-en-" + std::to_string(getpid()));
    const std::filesystem::path German =
        std::filesystem::path(TESSALINE_TEST_CATALOGUES) / "de" / "LC_MESSAGES" / "default.mo";
    for (const char* Language : {"de", "en"}) {
        std::filesystem::create_directories(Folder / Language / "LC_MESSAGES");
        std::filesystem::copy_file(German, Folder / Language / "LC_MESSAGES" / "default.mo");
    }
    SetCatalogueFolder(Folder.string());
    const struct {
        const char* Language;
        const char* Idle;
    } Steps[] = {{"de", "Port ist FREI"},
                 {"en", "Port is IDLE"},
                 {"de", "Port ist FREI"},
                 {"en", "Port is IDLE"}};
    for (const auto& Step : Steps) {
        SCOPED_TRACE(Step.Language);
        UseLanguage(Step.Language);
        EXPECT_EQ(TranslateText("Port is IDLE"), Step.Idle);
        EXPECT_EQ(CurrentLanguage(), Step.Language);
    }
    std::filesystem::remove_all(Folder);
}

TEST_F(TranslationsTest, CataloguesAreUtf8AndNeverAnswerTheEmptyTextWithTheirHeader) {
    UseLanguage("de");
    EXPECT_EQ(TranslateText("&Cascade"), "\xc3\x9c&berlappend");
    EXPECT_EQ(TranslateText(""), "");
    EXPECT_EQ(TranslateText("A text no catalogue has"), "A text no catalogue has");
}

TEST_F(TranslationsTest, AFormatWhoseTranslationLosesAConversionStaysAsWritten) {
    UseLanguage("es");
    EXPECT_EQ(PortWindowCaption("Port 1", "100% Alpha"), "Port: Port 1 (100% Alpha)");
    UseLanguage("de");
    EXPECT_EQ(TranslateFill("Unable to connect to remote system [%s]", "B%s"),
              "Keine Verbindung zum entfernten System [B%s] m\xc3\xb6glich");
}

TEST_F(TranslationsTest, TheSystemDefaultEntryIsStoredAsAnEmptyLanguage) {
    const struct {
        const char* Entry;
        const char* Setting;
    } Cases[] = {{"(System Default)", ""}, {"(Systemstandard)", ""}, {"", ""}, {"de", "de"}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Entry);
        EXPECT_EQ(LanguageSettingOf(Case.Entry), Case.Setting);
    }
    EXPECT_EQ(LanguageEntryOf("de"), "de");
    EXPECT_EQ(LanguageEntryOf(""), "(System Default)");
    UseLanguage("de");
    EXPECT_EQ(LanguageEntryOf(""), "(Systemstandard)");
    EXPECT_EQ(LanguageEntryOf("(System Default)"), "(Systemstandard)");
}

TEST(ShellTexts, TheFormatRuleComparesConversionsInOrder) {
    const struct {
        const char* Text;
        const char* Conversions;
    } Cases[] = {
        {"Port: %s (%s)", "%s%s"}, {"%llu events lost", "%llu"}, {"100%% sure", ""},
        {"Trunk=%d [%s]", "%d%s"}, {"ends in %", "!"},           {"%-5.2f", "%-5.2f"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        EXPECT_EQ(FormatConversions(Case.Text), Case.Conversions);
    }
    SetTextTranslator([](const std::string& Text) {
        if (Text == "[%s] then %d")
            return std::string("%d dann [%s]"); // same conversions, other order
        if (Text == "%s v%s")
            return std::string("%s Version %s");
        return Text;
    });
    EXPECT_EQ(TranslateFormat("[%s] then %d"), "[%s] then %d");
    EXPECT_EQ(TranslateFill("%s v%s", "Tolva", "8"), "Tolva Version 8");
    SetTextTranslator({});
}

} // namespace
