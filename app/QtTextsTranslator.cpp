// Qt's standard button texts through the translation hook. User-interface
// thread only.
#include "app/QtTextsTranslator.h"

#include "appcore/ShellTexts.h"

#include <cstring>

namespace tessaline {

namespace {

// Qt's own source texts of the standard buttons the program shows; marked so
// that the catalogue carries them.
constexpr const char* StandardButtonTexts[] = {Translatable("OK"), Translatable("&Yes"),
                                               Translatable("&No"), Translatable("Cancel"),
                                               Translatable("Close")};

} // namespace

QString TQtTextsTranslator::translate(const char* Context, const char* SourceText,
                                      const char* /*Disambiguation*/, int /*Count*/) const {
    if (!Context || !SourceText || std::strcmp(Context, "QPlatformTheme") != 0)
        return {};
    for (const char* Text : StandardButtonTexts)
        if (std::strcmp(Text, SourceText) == 0)
            return QString::fromUtf8(TranslateText(SourceText));
    return {};
}

} // namespace tessaline
