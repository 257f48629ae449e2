#include "app/TraceTranslate.h"

#include <QStringDecoder>

namespace tessaline {

namespace {

// The conversions of a printf format in order ("%s%d"), "%%" left out.
std::string Conversions(std::string_view Text) {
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

std::string TraceTranslate(const char* Source) {
    return Source;
}

QString TraceTr(const char* Source) {
    return QString::fromUtf8(TraceTranslate(Source));
}

std::string TraceTranslatedFormat(const char* Source) {
    std::string Translated = TraceTranslate(Source);
    if (Conversions(Translated) != Conversions(Source))
        return Source;
    return Translated;
}

QString PortTextToDisplay(std::string_view Bytes) {
    const auto Size = static_cast<qsizetype>(Bytes.size());
    // Most port texts are plain ASCII, which both decodings read alike.
    bool Ascii = true;
    for (const char C : Bytes)
        if (static_cast<unsigned char>(C) >= 0x80) {
            Ascii = false;
            break;
        }
    if (Ascii)
        return QString::fromLatin1(Bytes.data(), Size);
    // Stateless: a sequence cut off at the end is an error, not a rest kept
    // for more input that never comes.
    QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString Text = Decoder.decode(QByteArrayView(Bytes.data(), Size));
    if (!Decoder.hasError())
        return Text;
    return QString::fromLatin1(Bytes.data(), Size);
}

} // namespace tessaline
