// The main window's part of the translation hook. User-interface thread only.
#include "app/MainTranslate.h"

#include "appcore/ShellTexts.h"

namespace tessaline {

void SetTranslator(TTranslator Translator) {
    if (Translator)
        SetTextTranslator(
            [Translator](const std::string& Text) { return Translator(Text.c_str()); });
    else
        SetTextTranslator({});
}

} // namespace tessaline
