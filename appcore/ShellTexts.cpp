// The translation hook of the shell's texts.
#include "appcore/ShellTexts.h"

#include <initializer_list>

namespace tessaline {

namespace {

TTextTranslator& Translator() {
    static TTextTranslator Current;
    return Current;
}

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
    const TTextTranslator& Current = Translator();
    return Current ? Current(Text) : Text;
}

std::string TranslateFill(const std::string& Text, const std::string& Argument) {
    return Fill(TranslateText(Text), {&Argument});
}

std::string TranslateFill(const std::string& Text, const std::string& First,
                          const std::string& Second) {
    return Fill(TranslateText(Text), {&First, &Second});
}

} // namespace tessaline
