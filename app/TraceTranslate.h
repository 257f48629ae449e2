// The trace window's door onto the program's one translation hook
// (appcore/ShellTexts.h, where the catalogue lookup is set), and the one place
// where the trace window turns port text bytes into display text.
// User-interface thread only.
#pragma once

#include "platform/Exception.h"

#include <QString>

#include <string>
#include <string_view>

namespace tessaline {

// The translation of Source as UTF-8 bytes.
std::string TraceTranslate(const char* Source);
// The translation of Source for display.
QString TraceTr(const char* Source);
// The translated format when it keeps the original's conversions, else the
// checked original: a catalogue entry with other conversions would read the
// arguments wrongly.
std::string TraceTranslatedFormat(const char* Source);

// Port texts are 8-bit bytes: shown as UTF-8 when they are valid UTF-8,
// otherwise byte for byte as Latin-1.
QString PortTextToDisplay(std::string_view Bytes);

// Translates the compile-time checked format, then fills it; 8-bit result.
template <typename... Args>
std::string TraceFormat(TFormatString<std::type_identity_t<Args>...> Fmt,
                        const Args&... Arguments) {
    return FillCheckedFormat(TraceTranslatedFormat(Fmt.Text()).c_str(), Arguments...);
}

} // namespace tessaline
