#include "app/MainTranslate.h"

#include "appcore/ShellTexts.h"

#include <QStringDecoder>

namespace tessaline {

namespace {

TTranslator& CurrentTranslator() {
    static TTranslator Translator;
    return Translator;
}

// The conversions of a printf format in order ("%s%d"), "%%" left out.
std::string Conversions(const std::string& Text) {
    std::string Result;
    for (size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] != '%')
            continue;
        size_t J = I + 1;
        while (J < Text.size() &&
               std::string_view("-+ #0123456789.lhjzt").find(Text[J]) != std::string_view::npos)
            ++J;
        if (J >= Text.size())
            return Result + "!"; // a dangling "%" never matches a sound format
        if (Text[J] != '%')
            Result += Text.substr(I, J - I + 1);
        I = J;
    }
    return Result;
}

} // namespace

void SetTranslator(TTranslator Translator) {
    // The shell's messages go through the same lookup.
    if (Translator)
        SetTextTranslator(
            [Translator](const std::string& Text) { return Translator(Text.c_str()); });
    else
        SetTextTranslator({});
    CurrentTranslator() = std::move(Translator);
}

std::string TranslateCaption(const char* Source) {
    const TTranslator& Translator = CurrentTranslator();
    if (!Translator)
        return Source;
    return Translator(Source);
}

std::string CheckedTranslatedFormat(const char* Source) {
    std::string Translated = TranslateCaption(Source);
    if (Conversions(Translated) != Conversions(Source))
        return Source;
    return Translated;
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
