// The main window's door onto the program's one translation hook
// (appcore/ShellTexts.h): every caption and message of the main window passes
// through it before it is shown, decoded for display. The catalogue lookup of
// the chosen language is set there (appcore/Translations.h). Used on the
// user-interface thread only.
#pragma once

#include "platform/Exception.h"

#include <QString>

#include <functional>
#include <string>

namespace tessaline {

// Looks a source text up in the current catalogue; the source text itself when
// there is no translation.
using TTranslator = std::function<std::string(const char* Source)>;

// Replaces the program's one lookup (an empty one restores the identity).
void SetTranslator(TTranslator Translator);

// The translation of Source as 8-bit text.
std::string TranslateCaption(const char* Source);

// A translated format keeps the original's conversions or is not used: a
// catalogue entry with other conversions would read the arguments wrongly, so
// the checked original is taken instead.
std::string CheckedTranslatedFormat(const char* Source);

// The translation of Source, decoded for display (UTF-8; bytes that are not
// valid UTF-8 shown as Latin-1).
QString Tr(const char* Source);

// Translates the checked format, then fills it.
template <typename... Args>
QString TrFormat(TFormatString<std::type_identity_t<Args>...> Fmt, const Args&... Arguments);

// 8-bit data text (names, hosts, file names) for display, and typed text back.
QString DisplayText(const std::string& Bytes);
std::string DataText(const QString& Text);

template <typename... Args>
QString TrFormat(TFormatString<std::type_identity_t<Args>...> Fmt, const Args&... Arguments) {
    return DisplayText(
        FillCheckedFormat(CheckedTranslatedFormat(Fmt.Text()).c_str(), Arguments...));
}

} // namespace tessaline
