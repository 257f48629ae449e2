// The door every caption of the side views passes through before it is shown,
// and the one place where their 8-bit data texts (port, system and status
// texts) become display text. Captions go through the shell's translation
// hook (appcore/ShellTexts.h), so the catalogue lookup the user interface sets
// there reaches the views too. User-interface thread only.
#pragma once

#include "appcore/ShellTexts.h"

#include <QString>

#include <string_view>

namespace tessaline {

// The translation of Source (UTF-8) for display.
QString ViewTr(const char* Source);

// Data bytes for display: UTF-8 when they are valid UTF-8, otherwise byte for
// byte as Latin-1.
QString ViewDataText(std::string_view Bytes);

} // namespace tessaline
