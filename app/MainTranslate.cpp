// The main window's door onto the one translation hook, and the decoding of
// 8-bit texts for display. User-interface thread only.
#include "app/MainTranslate.h"

#include "appcore/ShellTexts.h"

#include <QStringDecoder>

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
    QStringDecoder Decoder(QStringDecoder::Utf8);
    QString Text = Decoder.decode(QByteArrayView(Bytes.data(), qsizetype(Bytes.size())));
    if (!Decoder.hasError())
        return Text;
    return QString::fromLatin1(Bytes.data(), qsizetype(Bytes.size()));
}

std::string DataText(const QString& Text) {
    return Text.toStdString();
}

} // namespace tessaline
