// The main window's door onto the one translation hook, and the decoding of
// 8-bit texts for display. User-interface thread only.
#include "app/MainTranslate.h"

#include "views/ViewTexts.h"

#include "appcore/ShellTexts.h"


namespace tessaline {

void SetTranslator(TTranslator Translator) {
    if (Translator)
        SetTextTranslator(
            [Translator](const std::string& Text) { return Translator(Text.c_str()); });
    else
        SetTextTranslator({});
}

std::string TranslateCaption(const char* Source) {
    return TranslateText(Source);
}

std::string CheckedTranslatedFormat(const char* Source) {
    return TranslateFormat(Source);
}

QString Tr(const char* Source) {
    return DisplayText(TranslateCaption(Source));
}

QString DisplayText(const std::string& Bytes) {
    return ViewDataText(Bytes);
}

std::string DataText(const QString& Text) {
    return Text.toStdString();
}

} // namespace tessaline
