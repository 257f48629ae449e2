// The program's one translation hook and the safety rule of translated
// formats. Main thread only.
#include "appcore/ShellTexts.h"

#include "appcore/PortSystem.h"

#include <initializer_list>
#include <string_view>

namespace tessaline {

namespace {

// Created on first use, so setting it at start-up works whatever the order of static
// initialisation. It stays an empty std::function until SetTextTranslator is called, and while
// empty TranslateText returns each text unchanged.
TTextTranslator& Translator() {
    static TTextTranslator Current;
    return Current;
}

// Each "%s" takes the next argument in order, and "%%" becomes "%". A "%s" with no argument left,
// any other "%x", and a trailing "%" are copied as written. Argument text goes straight into
// Result and is never scanned again, so "50%% of %s" filled with "a%s" gives "50% of a%s".
std::string Fill(const std::string& Format, std::initializer_list<const std::string*> Arguments) {
    std::string Result;
    Result.reserve(Format.size());
    auto Next = Arguments.begin();
    for (size_t I = 0; I < Format.size(); ++I) {
        if (Format[I] == '%' && I + 1 < Format.size()) {
            if (Format[I + 1] == 's' && Next != Arguments.end()) {
                Result += **Next++;
                ++I;
                continue;
            }
            if (Format[I + 1] == '%') {
                Result += '%';
                ++I;
                continue;
            }
        }
        Result += Format[I];
    }
    return Result;
}

} // namespace

void SetTextTranslator(TTextTranslator NewTranslator) {
    Translator() = std::move(NewTranslator);
}

std::string TranslateText(const std::string& Text) {
    // An empty text is never looked up: a catalogue answers "" with its header.
    const TTextTranslator& Current = Translator();
    return Current && !Text.empty() ? Current(Text) : Text;
}

std::string TranslateFormat(const std::string& Text) {
    std::string Translated = TranslateText(Text);
    // The two conversion sequences must be equal. A catalogue entry turning "%s v%s" into "%s
    // (%d)" yields "%s%d" against "%s%s", so the original is kept.
    if (FormatConversions(Translated) != FormatConversions(Text))
        return Text;
    return Translated;
}

std::string TranslateFill(const std::string& Text, const std::string& Argument) {
    return Fill(TranslateFormat(Text), {&Argument});
}

std::string TranslateFill(const std::string& Text, const std::string& First,
                          const std::string& Second) {
    return Fill(TranslateFormat(Text), {&First, &Second});
}

std::string PortWindowCaption(const std::string& PortName, const std::string& SystemName) {
    return TranslateFill("Port: %s (%s)", PortName, SystemName);
}

std::string LinkStatusText(const TPortSystem& System) {
    switch (System.LinkState) {
    case TLinkState::Connecting:
        return TranslateText("Connecting…");
    case TLinkState::Lost:
        return TranslateFill("Disconnected: %s", System.LinkReason);
    case TLinkState::Up:
        break;
    }
    return {};
}

// After each "%", flag, width, precision and length characters are skipped up to the conversion
// character, and the whole run is appended. For example, "%-5ld at 50%%" gives "%-5ld". A "%" or
// "%5" at the very end stops the scan with "!" appended.
std::string FormatConversions(const std::string& Text) {
    std::string Result;
    for (size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] != '%')
            continue;
        size_t J = I + 1;
        while (J < Text.size() &&
               std::string_view("-+ #0123456789.lhjzt").find(Text[J]) != std::string_view::npos)
            ++J;
        if (J >= Text.size())
            return Result + "!";
        if (Text[J] != '%')
            Result += Text.substr(I, J - I + 1);
        I = J;
    }
    return Result;
}

} // namespace tessaline
