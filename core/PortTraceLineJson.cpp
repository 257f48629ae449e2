// A port event as one line of JSON.
#include "core/PortTraceLineJson.h"

#include "platform/NumberText.h"

namespace tessaline {

namespace {

void AppendUnicodeEscape(std::string& Out, unsigned Code) {
    static constexpr char Digits[] = "0123456789abcdef";
    Out += "\\u00";
    Out += Digits[Code >> 4];
    Out += Digits[Code & 0x0F];
}

// One character below U+0100, given by its code.
void AppendSmallCharacter(std::string& Out, unsigned Code) {
    switch (Code) {
    case '"':
        Out += "\\\"";
        return;
    case '\\':
        Out += "\\\\";
        return;
    case '\b':
        Out += "\\b";
        return;
    case '\f':
        Out += "\\f";
        return;
    case '\n':
        Out += "\\n";
        return;
    case '\r':
        Out += "\\r";
        return;
    case '\t':
        Out += "\\t";
        return;
    default:
        break;
    }
    // C0 controls without a short escape, DEL and the C1 controls (U+0080 to U+009F) are escaped.
    // Codes from U+00A0 up are encoded as two bytes; for example, 0xE9 gives C3 A9.
    if (Code < 0x20 || (Code >= 0x7F && Code <= 0x9F))
        AppendUnicodeEscape(Out, Code);
    else if (Code < 0x80)
        Out += static_cast<char>(Code);
    else { // U+0080-U+00FF in UTF-8
        Out += static_cast<char>(0xC0 | (Code >> 6));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
}

} // namespace

// First opens the object with "{"; otherwise "," separates this member from the one before it.
// Only the quoted name and the colon are written, and the caller appends the value.
void AppendJsonName(std::string& Out, const char* Name, bool First) {
    Out += First ? "{\"" : ",\"";
    Out += Name;
    Out += "\":";
}

// Returns the length of the well-formed UTF-8 sequence at the start of Bytes, or 0. The
// second-byte ranges refuse overlong forms (lead C0 or C1, E0 below A0, F0 below 90), surrogates
// (ED above 9F) and codes above U+10FFFF (F4 above 8F, F5 and up). A sequence cut short by the end
// also gives 0. Bytes must not be empty.
size_t WellFormedUtf8Length(std::string_view Bytes) {
    const auto At = [&](size_t I) { return static_cast<unsigned char>(Bytes[I]); };
    const auto Continues = [&](size_t I, unsigned char Low, unsigned char High) {
        return I < Bytes.size() && At(I) >= Low && At(I) <= High;
    };
    const unsigned char Lead = At(0);
    if (Lead < 0x80)
        return 1;
    if (Lead >= 0xC2 && Lead <= 0xDF)
        return Continues(1, 0x80, 0xBF) ? 2 : 0;
    if (Lead >= 0xE0 && Lead <= 0xEF) {
        const unsigned char Low = Lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char High = Lead == 0xED ? 0x9F : 0xBF;
        return Continues(1, Low, High) && Continues(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (Lead >= 0xF0 && Lead <= 0xF4) {
        const unsigned char Low = Lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char High = Lead == 0xF4 ? 0x8F : 0xBF;
        return Continues(1, Low, High) && Continues(2, 0x80, 0xBF) && Continues(3, 0x80, 0xBF) ? 4
                                                                                               : 0;
    }
    return 0;
}

void AppendJsonString(std::string& Out, std::string_view Bytes) {
    Out += '"';
    size_t I = 0;
    while (I < Bytes.size()) {
        const size_t Length = WellFormedUtf8Length(Bytes.substr(I));
        const auto Lead = static_cast<unsigned char>(Bytes[I]);
        // For example, a lone 0xE9 byte is read as U+00E9 and written as C3 A9, so the output
        // stays valid UTF-8.
        if (Length == 0) { // not UTF-8: the byte as Latin-1
            AppendSmallCharacter(Out, Lead);
            ++I;
        } else if (Length == 2 && Lead == 0xC2) { // U+0080-U+00BF, C1 controls among them
            AppendSmallCharacter(Out, static_cast<unsigned char>(Bytes[I + 1]));
            I += 2;
        } else if (Length == 1) {
            AppendSmallCharacter(Out, Lead);
            ++I;
        } else {
            Out.append(Bytes.substr(I, Length));
            I += Length;
        }
    }
    Out += '"';
}

// The object opens with the Time member, written directly before any AppendJsonName call. A call
// event carries an empty Text plus its call fields, with the numbers and CallEnded unquoted; other
// kinds carry no call fields. The line ends with LF alone.
std::string PortTraceJsonLine(const std::string& PortName, const TPortMonitorEvent& Event) {
    std::string Line = "{\"Time\":\"";
    Line += FormatDateTime("yyyy-mm-dd'T'hh:nn:ss.zzz", Event.Time);
    Line += '"';
    AppendJsonName(Line, "Port");
    AppendJsonString(Line, PortName);
    AppendJsonName(Line, "Kind");
    AppendJsonString(Line, PortMessageKindShortName(Event.Kind));
    AppendJsonName(Line, "Text");
    AppendJsonString(Line, Event.Kind == pmkCall ? std::string_view() : Event.Text);
    if (Event.Kind == pmkCall) {
        AppendJsonName(Line, "Trunk");
        Line += NumberToText(Event.Trunk);
        AppendJsonName(Line, "DialedNumber");
        AppendJsonString(Line, Event.DialedNumber);
        AppendJsonName(Line, "CallingNumber");
        AppendJsonString(Line, Event.CallingNumber);
        AppendJsonName(Line, "ForwardedNumber");
        AppendJsonString(Line, Event.ForwardedNumber);
        AppendJsonName(Line, "Reason");
        Line += NumberToText(Event.Reason);
        AppendJsonName(Line, "Origin");
        Line += NumberToText(Event.Origin);
        AppendJsonName(Line, "CallEnded");
        Line += Event.CallEnded ? "true" : "false";
    }
    Line += "}\n";
    return Line;
}

} // namespace tessaline
