#include "views/ViewTexts.h"

#include "appcore/ShellTexts.h"

#include <QStringDecoder>

namespace tessaline {

QString DisplayText(std::string_view Bytes) {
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

std::string DataText(const QString& Text) {
    return Text.toStdString();
}

QString Tr(const char* Source) {
    return DisplayText(TranslateText(Source));
}

} // namespace tessaline
