// The program's one translation hook: every caption and message, of the shell,
// the main window, the trace windows and the side views alike, is looked up
// here before it is shown (views/ViewTexts.h is the toolkit's door onto it).
// The user interface sets the lookup (appcore/Translations.h: the gettext
// catalogue of the chosen language); until then a text stands as written.
//
// The catalogue is extracted from the sources by the names of these doors
// (scripts/update-po.sh lists them): a text is found when it is written as the
// first argument of TranslateText, TranslateFormat, TranslateFill,
// FormatTranslated, Tr or TrFormat, or, where it is kept in a table and
// translated later, marked with Translatable.
//
// Main thread only: the hook is set at start-up and at a change of language
// and read whenever a text is shown.
#pragma once

#include "platform/Exception.h"
#include "platform/Translatable.h"

#include <functional>
#include <string>

namespace tessaline {

class TPortSystem;

using TTextTranslator = std::function<std::string(const std::string& Text)>;

// An empty translator restores the identity.
void SetTextTranslator(TTextTranslator Translator);
// The translation of Text; an empty text stays empty.
std::string TranslateText(const std::string& Text);
// The translation of a printf-style format when it keeps the original's
// conversions in order; otherwise the original: a catalogue entry with other
// conversions would read the arguments wrongly.
std::string TranslateFormat(const std::string& Text);
// The translation of a message with one "%s" (checked as TranslateFormat
// does), then filled with Argument. The filling is done by hand, not by
// printf, because Argument (a system's name) may itself hold "%" signs.
std::string TranslateFill(const std::string& Text, const std::string& Argument);
// The same with two "%s", filled in order.
std::string TranslateFill(const std::string& Text, const std::string& First,
                          const std::string& Second);

// Translates the checked format (as TranslateFormat does), then fills it
// printf-style; 8-bit result.
template <typename... Args>
std::string FormatTranslated(TFormatString<std::type_identity_t<Args>...> Fmt,
                             const Args&... Arguments) {
    return FillCheckedFormat(TranslateFormat(Fmt.Text()).c_str(), Arguments...);
}

// The caption of a port's trace window, in the current language.
std::string PortWindowCaption(const std::string& PortName, const std::string& SystemName);

// A system's link as the system list and the status bar show it:
// "Connecting…", "Disconnected: <reason>", or empty while it is up.
std::string LinkStatusText(const TPortSystem& System);

// The conversions of a printf format in order ("%s%d"), "%%" left out; a
// dangling "%" yields "!", which no sound format matches.
std::string FormatConversions(const std::string& Text);

} // namespace tessaline
