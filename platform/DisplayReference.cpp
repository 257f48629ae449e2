#include "platform/DisplayReference.h"

#include "platform/AsciiText.h"
#include "platform/NumberText.h"

namespace tessaline {

namespace {

// The text up to the next comma, which is consumed with it.
std::string_view CutField(std::string_view& Rest) {
    const size_t Comma = Rest.find(',');
    const std::string_view Field = Rest.substr(0, Comma);
    Rest = Comma == std::string_view::npos ? std::string_view() : Rest.substr(Comma + 1);
    return Field;
}

std::string_view TrimmedUnquoted(std::string_view Field) {
    return RemoveEnclosingQuotes(TrimBlanks(Field, TBlankSet::SpaceAndControls));
}

} // namespace

std::string_view RemoveEnclosingQuotes(std::string_view Field) {
    if (Field.size() > 1 && (Field.front() == '\'' || Field.front() == '"') &&
        Field.back() == Field.front())
        return Field.substr(1, Field.size() - 2);
    return Field;
}

std::optional<TDisplayReference> ParseDisplayReference(std::string_view Message) {
    std::string_view Rest = Message;
    TDisplayReference Reference;
    Reference.Module = RemoveEnclosingQuotes(CutField(Rest));
    Reference.NumberText = TrimmedUnquoted(CutField(Rest));
    if (!TextToNumber(Reference.NumberText, Reference.Number) || Reference.Number == -1)
        return std::nullopt;
    while (!Rest.empty())
        Reference.Parameters.emplace_back(TrimmedUnquoted(CutField(Rest)));
    return Reference;
}

std::string SubstituteParameters(std::string Text, const std::vector<std::string>& Parameters) {
    for (size_t I = 0; I < Parameters.size(); ++I) {
        const std::string Marker = "%" + std::to_string(I + 1);
        const std::string& Value = Parameters[I];
        std::string Result;
        size_t From = 0;
        for (size_t At = Text.find(Marker); At != std::string::npos; At = Text.find(Marker, From)) {
            Result.append(Text, From, At - From);
            Result += Value;
            From = At + Marker.size();
        }
        if (From == 0)
            continue; // no marker: the text stays
        Result.append(Text, From);
        Text = std::move(Result);
    }
    return Text;
}

} // namespace tessaline
