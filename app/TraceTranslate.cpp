/*
 * Forwards the trace window's translation, format and port-text helpers to the program's shared
 * functions.
 */
#include "app/TraceTranslate.h"

#include "views/ViewTexts.h"

#include "app/MainTranslate.h"


namespace tessaline {

std::string TraceTranslate(const char* Source) {
    return TranslateCaption(Source);
}

QString TraceTr(const char* Source) {
    // TraceTranslate returns UTF-8 bytes, hence fromUtf8.
    return QString::fromUtf8(TraceTranslate(Source));
}

std::string TraceTranslatedFormat(const char* Source) {
    return CheckedTranslatedFormat(Source);
}

QString PortTextToDisplay(std::string_view Bytes) {
    return ViewDataText(Bytes);
}

} // namespace tessaline
