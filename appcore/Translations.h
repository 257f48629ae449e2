// The gettext catalogues of the text domain "default": where they are, which
// languages they offer, and which one is current. Making a language current
// sets the program's one translation hook (appcore/ShellTexts.h) to the
// catalogue lookup; the windows then re-translate themselves (the main
// window's ApplyLanguage).
//
// The catalogues are <folder>/<language>/LC_MESSAGES/default.mo, the folder
// being "locale" beside the program unless set otherwise. Only texts handed to
// the hook are translated, so the names of actions, controls and fonts never
// are.
//
// Main thread only: a change of language sets the process's LANGUAGE variable
// and its message locale, which other threads do not read.
#pragma once

#include "appcore/ShellTexts.h"

#include <string>
#include <vector>

namespace tessaline {

// The entry of the language list that stands for the system's own language;
// it is stored in the "Language" setting as an empty text.
inline constexpr const char* SystemDefaultLanguageEntry = Translatable("(System Default)");

// The program's own language, whose texts are built in and need no catalogue:
// its code, and the name the language list shows it by in every language.
inline constexpr const char* BuiltInLanguage = "en";
inline constexpr const char* BuiltInLanguageName = "English";

// The catalogue folder: "locale" beside the program's file (or, for a program
// installed in bin/, share/tessaline/locale beside bin/) unless set.
std::string CatalogueFolder();
void SetCatalogueFolder(const std::string& Folder);

// The codes of the languages that have a catalogue of the text domain
// "default" in the catalogue folder, sorted.
std::vector<std::string> AvailableLanguages();

// Makes Language current and sets the translation hook to the catalogue
// lookup. An empty code (or the system-default entry, in any language) means
// the system's language: the LANGUAGE variable and message locale the process
// started with. BuiltInLanguage means the texts as written, whatever the
// system's language and whatever catalogues there are.
void UseLanguage(const std::string& Language);
// The code made current last ("" for the system's language).
std::string CurrentLanguage();

// The "Language" setting for an entry of the language list: "" for the
// system-default entry (English or translated, as older settings files may
// hold it), otherwise the entry itself.
std::string LanguageSettingOf(const std::string& Entry);
// The entry of the language list that shows Setting: the translated
// system-default entry for "".
std::string LanguageEntryOf(const std::string& Setting);

} // namespace tessaline
