// The main window's part of the translation hook: the lookup of the chosen
// language, set at start-up and at a change of language. The texts themselves
// pass through views/ViewTexts.h (included here for the main window's files).
// Used on the user-interface thread only.
#pragma once

#include "views/ViewTexts.h"

#include <functional>
#include <string>

namespace tessaline {

// Looks a source text up in the current catalogue; the source text itself when
// there is no translation.
using TTranslator = std::function<std::string(const char* Source)>;

// Replaces the program's one lookup (an empty one restores the identity).
void SetTranslator(TTranslator Translator);

} // namespace tessaline
