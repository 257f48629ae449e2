/*
 * Splits a message of comma-separated fields (module, number, parameters) into a
 * TDisplayReference, and fills %1 to %9 in a text with parameters while keeping the result within
 * MaxSize. Fields are cut at every comma, so quotes do not protect a comma inside a field.
 */
#include "platform/DisplayReference.h"

#include "platform/AsciiText.h"
#include "platform/NumberText.h"
#include "platform/TextCut.h"

namespace tessaline {

namespace {

// The text up to the next comma, which is consumed with it.
std::string_view CutField(std::string_view& Rest) {
    const size_t Comma = Rest.find(',');
    const std::string_view Field = Rest.substr(0, Comma);
    // Without a comma the field is the whole rest and Rest becomes empty, which ends the parameter
    // loop.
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
    // The module has its enclosing quotes removed but keeps any blanks.
    Reference.Module = RemoveEnclosingQuotes(CutField(Rest));
    Reference.NumberText = TrimmedUnquoted(CutField(Rest));
    // A number field that does not read as a number, or reads as -1, yields no reference.
    if (!TextToNumber(Reference.NumberText, Reference.Number) || Reference.Number == -1)
        return std::nullopt;
    // Fields beyond MaxDisplayParameters are dropped.
    while (!Rest.empty() && Reference.Parameters.size() < MaxDisplayParameters)
        Reference.Parameters.emplace_back(TrimmedUnquoted(CutField(Rest)));
    return Reference;
}

std::string SubstituteParameters(std::string_view Text, const std::vector<std::string>& Parameters,
                                 size_t MaxSize) {
    std::string Result;
    uint64_t Cut = 0; // bytes left out beyond MaxSize
    const auto Append = [&](std::string_view Piece) {
        // Once anything was cut, Room stays 0, so later pieces are only counted in Cut.
        const size_t Room = Cut == 0 && Result.size() < MaxSize ? MaxSize - Result.size() : 0;
        if (Piece.size() <= Room) {
            Result += Piece;
            return;
        }
        Result += Piece.substr(0, Room);
        Cut += Piece.size() - Room;
    };
    size_t From = 0;
    while (From < Text.size()) {
        const size_t Percent = Text.find('%', From);
        Append(Text.substr(From, Percent - From));
        if (Percent == std::string_view::npos)
            break;
        // With two parameters "%1" takes index 0, while "%3", "%0" or a trailing "%" keep the "%"
        // and copy what follows as plain text.
        const size_t Index =
            Percent + 1 < Text.size() && Text[Percent + 1] >= '1' && Text[Percent + 1] <= '9'
                ? static_cast<size_t>(Text[Percent + 1] - '1')
                : Parameters.size();
        if (Index < Parameters.size()) {
            Append(Parameters[Index]);
            From = Percent + 2;
        } else {
            Append("%");
            From = Percent + 1;
        }
    }
    if (Cut != 0)
        CutText(Result, MaxSize, Cut);
    return Result;
}

} // namespace tessaline
