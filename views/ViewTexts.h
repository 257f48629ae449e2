// The Qt door onto the program's one translation hook (appcore/ShellTexts.h,
// where the catalogue lookup is set), for the main window, the trace windows,
// the side views and the dialogs alike, and the one place where 8-bit data
// texts (port, system and status texts, names, hosts, file names) become
// display text and typed text goes back. User-interface thread only.
#pragma once

#include "appcore/ShellTexts.h"

#include <QString>

#include <string>
#include <string_view>

namespace tessaline {

// Data bytes for display: UTF-8 when they are valid UTF-8, otherwise byte for
// byte as Latin-1.
QString DisplayText(std::string_view Bytes);
// Typed text back as data bytes (UTF-8).
std::string DataText(const QString& Text);

// The translation of Source, for display.
QString Tr(const char* Source);

// Translates the checked format, then fills it, for display.
template <typename... Args>
QString TrFormat(TFormatString<std::type_identity_t<Args>...> Fmt, const Args&... Arguments) {
    return DisplayText(FormatTranslated<Args...>(Fmt, Arguments...));
}

} // namespace tessaline
